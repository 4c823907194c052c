#include "services/downloads/download_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::downloads {

namespace stdfs = std::filesystem;

float progress_percent(std::uint64_t downloaded, std::uint64_t total) noexcept {
  if (total == 0) return 0.0f;
  return static_cast<float>(downloaded) / static_cast<float>(total) * 100.0f;
}

ByteCounter new_byte_counter(std::uint64_t start) { return std::make_shared<std::atomic<std::uint64_t>>(start); }

void emit_progress(const DownloadEnv& env, const DownloadProgress& p) {
  if (env.events) env.events(kProgressEvent, json::to_compact(p));
}

void wait_for(const DownloadEnv& env, std::chrono::milliseconds d) {
  if (env.sleep) env.sleep(d);
  else http::sleep_for(d);
}

namespace {

// A retry wait of one file: cut short by the install's cancel, the group's abort included.
void wait_before_next(const DownloadEnv& env, const DownloadRequest& rq, std::chrono::milliseconds d) {
  if (env.sleep || !rq.policy.heeds_cancel) return wait_for(env, d);
  const auto until = std::chrono::steady_clock::now() + d;
  while (!env.cancel.cancelled()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return;
    wait_unless_cancelled(std::min(left, std::chrono::milliseconds(250)), env.cancel.token);
  }
}

}  // namespace

std::chrono::milliseconds retry_backoff(std::uint64_t attempt, std::chrono::milliseconds unit) noexcept {
  return unit * (1LL << std::min<std::uint64_t>(attempt, 6));
}

void remove_stale_download_temporaries(const stdfs::path& target) {
  stdfs::path prefix = target.filename();
  prefix.replace_extension("part-");
  fs::remove_files_of_dead_writers(target.has_parent_path() ? target.parent_path() : stdfs::path("."),
                                   prefix.native());
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  int close() {
    if (fd < 0) return 0;
    int rc = ::close(fd);
    fd = -1;
    return rc == 0 ? 0 : errno;
  }
};

// Writes all of `data`; 0 or the error number (a write that accepts nothing counts as one).
int write_all(int fd, const stdfs::path& path, std::string_view data) {
  if (auto ec = fs::faults::check(fs::faults::Op::write, path)) return ec.value();
  return fs::write_all(fd, data);
}

// Whether the file holds the expected hashes (true when none is given).
std::expected<bool, std::string> file_matches(const stdfs::path& path, std::optional<std::string_view> sha1,
                                              std::optional<std::string_view> sha512) {
  if (sha1) {
    auto h = hashing::compute_file_sha1(path);
    if (!h) return std::unexpected(std::move(h.error()));
    if (!text::ascii_iequals(*h, *sha1)) return false;
  }
  if (sha512) {
    auto h = hashing::compute_file_sha512(path);
    if (!h) return std::unexpected(std::move(h.error()));
    if (!text::ascii_iequals(*h, *sha512)) return false;
  }
  return true;
}

// The file already at `target`: kept (true), gone or to be replaced (false), or a hashing error.
std::expected<bool, std::string> keep_existing(const stdfs::path& target, std::optional<std::string_view> sha1,
                                               std::optional<std::string_view> sha512) {
  std::error_code ec;
  if (!stdfs::exists(target, ec)) return false;
  const auto size = stdfs::file_size(target, ec);
  if (ec || size == 0) {
    fs::remove_quietly(target);
    return false;
  }
  auto matches = file_matches(target, sha1, sha512);
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (*matches) return true;
  fs::remove_quietly(target);
  return false;
}

enum class Placed { none, good, bad };

// What is at the target now: nothing, a file to keep, or one whose hash does not match.
std::expected<Placed, std::string> placed_by_another(const stdfs::path& target, std::optional<std::string_view> sha1,
                                                     std::optional<std::string_view> sha512) {
  std::error_code ec;
  if (!stdfs::exists(target, ec)) return Placed::none;
  auto matches = file_matches(target, sha1, sha512);
  if (!matches) return std::unexpected(std::move(matches.error()));
  return *matches ? Placed::good : Placed::bad;
}

}  // namespace

std::expected<std::uint64_t, std::string> download_file(const DownloadEnv& env, const http::Client& client,
                                                        const DownloadRequest& request) {
  auto r = fetch_file(env, client, request);
  if (r) return *r;
  DownloadError& e = r.error();
  // A caller's own wording of the failure, where it has one.
  if (const DownloadTexts* t = request.texts) {
    const auto word = [&](const auto& fn, auto arg) -> std::optional<std::string> {
      if (fn) return fn(arg);
      return std::nullopt;
    };
    std::optional<std::string> own;
    switch (e.fault) {
      case DownloadFault::folder: own = word(t->folder_failed, std::string_view(e.detail)); break;
      case DownloadFault::write: own = word(t->write_failed, std::string_view(e.detail)); break;
      case DownloadFault::no_answer: own = word(t->request_failed, std::string_view(e.detail)); break;
      case DownloadFault::status: own = word(t->bad_status, e.status); break;
      case DownloadFault::body: own = word(t->body_failed, std::string_view(e.detail)); break;
      default: break;
    }
    if (own) return std::unexpected(std::move(*own));
  }
  return std::unexpected(std::move(e.text));
}

