#pragma once
// The one file download of the installers: one URL into one target file through a temporary file
// beside it, checked against an expected SHA-1, retried with back-off, every received chunk
// reported as "download-progress", cancellable, and moved into place only when complete.
//
//   DownloadEnv env{.events = sink, .cancel = {token}};
//   auto counter = new_byte_counter();
//   auto n = download_file(env, client, {.url = url, .target = libs / "a.jar", .progress_id = "1.20.1",
//                                        .job_total = total, .max_attempts = 6, .counter = counter, .sha1 = sha1});
//
// The target receives data only through the final rename, so it never holds a partial file
// written here, and no temporary file outlives the attempt that wrote it (a failed write, a body
// that broke off and a failed final rename remove theirs too).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/request_policy.hpp"
#include "core/text_fetch.hpp"

namespace tarnwick::downloads {

inline constexpr std::string_view kProgressEvent = "download-progress";

// The payload of "download-progress".
struct DownloadProgress {
  std::string version_id;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  float percent = 0;
};
TW_RECORD(DownloadProgress, version_id, downloaded, total, percent)

// downloaded / total * 100 in 32-bit floats; 0 when total is 0.
float progress_percent(std::uint64_t downloaded, std::uint64_t total) noexcept;

// The bytes of one job (one installation), shared by all of its downloads: an attempt that fails
// takes its bytes back out, so the count is what the files that are still coming or arrived hold.
using ByteCounter = std::shared_ptr<std::atomic<std::uint64_t>>;
ByteCounter new_byte_counter(std::uint64_t start = 0);

// Sends one event with a compact JSON payload to every window (the command environment's hub).
using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

// What stops a download: the process flag, the install's own token, and the abort of a task group
// whose sibling failed.
struct Cancel {
  CancelToken token;
  std::shared_ptr<std::atomic<bool>> group;
  bool cancelled() const noexcept { return token.cancelled() || (group && group->load()); }
};

struct DownloadEnv {
  EventSink events;     // empty: no events
  http::SleepFn sleep;  // the retry waits; empty: the real wait
  Cancel cancel;
};

void emit_progress(const DownloadEnv& env, const DownloadProgress& p);
// Waits through the environment's sleep.
void wait_for(const DownloadEnv& env, std::chrono::milliseconds d);
// The wait before attempt `attempt` + 1: `unit` times 2 to the power min(attempt, 6).
std::chrono::milliseconds retry_backoff(std::uint64_t attempt, std::chrono::milliseconds unit) noexcept;

// The temporary name of one attempt: the target with its extension replaced by
// "part-<pid>-<nanoseconds since 1970>" (a target without one gets it after a dot). Names made in
// one process never repeat.
std::filesystem::path temporary_download_path(const std::filesystem::path& target);
// Removes the temporary files of `target` whose process is no longer running (every download of
// a target does this first).
void remove_stale_download_temporaries(const std::filesystem::path& target);

// What a file already at the target means.
enum class ExistingTarget {
  // Installers: a non-empty file that matches the expected hash (any, when none is given) is kept
  // and nothing is fetched; an empty or mismatching one is deleted first.
  keep_if_valid,
  // Content and packs: always fetched; the old file stays untouched until the checked new one is
  // renamed over it (a symbolic link at the target is replaced, never written through).
  replace,
};

// The failure texts of a caller whose own wording replaces the installers' texts. Each gets the
// lower failure's description (the HTTP client's or the system's); an empty function keeps the
// installers' text for that failure.
struct DownloadTexts {
  std::function<std::string(std::string_view client_error)> request_failed;  // no answer arrived
  std::function<std::string(int status)> bad_status;                          // a final status outside 2xx
  std::function<std::string(std::string_view client_error)> body_failed;     // the body broke off
  std::function<std::string(std::string_view system_error)> folder_failed;   // the target's folder
  std::function<std::string(std::string_view system_error)> write_failed;    // the file itself
};

// One file to fetch.
struct DownloadRequest {
  std::string_view url;
  std::filesystem::path target;
  std::string_view progress_id;          // "download-progress" events name this
  std::uint64_t job_total = 0;           // 0: none; events then report this file against its Content-Length
  // Attempts, waits, which failures are asked again and whether a cancel stops it. A hash mismatch
  // is asked again like a busy answer (800 ms unit) while attempts remain.
  http::RequestPolicy policy = http::RequestPolicy::once();
  ByteCounter counter;                   // the job's shared byte count; empty: this file's own
  std::optional<std::string_view> sha1;  // expected hashes, compared ignoring case; both are checked when given
  std::optional<std::string_view> sha512;
  ExistingTarget existing = ExistingTarget::keep_if_valid;
  bool progress_events = true;  // false: no "download-progress" for this file
  // Display name in the hash-mismatch texts; empty: the target's path.
  std::string_view display_name;
  const DownloadTexts* texts = nullptr;  // null: the installers' texts
};

// What went wrong, for callers whose texts name the failure their own way.
enum class DownloadFault {
  cancelled,  // the cancel flag, the token or the group's abort
  folder,     // the folders above the target cannot be created
  write,      // the temporary file cannot be created or written, or cannot be renamed into place
  no_answer,  // no response arrived (bad address, connection, time limit)
  status,     // a status outside 200 to 299
  body,       // the body broke off or stalled
  hash,       // the file arrived but does not match an expected hash
  other,      // hashing a file already at the target failed
};

struct DownloadError {
  DownloadFault fault = DownloadFault::other;
  std::string text;    // the download manager's own text, as download_file answers it
  std::string detail;  // the lower failure's description (the system's or the client's); for `status` its status text
  int status = 0;      // for `status`
};

// As download_file, with the failure's kind beside its text.
std::expected<std::uint64_t, DownloadError> fetch_file(const DownloadEnv& env, const http::Client& client,
                                                       const DownloadRequest& request);

// Result: the bytes written by the attempt that succeeded (0 when an existing target was kept).
// A hash mismatch is retried like a failed transfer (800 ms back-off unit) and then fails with
// "SHA1 не совпал для <name> (ожидалось …, получено …)" (or SHA512).
std::expected<std::uint64_t, std::string> download_file(const DownloadEnv& env, const http::Client& client,
                                                        const DownloadRequest& request);

}  // namespace tarnwick::downloads
