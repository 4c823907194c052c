#pragma once
// How a road asks a server for something: how many attempts, the waits between them, which
// failures are worth another attempt, and what stops it. Every road that talks to a server names
// one of these (the installers' files, a document, a pack file, a catalog call), so attempts, waits
// and cancel are decided here and nowhere else.
//
//   auto policy = http::RequestPolicy::files(6);
//   auto out = http::send_with_policy(client, http::get(url), policy, token);
//   if (out.cancelled) ...kCancelledText...
//   if (!out.response) ...out.error...           // no answer on the last attempt (or a final one)
//   if (!out.response->success()) ...status...  // final status, or busy on the last attempt
//   if (out.response->body_error) ...           // broke off on the last attempt
//
// The rules every policy shares:
// - 408, 429 and 5xx are busy, asked again; 404 and every other status are final (only a 404 means
//   "not found").
// - No answer (connection, time-out, a stall before the head) is asked again; a redirect loop, a bad
//   address or a protocol the client refuses are final.
// - The wait after attempt n is `unit` times 2 to the power n, never above `ceiling`; a busy answer's
//   Retry-After (seconds or an HTTP date) is waited for instead when it is longer, up to the ceiling.
// - The cancel is read before every attempt, stops a transfer in flight, and cuts a wait short.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.hpp"
#include "core/http.hpp"

namespace tarnwick::http {

// Waits between attempts. The default waits on the road's cancel; tests pass a recorder.
using SleepFn = std::function<void(std::chrono::milliseconds)>;

struct RequestPolicy {
  std::uint64_t attempts = 1;  // 0 counts as 1
  std::chrono::milliseconds unit{1000};
  std::chrono::milliseconds ceiling{64000};
  bool retry_no_answer = true;   // connection, time-out, stall before the head
  bool retry_busy = true;        // 408, 429, 5xx
  bool retry_cut_off = true;     // a body that broke off after its head
  bool stop_when_unreachable = false;  // refused connection or unknown host: final at once
  bool heeds_cancel = true;      // false: neither the flag nor the token stops it

  // The installers' files and every other file a road keeps: six attempts, 1 s unit.
  static RequestPolicy files(std::uint64_t attempts = 6) { return {.attempts = attempts}; }
  // A document read whole (a version description, a loader's metadata, an API answer).
  static RequestPolicy documents(std::uint64_t attempts) { return {.attempts = attempts}; }
  // One request, no retry: for calls whose caller decides itself (a sign-in step, a search).
  static RequestPolicy once() { return {.attempts = 1}; }

  std::uint64_t max_attempts() const noexcept { return attempts == 0 ? 1 : attempts; }
  bool last(std::uint64_t attempt) const noexcept { return attempt + 1 >= max_attempts(); }
  // The wait after attempt `attempt` failed; `answer` is its response when one arrived.
  std::chrono::milliseconds wait_after(std::uint64_t attempt, const Response* answer = nullptr) const;
};

// 408, 429 and 500 to 599.
constexpr bool busy_status(int status) noexcept {
  return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

// True when an error text of `send` says that nobody could be reached at all: the connection was
// refused or the host (or proxy) name did not resolve. A time-out or a broken answer is not.
bool is_unreachable_error(std::string_view send_error);
// True when asking again cannot help: a redirect loop, an address the client cannot use, a protocol
// it refuses.
bool is_final_send_error(std::string_view send_error);

// A Retry-After header's wait (delay seconds, or an HTTP date against now); nothing when absent or
// unreadable.
std::optional<std::chrono::milliseconds> retry_after(const Response& r);

// Whether another attempt after this one may help, by the policy's rules.
bool worth_another_attempt(const RequestPolicy& policy, const std::expected<Response, std::string>& sent);

// Waits `d` unless `cancel` comes first (through `sleep` when given).
void policy_wait(const SleepFn& sleep, std::chrono::milliseconds d, const CancelToken& cancel);

struct PolicyOutcome {
  std::optional<Response> response;  // the last answer that arrived
  std::string error;                 // without one: the client's text
  bool cancelled = false;            // the cancel stopped it (before an attempt, in flight or in a wait)
  std::uint64_t attempts = 0;        // requests sent
};

// Sends `request` under `policy`: the cancel reaches the transfer in flight, and the attempts and
// waits follow the rules above. A request with `on_chunk` is not for this (a file road keeps its own
// temporary file per attempt and judges with `worth_another_attempt`).
PolicyOutcome send_with_policy(const Client& client, Request request, const RequestPolicy& policy,
                               const CancelToken& cancel = CancelToken(), const SleepFn& sleep = {});

}  // namespace tarnwick::http