namespace {

std::unexpected<DownloadError> failure(DownloadFault fault, std::string text, std::string detail = {}, int status = 0) {
  return std::unexpected(DownloadError{fault, std::move(text), std::move(detail), status});
}

std::unexpected<DownloadError> hashing_failure(std::string text) {
  return failure(DownloadFault::other, text, text);
}

std::unexpected<DownloadError> cancelled_failure() {
  return failure(DownloadFault::cancelled, std::string(kCancelledText));
}

bool cancelled_now(const DownloadEnv& env, const DownloadRequest& rq) {
  return rq.policy.heeds_cancel && env.cancel.cancelled();
}

// How one attempt ended.
enum class Sent {
  whole,         // every byte arrived and was written; `mismatch` says whether the hashes agree
  cancelled,     // a cancel stopped the body
  write_failed,  // the temporary file refused a chunk (`error`)
  no_answer,     // no response arrived (`detail`: the client's text)
  bad_status,    // a final status outside 2xx (`status`, `status_body`)
  cut_off,       // the body broke off (`detail`)
  close_failed,  // the temporary file could not be closed (`error`)
};

struct Attempt {
  Sent sent = Sent::whole;
  std::uint64_t got = 0;
  int error = 0;
  int status = 0;
  std::string detail;
  std::string status_body;
  std::string mismatch;  // empty when every expected hash matches
  std::optional<http::Response> head;  // the answer's head, when one arrived
};

// One "download-progress": the job's count (or this file's bytes without a job total) against the
// total, never shown past it (an answer longer than its announced size, a gzip body nobody asked for).
void emit_shown(const DownloadEnv& env, const DownloadRequest& rq, std::uint64_t job, std::uint64_t file,
                std::uint64_t total) {
  std::uint64_t shown = rq.job_total != 0 ? job : file;
  if (total != 0) shown = std::min(shown, total);
  emit_progress(env, {std::string(rq.progress_id), shown, total, progress_percent(shown, total)});
}

// An attempt that brought no good file takes its bytes back out of the job's count, and the bar
// moves back with them.
void take_back(const DownloadEnv& env, const DownloadRequest& rq, const Attempt& a) {
  if (a.got == 0) return;
  std::uint64_t job = a.got;
  if (rq.counter) {
    std::uint64_t now = rq.counter->load();
    while (!rq.counter->compare_exchange_weak(now, now >= a.got ? now - a.got : 0)) {
    }
    job = now >= a.got ? now - a.got : 0;
  }
  if (env.events && rq.progress_events && rq.job_total != 0) emit_shown(env, rq, job, 0, rq.job_total);
}

// The folders above the target, and the attempts of it that a process killed mid-download left behind.
std::expected<void, DownloadError> prepare_target(const stdfs::path& target) {
  if (target.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(target.parent_path(), ec);
    if (auto f = fs::faults::check(fs::faults::Op::create, target.parent_path())) ec = f;
    if (ec) return failure(DownloadFault::folder, str_cat("Не удалось создать папку: ", ec.message()), ec.message());
  }
  remove_stale_download_temporaries(target);
  return {};
}

// One request, its body streamed into the new file `tmp` through the expected hashes; the error
// only when `tmp` cannot be created.
std::expected<Attempt, DownloadError> transfer(const DownloadEnv& env, const http::Client& client,
                                               const DownloadRequest& rq, const stdfs::path& tmp, std::string_view shown) {
  Fd file;
  if (auto f = fs::faults::check(fs::faults::Op::create, tmp)) {
    return failure(DownloadFault::write, str_cat("Не удалось создать файл: ", f.message()), f.message());
  }
  file.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file.fd < 0) {
    const std::string why = fs::errno_text(errno);
    return failure(DownloadFault::write, str_cat("Не удалось создать файл: ", why), why);
  }

  const bool events = env.events && rq.progress_events;
  // A caller that words a failed status itself never needs that answer's body.
  const bool skip_error_body = rq.texts && rq.texts->bad_status;
  hashing::StreamHash sha1(hashing::Algorithm::sha1);
  hashing::StreamHash sha512(hashing::Algorithm::sha512);
  Attempt out;
  std::uint64_t total = 0;
  bool total_known = false;
  bool stopped_by_cancel = false;
  int write_error = 0;
  std::string error_body;

