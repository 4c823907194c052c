#include "services/curseforge/api.hpp"

#include <algorithm>
#include <chrono>

#include "core/http.hpp"
#include "core/str_cat.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::curseforge {

std::string cf_api_root() { return str_cat(settings::platform_api_base_url(), kCfRoot); }

namespace {

struct Attempt {
  std::expected<std::string, std::string> body;
  bool worth_again = false;  // no answer, an answer cut off, or 408, 429, 5xx
};

Attempt send_once(std::string_view path) {
  const http::Client client = http::shared_http_client();
  http::Request request = http::get(str_cat(cf_api_root(), path));
  http::set_header(request, "Accept", "application/json");
  auto resp = http::send(client, request);
  if (!resp) return {std::unexpected(str_cat(kCfRequestError, resp.error())), true};
  if (!resp->success()) {
    const std::string body = resp->body_error ? std::string() : http::body_text(*resp);
    std::string text = str_cat(kCfStatusError, http::status_text(resp->status));
    if (!body.empty()) text += str_cat(": ", body);
    return {std::unexpected(std::move(text)), resp->status != 404 && http::retryable_status(resp->status)};
  }
  if (resp->body_error) return {std::unexpected(str_cat(kCfParseError, kCfDecodeFailure)), true};
  return {std::move(resp->body), false};
}

}  // namespace

std::expected<std::string, std::string> cf_api_get_body(std::string_view path) { return send_once(path).body; }

std::expected<std::string, std::string> cf_api_get_body_retried(std::string_view path, std::uint64_t attempts,
                                                                const http::SleepFn& sleep) {
  const std::uint64_t n = std::max<std::uint64_t>(attempts, 1);
  for (std::uint64_t attempt = 0;; ++attempt) {
    Attempt a = send_once(path);
    if (a.body || !a.worth_again || attempt + 1 >= n) return std::move(a.body);
    const auto wait = std::chrono::milliseconds(1000LL << std::min<std::uint64_t>(attempt, 6));
    if (sleep) sleep(wait);
    else http::sleep_for(wait);
  }
}

}  // namespace tarnwick::curseforge
