#pragma once
// Text documents of the game services (version lists and descriptions, asset indexes, loader
// metadata) and the ".sha1" files that maven repositories keep beside their artifacts.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.hpp"
#include "core/http.hpp"
#include "core/request_policy.hpp"

namespace tarnwick::http {

// A wait between attempts that any cancel cuts short.
void sleep_for(std::chrono::milliseconds d);
// The waits of a road with a token of its own: cut short by that token, never by the flag alone.
SleepFn sleep_unless_cancelled(CancelToken token);

// GET `url` under the documents' policy with up to `max_attempts` attempts (0 counts as 1): no
// answer, a stall, a busy status (408, 429, 5xx) and a body that broke off are asked again after 1,
// 2, 4, ... 64 s; 404 and the other statuses are final. `cancel` stops it before an attempt, in
// flight and in a wait (the plain token follows the download-cancel flag; the version lists pass
// `CancelToken::never()`, so a cancelled install never stops a list). Error texts: "Загрузка
// отменена пользователем", "Ошибка запроса {}: {}", "Ошибка чтения ответа: {}", "HTTP {} для {}: {}".
std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      std::uint64_t max_attempts, const SleepFn& sleep = {},
                                                      const CancelToken& cancel = CancelToken());
// The same under a policy the road names.
std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      const RequestPolicy& policy, const SleepFn& sleep = {},
                                                      const CancelToken& cancel = CancelToken());

// As http_get_text, except that a host nobody answers for (the connection refused, the name not
// found) ends the fetch with that failure at once: for callers that have a copy to fall back on.
std::expected<std::string, std::string> http_get_text_while_reachable(const Client& client, std::string_view url,
                                                                       std::uint64_t max_attempts,
                                                                       const SleepFn& sleep = {},
                                                                       const CancelToken& cancel = CancelToken());

// The published SHA-1 of the file at `url` ("{url}.sha1", two attempts unless told), lower-cased;
// nothing when the sidecar is missing, unreachable or does not start with 40 hexadecimal digits.
std::optional<std::string> fetch_sha1_sidecar(const Client& client, std::string_view url, const SleepFn& sleep = {},
                                              std::uint64_t max_attempts = 2);

}  // namespace tarnwick::http
