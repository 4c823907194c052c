#include "services/downloads/download_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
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

std::expected<std::uint64_t, DownloadError> fetch_file(const DownloadEnv& env, const http::Client& client,
                                                       const DownloadRequest& rq) {
  const auto fail = [](DownloadFault fault, std::string text, std::string detail = {}, int status = 0) {
    return std::unexpected(DownloadError{fault, std::move(text), std::move(detail), status});
  };
  const auto other = [&](std::string text) { return fail(DownloadFault::other, text, text); };
  const std::string_view url = rq.url;
  const stdfs::path& target = rq.target;
  const std::string_view progress_id = rq.progress_id;
  const std::uint64_t job_total = rq.job_total;
  const ByteCounter& counter = rq.counter;
  const bool replace = rq.existing == ExistingTarget::replace;
  const bool events = env.events && rq.progress_events;
  const std::uint64_t attempts = std::max<std::uint64_t>(rq.max_attempts, 1);
  const std::string shown = rq.display_name.empty() ? fs::display(target) : std::string(rq.display_name);
  // A caller that words a failed status itself never needs that answer's body.
  const bool skip_error_body = rq.texts && rq.texts->bad_status;
  const auto cancelled_now = [&] { return rq.cancellable && env.cancel.cancelled(); };
  if (target.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(target.parent_path(), ec);
    if (auto f = fs::faults::check(fs::faults::Op::create, target.parent_path())) ec = f;
    if (ec) return fail(DownloadFault::folder, str_cat("Не удалось создать папку: ", ec.message()), ec.message());
  }
  const auto cancelled = [&] { return fail(DownloadFault::cancelled, std::string(kCancelledText)); };
  // Attempts of this target that a process killed mid-download left behind.
  remove_stale_download_temporaries(target);

  for (std::uint64_t attempt = 0;; ++attempt) {
    const bool last = attempt + 1 >= attempts;
    if (cancelled_now()) return cancelled();

    if (!replace) {
      auto kept = keep_existing(target, rq.sha1, rq.sha512);
      if (!kept) return other(std::move(kept.error()));
      if (*kept) return 0;
    }

    const stdfs::path tmp = temporary_download_path(target);
    Fd file;
    if (auto f = fs::faults::check(fs::faults::Op::create, tmp)) {
      return fail(DownloadFault::write, str_cat("Не удалось создать файл: ", f.message()), f.message());
    }
    file.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd < 0) {
      const std::string why = fs::errno_text(errno);
      return fail(DownloadFault::write, str_cat("Не удалось создать файл: ", why), why);
    }

    hashing::StreamHash sha1(hashing::Algorithm::sha1);
    hashing::StreamHash sha512(hashing::Algorithm::sha512);
    std::uint64_t got = 0;
    std::uint64_t total = 0;
    bool total_known = false;
    bool stopped_by_cancel = false;
    int write_error = 0;
    std::string error_body;

    http::Request request = http::get(std::string(url));
    if (rq.cancellable) request.cancel = env.cancel.token.bit();
    request.on_chunk = [&](const http::Response& head, std::string_view chunk) {
      if (!head.success()) {
        if (skip_error_body) return false;
        error_body.append(chunk);
        return true;
      }
      if (!total_known) {
        total = job_total != 0 ? job_total : head.content_length();
        total_known = true;
      }
      if (cancelled_now()) {
        stopped_by_cancel = true;
        return false;
      }
      if (int err = write_all(file.fd, tmp, chunk)) {
        write_error = err;
        return false;
      }
      if (rq.sha1) sha1.update(chunk);
      if (rq.sha512) sha512.update(chunk);
      got += chunk.size();
      const std::uint64_t job = counter ? counter->fetch_add(chunk.size()) + chunk.size() : got;
      if (events) emit_progress(env, {std::string(progress_id), job_total != 0 ? job : got, total,
                                          progress_percent(job_total != 0 ? job : got, total)});
      return true;
    };

    auto resp = http::send(client, request);
    const int close_error = file.close();

    if (stopped_by_cancel) {
      fs::remove_quietly(tmp);
      return cancelled();
    }
    if (write_error) {
      if (replace) fs::remove_quietly(tmp);
      return fail(DownloadFault::write, str_cat("Ошибка записи: ", fs::errno_text(write_error)), fs::errno_text(write_error));
    }
    if (!resp) {
      fs::remove_quietly(tmp);
      // A cancel that cut the wait for an answer short is the cancel, not a failed request.
      if (cancelled_now()) return cancelled();
      if (last || !rq.retry_requests) {
        return fail(DownloadFault::no_answer, str_cat("Ошибка загрузки ", url, ": ", resp.error()), resp.error());
      }
      wait_for(env, retry_backoff(attempt, std::chrono::seconds(1)));
      continue;
    }
    if (!resp->success()) {
      fs::remove_quietly(tmp);
      if (rq.retry_requests && http::retryable_status(resp->status) && !last) {
        wait_for(env, retry_backoff(attempt, std::chrono::seconds(1)));
        continue;
      }
      std::string body = resp->body_error ? std::string("<тело ответа недоступно>")
                                          : http::decode_text(error_body, resp->header("Content-Type").value_or(""));
      return fail(DownloadFault::status, str_cat("HTTP ", http::status_text(resp->status), " для ", url, ": ", body),
                  http::status_text(resp->status), resp->status);
    }
    if (resp->body_error) {
      if (cancelled_now()) {
        fs::remove_quietly(tmp);
        return cancelled();
      }
      if (replace || rq.retry_cut_off) fs::remove_quietly(tmp);
      if (rq.retry_cut_off && !last) {
        wait_for(env, retry_backoff(attempt, std::chrono::seconds(1)));
        continue;
      }
      return fail(DownloadFault::body, str_cat("Ошибка чтения потока: ", *resp->body_error), *resp->body_error);
    }
    if (close_error) {
      if (replace) fs::remove_quietly(tmp);
      return fail(DownloadFault::write, str_cat("Ошибка записи: ", fs::errno_text(close_error)), fs::errno_text(close_error));
    }

    std::string mismatch;
    if (rq.sha512) {
      const std::string have = sha512.hex();
      if (!text::ascii_iequals(have, *rq.sha512)) {
        mismatch = str_cat("SHA512 не совпал для ", shown, " (ожидалось ", *rq.sha512, ", получено ", have, ")");
      }
    }
    if (rq.sha1 && mismatch.empty()) {
      const std::string have = sha1.hex();
      if (!text::ascii_iequals(have, *rq.sha1)) {
        mismatch = str_cat("SHA1 не совпал для ", shown, " (ожидалось ", *rq.sha1, ", получено ", have, ")");
      }
    }
    if (!mismatch.empty()) {
      fs::remove_quietly(tmp);
      if (!last) {
        wait_for(env, retry_backoff(attempt, std::chrono::milliseconds(800)));
        continue;
      }
      return fail(DownloadFault::hash, mismatch, mismatch);
    }

    if (replace) {
      // rename(2) replaces whatever stands at the name, a symbolic link included, atomically.
      std::error_code ec = fs::faults::check(fs::faults::Op::rename, tmp);
      if (!ec) stdfs::rename(tmp, target, ec);
      if (!ec) return got;
      fs::remove_quietly(tmp);
      return fail(DownloadFault::write,
                  str_cat("Не удалось финализировать файл: ", ec.message(), " (url: ", url, ", target: ",
                          fs::display(target), ")"),
                  ec.message());
    }

    // Another download of the same file may have placed it meanwhile.
    auto placed = placed_by_another(target, rq.sha1, rq.sha512);
    if (!placed) return other(std::move(placed.error()));
    if (*placed == Placed::good) {
      fs::remove_quietly(tmp);
      return got;
    }
    if (*placed == Placed::bad) fs::remove_quietly(target);

    std::error_code ec = fs::faults::check(fs::faults::Op::rename, tmp);
    if (!ec) stdfs::rename(tmp, target, ec);
    if (!ec) return got;
    placed = placed_by_another(target, rq.sha1, rq.sha512);
    if (!placed) return other(std::move(placed.error()));
    if (*placed == Placed::good) {
      fs::remove_quietly(tmp);
      return got;
    }
    return fail(DownloadFault::write,
                str_cat("Не удалось финализировать файл: ", ec.message(), " (url: ", url, ", target: ",
                        fs::display(target), ")"),
                ec.message());
  }
}

}  // namespace tarnwick::downloads
