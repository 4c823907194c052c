#include "core/text_fetch.hpp"

#include <algorithm>

#include <curl/curl.h>

#include "core/cancel.hpp"

#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::http {

void sleep_for(std::chrono::milliseconds d) { wait_unless_cancelled(d); }

SleepFn sleep_unless_cancelled(CancelToken token) {
  return [token = std::move(token)](std::chrono::milliseconds d) { wait_unless_cancelled(d, token); };
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

bool is_unreachable_error(std::string_view send_error) {
  // `send` words a failure as libcurl's message, followed by its code's name in brackets when
  // there is a message.
  for (const CURLcode rc : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY}) {
    const std::string_view name = curl_easy_strerror(rc);
    if (send_error == name || send_error.ends_with(str_cat(" (", name, ")"))) return true;
  }
  return false;
}

namespace {

std::expected<std::string, std::string> get_text(const Client& client, std::string_view url, std::uint64_t max_attempts,
                                                 const SleepFn& sleep, const CancelToken& cancel,
                                                 bool stop_when_unreachable) {
  const std::uint64_t attempts = std::max<std::uint64_t>(max_attempts, 1);
  const Request request = get(std::string(url));
  for (std::uint64_t attempt = 0;; ++attempt) {
    if (cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
    const bool last = attempt + 1 >= attempts;
    auto wait = [&] {
      auto d = std::chrono::milliseconds(1000LL << std::min<std::uint64_t>(attempt, 6));
      if (sleep) sleep(d);
      else sleep_for(d);
    };

    auto resp = send(client, request);
    if (!resp) {
      if (last || (stop_when_unreachable && is_unreachable_error(resp.error())))
        return std::unexpected(str_cat("Ошибка запроса ", url, ": ", resp.error()));
      wait();
      continue;
    }
    if (resp->success()) {
      if (resp->body_error) return std::unexpected(str_cat("Ошибка чтения ответа: ", *resp->body_error));
      return body_text(*resp);
    }
    if (retryable_status(resp->status) && !last) {
      wait();
      continue;
    }
    std::string body = resp->body_error ? std::string("<тело ответа недоступно>") : body_text(*resp);
    return std::unexpected(str_cat("HTTP ", status_text(resp->status), " для ", url, ": ", body));
  }
}

}  // namespace

std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      std::uint64_t max_attempts, const SleepFn& sleep,
                                                      const CancelToken& cancel) {
  return get_text(client, url, max_attempts, sleep, cancel, false);
}

std::expected<std::string, std::string> http_get_text_while_reachable(const Client& client, std::string_view url,
                                                                       std::uint64_t max_attempts,
                                                                       const SleepFn& sleep, const CancelToken& cancel) {
  return get_text(client, url, max_attempts, sleep, cancel, true);
}

std::optional<std::string> fetch_sha1_sidecar(const Client& client, std::string_view url, const SleepFn& sleep,
                                              std::uint64_t max_attempts) {
  auto text = http_get_text(client, str_cat(url, ".sha1"), max_attempts, sleep);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  // Unicode white space at the ends; a hash is ASCII, so any other leading character rules it out.
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  if (s.size() < 40) return std::nullopt;
  // A sidecar holds the hash, optionally followed by white space and a file name. Anything else
  // (an HTML error page served with 200, say) is no hash at all.
  if (!std::all_of(s.begin(), s.begin() + 40, is_hex)) return std::nullopt;
  if (s.size() > 40 && !is_ascii_space(s[40])) return std::nullopt;
  return text::ascii_lower(s.substr(0, 40));
}

}  // namespace tarnwick::http