  http::Request request = http::get(std::string(rq.url));
  if (rq.policy.heeds_cancel) request.stop = [&] { return env.cancel.cancelled(); };
  request.on_chunk = [&](const http::Response& head, std::string_view chunk) {
    if (!head.success()) {
      if (skip_error_body) return false;
      error_body.append(chunk);
      return true;
    }
    if (!total_known) {
      total = rq.job_total != 0 ? rq.job_total : head.content_length();
      total_known = true;
    }
    if (cancelled_now(env, rq)) {
      stopped_by_cancel = true;
      return false;
    }
    if (int err = write_all(file.fd, tmp, chunk)) {
      write_error = err;
      return false;
    }
    if (rq.sha1) sha1.update(chunk);
    if (rq.sha512) sha512.update(chunk);
    out.got += chunk.size();
    const std::uint64_t job = rq.counter ? rq.counter->fetch_add(chunk.size()) + chunk.size() : out.got;
    if (events) emit_shown(env, rq, job, out.got, total);
    return true;
  };

  auto resp = http::send(client, request);
  const int close_error = file.close();
  if (resp) {
    out.head = *resp;
    out.head->body.clear();
  }

  if (stopped_by_cancel) {
    out.sent = Sent::cancelled;
  } else if (write_error) {
    out.sent = Sent::write_failed;
    out.error = write_error;
  } else if (!resp) {
    out.sent = Sent::no_answer;
    out.detail = resp.error();
  } else if (!resp->success()) {
    out.sent = Sent::bad_status;
    out.status = resp->status;
    out.status_body = resp->body_error ? std::string("<тело ответа недоступно>")
                                       : http::decode_text(error_body, resp->header("Content-Type").value_or(""));
  } else if (resp->body_error) {
    out.sent = Sent::cut_off;
    out.detail = *resp->body_error;
  } else if (close_error) {
    out.sent = Sent::close_failed;
    out.error = close_error;
  } else {
    if (rq.sha512) {
      const std::string have = sha512.hex();
      if (!text::ascii_iequals(have, *rq.sha512))
        out.mismatch = str_cat("SHA512 не совпал для ", shown, " (ожидалось ", *rq.sha512, ", получено ", have, ")");
    }
    if (rq.sha1 && out.mismatch.empty()) {
      const std::string have = sha1.hex();
      if (!text::ascii_iequals(have, *rq.sha1))
        out.mismatch = str_cat("SHA1 не совпал для ", shown, " (ожидалось ", *rq.sha1, ", получено ", have, ")");
    }
  }
  return out;
}

// After an attempt that did not bring a good file: the wait before the next attempt, or the failure.
struct Verdict {
  std::optional<std::chrono::milliseconds> retry_after;
  DownloadError error;
};

Verdict judge(const DownloadEnv& env, const DownloadRequest& rq, const Attempt& a, std::uint64_t attempt, bool last) {
  const http::RequestPolicy& policy = rq.policy;
  const auto again = [&] { return Verdict{policy.wait_after(attempt, a.head ? &*a.head : nullptr), {}}; };
  const auto fails = [](std::unexpected<DownloadError> e) { return Verdict{std::nullopt, std::move(e.error())}; };
  switch (a.sent) {
    case Sent::cancelled: return fails(cancelled_failure());
    case Sent::write_failed:
    case Sent::close_failed: {
      const std::string why = fs::errno_text(a.error);
      return fails(failure(DownloadFault::write, str_cat("Ошибка записи: ", why), why));
    }
    case Sent::no_answer:
      // A cancel that cut the wait for an answer short is the cancel, not a failed request.
      if (cancelled_now(env, rq)) return fails(cancelled_failure());
      if (!last && http::worth_another_attempt(policy, std::unexpected(a.detail))) return again();
      return fails(failure(DownloadFault::no_answer, str_cat("Ошибка загрузки ", rq.url, ": ", a.detail), a.detail));
    case Sent::bad_status:
      if (!last && http::worth_another_attempt(policy, *a.head)) return again();
      return fails(failure(DownloadFault::status,
                           str_cat("HTTP ", http::status_text(a.status), " для ", rq.url, ": ", a.status_body),
                           http::status_text(a.status), a.status));
    case Sent::cut_off:
      if (cancelled_now(env, rq)) return fails(cancelled_failure());
      if (!last && http::worth_another_attempt(policy, *a.head)) return again();
      return fails(failure(DownloadFault::body, str_cat("Ошибка чтения потока: ", a.detail), a.detail));
    case Sent::whole: break;
  }
  if (!last) return Verdict{std::min(retry_backoff(attempt, std::chrono::milliseconds(800)), policy.ceiling), {}};
  return fails(failure(DownloadFault::hash, a.mismatch, a.mismatch));
}

