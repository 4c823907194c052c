#pragma once
// The process-wide download-cancel flag. `cancel_download` sets it, installers clear it when they
// start (unless a cancel came after they were asked for: see `CancelToken::for_job`), and every
// download and text fetch reads it before each attempt (downloads also after each chunk). Nothing
// clears it after a cancellation on its own.
//
// An install also holds a cancel token of its own. `cancel_running_downloads` (the body of
// `cancel_download`) sets the flag and trips every token alive at that moment; a tripped token stays
// tripped, so a later install that clears the flag for itself never revives an install cancelled
// before it started.
//
// A road that is no download of its own (a game launch) holds a token of its own kind
// (`CancelToken::own`): neither the flag nor `cancel_running_downloads` reaches it, so a pause or a
// cancel of an install never stops it or cuts its retry waits; only the launcher's exit
// (`cancel_at_exit`) ends it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tarnwick {

// What a download, fetch or install answers when a cancel stopped it.
inline constexpr std::string_view kCancelledText = "Загрузка отменена пользователем";

std::atomic<bool>& download_cancel_flag() noexcept;

class CancelToken {
 public:
  // A fresh, untripped token, registered so that the next cancel trips it.
  static CancelToken make();
  // A token that nothing but the process flag cancels.
  CancelToken() = default;
  // A token that nothing cancels, not even the process flag: for a transfer that runs to its end
  // once started, and for commands that do not heed the flag at all.
  static CancelToken never();
  // The token of a job that was asked for when `cancels_so_far()` read `asked_at` (none: asked now).
  // A cancel that came before the request is over, so the process flag is cleared; one that came
  // after it (while the job still waited for a thread) trips the token at once.
  static CancelToken for_job(std::optional<std::uint64_t> asked_at);
  // A fresh token that only `trip` and `cancel_at_exit` cancel: the download-cancel flag and
  // `cancel_running_downloads` never reach it.
  static CancelToken own();
  // A fresh token that the next cancel trips (as `make`), which the process flag does not reach: for
  // a road that no install clears the flag for, so a flag left set by an earlier cancel never
  // stops it before it began.
  static CancelToken heard();

  // True once a cancel reached this token, or while the process flag is set.
  bool cancelled() const noexcept;
  // Trips this token alone (a failed sibling task stops the others of its install).
  void trip() const noexcept;
  // The token's own bit, for transfers that poll an atomic (null for the plain token).
  const std::atomic<bool>* bit() const noexcept { return bit_.get(); }

 private:
  std::shared_ptr<std::atomic<bool>> bit_;
  bool follows_flag_ = true;
};

// How many cancels have come so far. A command notes it as it arrives, so a job it starts later can
// tell a cancel sent before the request from one sent after it.
std::uint64_t cancels_so_far() noexcept;

// Sets the process flag and trips every live token; waits of `wait_unless_cancelled` end at once.
void cancel_running_downloads() noexcept;

// The launcher's exit: `cancel_running_downloads`, and every token of `own` alive now trips too.
void cancel_at_exit() noexcept;

// Sleeps for `d`, or less when a cancel comes (or the flag is already set). Retry waits use it, so
// a cancel, and the launcher's exit, never sit out a minute-long back-off.
void wait_unless_cancelled(std::chrono::milliseconds d);
// The same for the waits of a road that names its token: they end once `token` is cancelled (a
// token without a bit of its own, as `never()`, also on the flag, as the plain wait does).
void wait_unless_cancelled(std::chrono::milliseconds d, const CancelToken& token);

}  // namespace tarnwick
