#pragma once
// The one request to the platform service's CurseForge proxy, and its three failure texts.
//
//   auto mod = cf_api_get<CfApiResponse<CfMod>>("/mods/238222");     // enveloped: take ->data
//   auto page = cf_api_get<CfSearchModsResponse>("/mods/search?...");  // a whole record
//
// Every call takes a new client and reads the platform address anew; exactly one GET is sent, with
// "Accept: application/json", and nothing is retried or cached.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/text_fetch.hpp"
#include "services/curseforge/records.hpp"

namespace tarnwick::curseforge {

inline constexpr std::string_view kCfRoot = "/integrations/curseforge/v1";
inline constexpr std::string_view kCfRequestError = "Ошибка запроса CurseForge API: ";
inline constexpr std::string_view kCfStatusError = "CurseForge API вернул ошибку ";
inline constexpr std::string_view kCfParseError = "Ошибка разбора ответа CurseForge API: ";
// What follows kCfParseError: a decoding failure, and nothing of what the JSON reader found.
inline constexpr std::string_view kCfDecodeFailure = "error decoding response body";

// The proxy's root: the platform address followed by kCfRoot.
std::string cf_api_root();

// Sends the GET for `path` (begins with "/", query already encoded) and answers the 2xx body, or the
// request or status failure. A 2xx body that broke off is the parse failure.
std::expected<std::string, std::string> cf_api_get_body(std::string_view path);

// The same request asked up to `attempts` times (0 counts as 1): an attempt that got no answer, an
// answer that broke off, and the statuses 408, 429 and 5xx are asked again after 1 s, 2 s, 4 s ...
// (`sleep` waits; empty: the real wait, cut short by a cancel). Any other failure, and the last,
// is answered as it came. A 404 is the proxy's answer that there is no such thing: not asked again.
inline constexpr std::uint64_t kCfRecordAttempts = 3;
std::expected<std::string, std::string> cf_api_get_body_retried(std::string_view path, std::uint64_t attempts,
                                                                const http::SleepFn& sleep = {});

// The request, read as record T (an envelope CfApiResponse<...> or a whole record). Only white
// space may follow the record.
template <class T>
std::expected<T, std::string> cf_api_get(std::string_view path) {
  auto body = cf_api_get_body(path);
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = json::from_text<T>(*body);
  if (!record) return std::unexpected(std::string(kCfParseError) + std::string(kCfDecodeFailure));
  return std::move(*record);
}

// The payload of an enveloped answer.
template <class T>
std::expected<T, std::string> cf_api_get_data(std::string_view path) {
  auto envelope = cf_api_get<CfApiResponse<T>>(path);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(envelope->data);
}

// The payload of an enveloped answer, the request retried as cf_api_get_body_retried says.
template <class T>
std::expected<T, std::string> cf_api_get_data_retried(std::string_view path, std::uint64_t attempts,
                                                      const http::SleepFn& sleep = {}) {
  auto body = cf_api_get_body_retried(path, attempts, sleep);
  if (!body) return std::unexpected(std::move(body.error()));
  auto envelope = json::from_text<CfApiResponse<T>>(*body);
  if (!envelope) return std::unexpected(std::string(kCfParseError) + std::string(kCfDecodeFailure));
  return std::move(envelope->data);
}

}  // namespace tarnwick::curseforge
