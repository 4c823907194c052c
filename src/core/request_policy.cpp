/*
 * Runs one HTTP request as a series of attempts and decides after each one whether to stop, wait
 * or ask again. The send loop passes each result to the judging functions, which look at the
 * status, the body error or the error text, and then works out the wait from the attempt number
 * and a busy answer's Retry-After. Failures without an answer are told apart by comparing their
 * text with libcurl's own messages, so that judgement depends on how `send` words its errors.
 */
#include "core/request_policy.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>

#include <curl/curl.h>

#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::http {

namespace {

bool names_code(std::string_view send_error, CURLcode rc) {
  // `send` words a failure as libcurl's message, followed by its code's name in brackets when
  // there is a message.
  const std::string_view name = curl_easy_strerror(rc);
  return send_error == name || send_error.ends_with(str_cat(" (", name, ")"));
}

}  // namespace

bool is_unreachable_error(std::string_view send_error) {
  for (const CURLcode rc : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY})
    if (names_code(send_error, rc)) return true;
  return false;
}

bool is_final_send_error(std::string_view send_error) {
  for (const CURLcode rc : {CURLE_TOO_MANY_REDIRECTS, CURLE_URL_MALFORMAT, CURLE_UNSUPPORTED_PROTOCOL})
    if (names_code(send_error, rc)) return true;
  return false;
}

std::optional<std::chrono::milliseconds> retry_after(const Response& r) {
  auto value = r.header("Retry-After");
  if (!value) return std::nullopt;
  const std::string_view v = text::trim(*value);
  if (v.empty()) return std::nullopt;
  long long seconds = 0;
  // The whole value must be a number to count as seconds: "120" is taken here, while a date stops
  // the parse early or fails it and goes on to the date parser below.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
  if (ec == std::errc() && end == v.data() + v.size()) {
    if (seconds < 0) return std::nullopt;
    // The one-day cap also keeps a huge number from overflowing when the seconds become
    // milliseconds.
    return std::chrono::seconds(std::min<long long>(seconds, 86400));
  }
  const std::string date(v);
  const std::time_t at = curl_getdate(date.c_str(), nullptr);
  if (at < 0) return std::nullopt;
  const std::time_t now = std::time(nullptr);
  // A date already past gives a wait of zero, which differs from nothing: the header was readable.
  return std::chrono::seconds(at > now ? std::min<long long>(at - now, 86400) : 0);
}

std::chrono::milliseconds RequestPolicy::wait_after(std::uint64_t attempt, const Response* answer) const {
  // The exponent stops at 20 so the shift stays defined however many attempts there are. With the
  // default 1 s unit, attempts 0, 1 and 2 give 1, 2 and 4 s, and attempt 6 gives 64 s, the default
  // ceiling.
  std::chrono::milliseconds d = unit * (1LL << std::min<std::uint64_t>(attempt, 20));
  if (answer && busy_status(answer->status))
    if (auto asked = retry_after(*answer)) d = std::max(d, *asked);
  return std::min(d, ceiling);
}

bool worth_another_attempt(const RequestPolicy& policy, const std::expected<Response, std::string>& sent) {
  if (!sent) {
    if (is_final_send_error(sent.error())) return false;
    if (policy.stop_when_unreachable && is_unreachable_error(sent.error())) return false;
    return policy.retry_no_answer;
  }
  if (!sent->success()) return policy.retry_busy && busy_status(sent->status);
  if (sent->body_error) return policy.retry_cut_off && sent->body_error != answer_too_large_error;
  return false;
}

void policy_wait(const SleepFn& sleep, std::chrono::milliseconds d, const CancelToken& cancel) {
  if (sleep) sleep(d);
  else wait_unless_cancelled(d, cancel);
}

PolicyOutcome send_with_policy(const Client& client, Request request, const RequestPolicy& policy,
                               const CancelToken& cancel, const SleepFn& sleep) {
  PolicyOutcome out;
  const CancelToken road = policy.heeds_cancel ? cancel : CancelToken::never();
  // The callback refers to the local `road`, so it must not be called after this function has
  // returned.
  if (policy.heeds_cancel) request.stop = [&road] { return road.cancelled(); };
  for (std::uint64_t attempt = 0;; ++attempt) {
    if (road.cancelled()) {
      out.cancelled = true;
      return out;
    }
    auto sent = send(client, request);
    ++out.attempts;
    // A cancel that cut the transfer (or the wait for its answer) short is the cancel.
    if (road.cancelled() && (!sent || sent->body_error)) {
      // A whole answer that arrived despite a late cancel does not come here; it is judged as
      // usual, and the check at the top of the loop stops any further attempt.
      out.cancelled = true;
      return out;
    }
    if (policy.last(attempt) || !worth_another_attempt(policy, sent)) {
      if (sent) out.response = std::move(*sent);
      else out.error = std::move(sent.error());
      return out;
    }
    policy_wait(sleep, policy.wait_after(attempt, sent ? &*sent : nullptr), road);
  }
}

}  // namespace tarnwick::http
