/*
 * Fetches a URL as text under a request policy and turns each way it can fail into an error text.
 * The other fetchers build a policy and pass through the one function that calls
 * `send_with_policy`, so cancel, status and broken bodies are handled in one place. The checksum
 * fetcher sits on top and reduces a failure or an unusable body to an empty result.
 */
#include "core/text_fetch.hpp"

#include <algorithm>

#include "core/cancel.hpp"

#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::http {

void sleep_for(std::chrono::milliseconds d) { wait_unless_cancelled(d); }

// The returned function owns its token, so it may outlive the caller's.
SleepFn sleep_unless_cancelled(CancelToken token) {
  return [token = std::move(token)](std::chrono::milliseconds d) { wait_unless_cancelled(d, token); };
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      const RequestPolicy& policy, const SleepFn& sleep,
                                                      const CancelToken& cancel) {
  const PolicyOutcome out = send_with_policy(client, get(std::string(url)), policy, cancel,
                                             sleep ? sleep : sleep_unless_cancelled(cancel));
  // The cancel is tested first because a cancelled outcome carries neither a response nor an error
  // text.
  if (out.cancelled) return std::unexpected(std::string(kCancelledText));
  if (!out.response) return std::unexpected(str_cat("Ошибка запроса ", url, ": ", out.error));
  const Response& resp = *out.response;
  if (resp.success()) {
    // A success status with a body that broke off is still a failure, so a partial text is not
    // returned as if it were whole.
    if (resp.body_error) return std::unexpected(str_cat("Ошибка чтения ответа: ", *resp.body_error));
    return body_text(resp);
  }
  // For an error status the body only adds detail to the message, so an unreadable one is replaced
  // by a placeholder and the status is still reported.
  std::string body = resp.body_error ? std::string("<тело ответа недоступно>") : body_text(resp);
  return std::unexpected(str_cat("HTTP ", status_text(resp.status), " для ", url, ": ", body));
}

std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      std::uint64_t max_attempts, const SleepFn& sleep,
                                                      const CancelToken& cancel) {
  return http_get_text(client, url, RequestPolicy::documents(max_attempts), sleep, cancel);
}

std::expected<std::string, std::string> http_get_text_while_reachable(const Client& client, std::string_view url,
                                                                       std::uint64_t max_attempts,
                                                                       const SleepFn& sleep, const CancelToken& cancel) {
  RequestPolicy policy = RequestPolicy::documents(max_attempts);
  // A refused connection or unknown host then ends the fetch after that attempt, without the
  // remaining waits; time-outs and busy answers are still asked again.
  policy.stop_when_unreachable = true;
  return http_get_text(client, url, policy, sleep, cancel);
}

std::optional<std::string> fetch_sha1_sidecar(const Client& client, std::string_view url, const SleepFn& sleep,
                                              std::uint64_t max_attempts) {
  auto text = http_get_text(client, str_cat(url, ".sha1"), max_attempts, sleep);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  // Unicode white space at the ends; a hash is ASCII, so any other leading character rules it out.
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  // This length test must come before the scan below, which reads exactly 40 characters.
  if (s.size() < 40) return std::nullopt;
  // A sidecar holds the hash, optionally followed by white space and a file name. Anything else
  // (an HTML error page served with 200, say) is no hash at all.
  if (!std::all_of(s.begin(), s.begin() + 40, is_hex)) return std::nullopt;
  // The hash must end at 40 digits: a 64-digit hash passes the scan above but has a digit here and
  // is refused, while "<40 digits>  file.jar" is accepted.
  if (s.size() > 40 && !is_ascii_space(s[40])) return std::nullopt;
  // Lower case gives one spelling whatever the server used, so the result can be compared directly
  // with another lower-case hash.
  return text::ascii_lower(s.substr(0, 40));
}

}  // namespace tarnwick::http