bool brought_good_file(const Attempt& a) { return a.sent == Sent::whole && a.mismatch.empty(); }

std::unexpected<DownloadError> not_finalised(const DownloadRequest& rq, const std::error_code& ec) {
  return failure(DownloadFault::write,
                 str_cat("Не удалось финализировать файл: ", ec.message(), " (url: ", rq.url, ", target: ",
                         fs::display(rq.target), ")"),
                 ec.message());
}

// Content and packs: always fetched; the old file stays until the checked new one is renamed over
// it, and no temporary file outlives a failed attempt.
std::expected<std::uint64_t, DownloadError> fetch_replacing(const DownloadEnv& env, const http::Client& client,
                                                            const DownloadRequest& rq, std::string_view shown) {
  for (std::uint64_t attempt = 0;; ++attempt) {
    const bool last = rq.policy.last(attempt);
    if (cancelled_now(env, rq)) return cancelled_failure();
    const stdfs::path tmp = temporary_download_path(rq.target);
    auto a = transfer(env, client, rq, tmp, shown);
    if (!a) return std::unexpected(std::move(a.error()));
    if (!brought_good_file(*a)) {
      fs::remove_quietly(tmp);
      take_back(env, rq, *a);
      Verdict v = judge(env, rq, *a, attempt, last);
      if (!v.retry_after) return std::unexpected(std::move(v.error));
      wait_before_next(env, rq, *v.retry_after);
      continue;
    }
    // rename(2) replaces whatever stands at the name, a symbolic link included, atomically.
    std::error_code ec = fs::faults::check(fs::faults::Op::rename, tmp);
    if (!ec) stdfs::rename(tmp, rq.target, ec);
    if (!ec) return a->got;
    fs::remove_quietly(tmp);
    return not_finalised(rq, ec);
  }
}

// Installers: a valid file at the target is kept and nothing is fetched; a file another download
// placed meanwhile is taken when it matches. No temporary file outlives its attempt.
std::expected<std::uint64_t, DownloadError> fetch_for_installer(const DownloadEnv& env, const http::Client& client,
                                                                const DownloadRequest& rq, std::string_view shown) {
  const stdfs::path& target = rq.target;
  for (std::uint64_t attempt = 0;; ++attempt) {
    const bool last = rq.policy.last(attempt);
    if (cancelled_now(env, rq)) return cancelled_failure();
    auto kept = keep_existing(target, rq.sha1, rq.sha512);
    if (!kept) return hashing_failure(std::move(kept.error()));
    if (*kept) return 0;

    const stdfs::path tmp = temporary_download_path(target);
    auto a = transfer(env, client, rq, tmp, shown);
    if (!a) return std::unexpected(std::move(a.error()));
    if (!brought_good_file(*a)) {
      // Nothing resumes from a temporary file: one that a write refused (a full disk) would only
      // keep the space it took.
      fs::remove_quietly(tmp);
      take_back(env, rq, *a);
      Verdict v = judge(env, rq, *a, attempt, last);
      if (!v.retry_after) return std::unexpected(std::move(v.error));
      wait_before_next(env, rq, *v.retry_after);
      continue;
    }

    // Another download of the same file may have placed it meanwhile.
    auto placed = placed_by_another(target, rq.sha1, rq.sha512);
    if (!placed) return hashing_failure(std::move(placed.error()));
    if (*placed == Placed::good) {
      fs::remove_quietly(tmp);
      return a->got;
    }
    if (*placed == Placed::bad) fs::remove_quietly(target);

    std::error_code ec = fs::faults::check(fs::faults::Op::rename, tmp);
    if (!ec) stdfs::rename(tmp, target, ec);
    if (!ec) return a->got;
    placed = placed_by_another(target, rq.sha1, rq.sha512);
    if (!placed) return hashing_failure(std::move(placed.error()));
    fs::remove_quietly(tmp);
    if (*placed == Placed::good) return a->got;
    return not_finalised(rq, ec);
  }
}

}  // namespace

std::expected<std::uint64_t, DownloadError> fetch_file(const DownloadEnv& env, const http::Client& client,
                                                       const DownloadRequest& rq) {
  if (auto prepared = prepare_target(rq.target); !prepared) return std::unexpected(std::move(prepared.error()));
  const std::string shown = rq.display_name.empty() ? fs::display(rq.target) : std::string(rq.display_name);
  if (rq.existing == ExistingTarget::replace) return fetch_replacing(env, client, rq, shown);
  return fetch_for_installer(env, client, rq, shown);
}

}  // namespace tarnwick::downloads
