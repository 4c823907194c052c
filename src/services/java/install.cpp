/*
 * Puts a Java runtime into its own folder under the game folder and decides whether one already
 * there can be used. ensure_java_runtime returns a ready runtime, fills the folder in place, or
 * builds a forced replacement beside it and swaps it in by renaming. The work runs from the
 * manifest through groups of files, each spread over worker threads, down to single downloads with
 * retries and checks of size and SHA-1. A marker file written last ties this together: a runtime
 * without it is not ready. ensure_java_runtime takes no lock itself;
 * ensure_java_runtime_serialized adds the locks around it.
 */
#include "services/java/install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "platform/java_platform.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::java {

namespace fsys = std::filesystem;

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

std::string path_text(const fsys::path& p) { return text::decode_utf8_lossy(p.string()); }

bool non_empty_regular(const fsys::path& p, std::uint64_t at_least) {
  if (!is_plain_file(p)) return false;
  std::error_code ec;
  const auto size = fsys::file_size(p, ec);
  return !ec && size >= at_least;
}

// "<target without extension>.download".
fsys::path temporary_path(const fsys::path& target) {
  // The last extension is replaced, not extended: lib/a.so and lib/a.txt both give lib/a.download.
  // install_files uses this same function to keep such pairs off different threads.
  fsys::path tmp = target;
  tmp.replace_extension("download");
  return tmp;
}

void set_executable(const fsys::path& p) {
  std::error_code ec;
  fsys::permissions(p, fsys::perms::owner_exec | fsys::perms::group_exec | fsys::perms::others_exec,
                    fsys::perm_options::add, ec);
}

// Makes one try at a file: the body is streamed into tmp while its bytes are hashed and counted,
// and only a file that passes the checks is renamed to target. Failures go through fail, which
// closes and removes tmp, so the next try starts from nothing.
std::expected<void, std::string> download_attempt(const RuntimeSource& source, std::string_view manifest_path,
                                                  const fsys::path& target, const fsys::path& tmp, const RawFile& raw,
                                                  bool executable) {
  int fd = -1;
  std::optional<std::string> sink_error;
  hashing::StreamHash sha(hashing::Algorithm::sha1);
  std::uint64_t count = 0;
  auto open_tmp = [&]() -> bool {
    // The mode applies only when open creates the file, less the umask. The caller removes any old
    // tmp first; a leftover would keep its own mode.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0) sink_error = text::fill("Не удалось создать временный файл {}: {}", manifest_path, errno_text(errno));
    return fd >= 0;
  };
  http::Request req = http::get(raw.url);
  req.stop = [&source] { return source.cancel.cancelled(); };
  req.on_chunk = [&](const http::Response& head, std::string_view chunk) {
    if (!head.success()) return false;
    if (fd < 0 && !open_tmp()) return false;
    if (const int err = fs::write_all(fd, chunk)) {
      sink_error = text::fill("Ошибка записи {}: {}", manifest_path, errno_text(err));
      return false;
    }
    sha.update(chunk);
    count += chunk.size();
    return true;
  };
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    if (fd >= 0) ::close(fd);
    fd = -1;
    fs::remove_quietly(tmp);
    return std::unexpected(std::move(text));
  };
  auto resp = http::send(source.client, req);
  // Cancellation is asked about first, because a stopped transfer can also look like a failed one
  // and the caller is to get the cancel text.
  if (source.cancel.cancelled()) return fail(std::string(kCancelledText));
  if (!resp) return fail(text::fill("Ошибка загрузки {}: {}", manifest_path, resp.error()));
  if (!resp->success()) return fail(text::fill("Ошибка загрузки {}: {}", manifest_path, http::status_text(resp->status)));
  // A local open or write error also ends the transfer, so it is reported ahead of body_error,
  // naming the disk and not the stream as the cause.
  if (sink_error) return fail(*sink_error);
  if (resp->body_error) return fail(text::fill("Ошибка чтения потока {}: {}", manifest_path, *resp->body_error));
  // An empty body may bring no chunk at all, so the file is created here.
  if (fd < 0 && !open_tmp()) return fail(*sink_error);
  // A write error can surface as late as close, so its result is checked before the file is
  // accepted. fd is reset so that fail does not close it a second time.
  if (::close(fd) != 0) {
    fd = -1;
    return fail(text::fill("Ошибка записи {}: {}", manifest_path, errno_text(errno)));
  }
  fd = -1;
  // A size of 0 in the manifest means unknown and turns this check off, as an empty sha1 does for
  // the next one.
  if (raw.size != 0 && count != raw.size)
    return fail(text::fill("Размер файла {} не совпадает (ожидалось {}, получено {})", manifest_path,
                           std::to_string(raw.size), std::to_string(count)));
  if (!raw.sha1.empty() && !text::ascii_iequals(sha.hex(), raw.sha1)) return fail(text::fill("SHA1 не совпадает для {}", manifest_path));
  std::error_code ec;
  fsys::rename(tmp, target, ec);
  if (ec) return fail(text::fill("Не удалось финализировать {}: {}", manifest_path, ec.message()));
  return {};
}

// One file of the manifest, in place.
struct FileJob {
  std::string manifest_path;
  fsys::path target;
  RawFile raw;
  bool executable = false;
};

std::expected<void, std::string> install_file(const RuntimeSource& source, const FileJob& job) {
  std::error_code ec;
  fsys::create_directories(job.target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Files left whole by an earlier, broken-off installation are kept and at most get their execute
  // bits. A mismatch and a file that cannot be opened both lead to a new download.
  auto matches = runtime_file_sha1(job.target, job.raw.size, job.raw.sha1);
  if (matches && *matches) {
    if (job.executable) set_executable(job.target);
    return {};
  }
  return download_runtime_file(source, job.manifest_path, job.target, job.raw, job.executable);
}

// Files that share a temporary name go to one worker, one after another; the units run up to
// `parallel` at a time. The first failure stops the units not yet started and is the result.
std::expected<void, std::string> install_files(const RuntimeSource& source, const std::vector<FileJob>& jobs) {
  std::vector<std::vector<const FileJob*>> units;
  std::map<fsys::path, std::size_t> unit_of;
  for (const FileJob& job : jobs) {
    auto [it, fresh] = unit_of.try_emplace(temporary_path(job.target), units.size());
    if (fresh) units.emplace_back();
    units[it->second].push_back(&job);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::optional<std::string> first_error;
  auto work = [&] {
    for (;;) {
      // The flag is read between units only: units in progress on other workers run to their own
      // end, and just the first error recorded is kept.
      if (failed.load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= units.size()) return;
      for (const FileJob* job : units[i]) {
        auto done = install_file(source, *job);
        if (!done) {
          std::lock_guard lock(error_mutex);
          if (!first_error) first_error = std::move(done.error());
          failed.store(true);
          return;
        }
      }
    }
  };
  // A parallel_files of 0 counts as 1, and there are never more workers than units. With no jobs
  // the result is 0, and work returns at once on the calling thread.
  const std::size_t workers = std::min(std::max<std::size_t>(source.parallel_files, 1), units.size());
  if (workers <= 1) {
    work();
  } else {
    // The jthreads join when this block ends, which is why first_error can be read afterwards
    // without the mutex.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
  }
  if (first_error) return std::unexpected(std::move(*first_error));
  return {};
}

// True when no folder between `root` and `p` (exclusive) is a symbolic link.
bool no_link_between(const fsys::path& root, const fsys::path& relative_parent) {
  // root itself is not examined, and a folder that does not exist yet passes. An empty parent, for
  // a link directly in the runtime folder, leaves nothing to check.
  fsys::path at = root;
  for (const auto& part : relative_parent) {
    at /= part;
    std::error_code ec;
    if (fsys::is_symlink(fsys::symlink_status(at, ec))) return false;
  }
  return true;
}

// A link entry becomes a symbolic link only when its target is relative and, seen from the link's
// own folder, stays inside the runtime folder; links are never created below another link.
std::expected<void, std::string> install_link(const RuntimeSource& source, const fsys::path& root,
                                              const fs::SafeRelativePath& where, const std::string& target) {
  const fsys::path target_path(target);
  fsys::path parent;
  for (std::size_t i = 0; i + 1 < where.components().size(); ++i) parent /= where.components()[i];
  const fsys::path resolved = (parent / target_path).lexically_normal();
  const bool inside = !target.empty() && target_path.is_relative() && !target_path.has_root_name() &&
                      !resolved.empty() && *resolved.begin() != ".." && no_link_between(root, parent);
  if (!inside) {
    source.log.say(text::fill("[Java] Пропущена ссылка {} -> {}", where.generic(), target));
    return {};
  }
  const fsys::path link = where.under(root);
  std::error_code ec;
  fsys::create_directories(link.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // create_symlink fails on a name already taken, so whatever an earlier run left is removed.
  // remove_all takes away a link itself, not what it points to.
  if (fs::path_exists_no_follow(link)) fsys::remove_all(link, ec);
  fsys::create_symlink(target_path, link, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

int group_of(std::string_view path) {
  if (path.starts_with("lib/")) return 0;
  if (path.starts_with("conf/")) return 1;
  return 2;
}

// Fills `dir` from the manifest: lib/ first, then conf/, then the rest; the marker last.
std::expected<fsys::path, std::string> install_into(const RuntimeSource& source, const fsys::path& dir,
                                                    const FileManifest& manifest, std::uint8_t major) {
  std::error_code ec;
  fsys::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  // The old marker goes first, so an installation broken off from here on leaves a folder that
  // find_ready_java_runtime does not accept.
  fs::remove_quietly(dir / kInstallMarker);

  std::vector<const std::pair<const std::string, FileEntry>*> ordered;
  for (const auto& item : manifest.files) ordered.push_back(&item);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](auto* a, auto* b) { return group_of(a->first) < group_of(b->first); });

  for (int group = 0; group <= 2; ++group) {
    std::vector<FileJob> jobs;
    for (const auto* item : ordered) {
      const auto& [path, entry] = *item;
      if (group_of(path) != group) continue;
      auto safe = fs::make_safe_relative(path);
      if (!safe || path.starts_with('/') || path.starts_with('\\')) {
        source.log.say(text::fill("[Java] Пропущен путь вне папки Java: {}", path));
        continue;
      }
      const fsys::path target = safe->under(dir);
      // A missing type counts as "file". The kind decides only for entries without downloads: one
      // with a raw download is installed as a file whatever its type says, and what remains
      // without one is passed over.
      const std::string kind = entry.type.value_or("file");
      const bool has_raw = entry.downloads && entry.downloads->raw;
      if (kind == "directory" && !entry.downloads) {
        fsys::create_directories(target, ec);
        if (ec) return std::unexpected(ec.message());
        continue;
      }
      if (kind == "link" && !entry.downloads && entry.target) {
        if (auto linked = install_link(source, dir, *safe, *entry.target); !linked)
          return std::unexpected(std::move(linked.error()));
        continue;
      }
      if (!has_raw) continue;
      jobs.push_back({path, target, *entry.downloads->raw, entry.executable.value_or(false)});
    }
    if (auto done = install_files(source, jobs); !done) return std::unexpected(std::move(done.error()));
  }
  // When every file already matched, no download has looked at the token, so it is checked here
  // before the marker can be written.
  if (source.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));

  const fsys::path exe = runtime_executable(dir);
  if (!is_plain_file(exe)) return std::unexpected(std::string("Бинарник Java не найден после установки"));
  const fsys::path home = exe.parent_path().parent_path();
  if (home.empty()) return std::unexpected(std::string("Не удалось определить JAVA_HOME"));
  if (!java_runtime_ready(home, major))
    return std::unexpected(std::string("Установленная Java повреждена (проверка готовности не пройдена)"));
  std::ofstream marker(dir / kInstallMarker, std::ios::binary | std::ios::trunc);
  if (marker) marker << "ok";
  if (marker) marker.close();
  if (!marker)
    return std::unexpected(text::fill("Не удалось записать маркер завершения установки Java: {}", errno_text(errno)));
  return exe;
}

void say_install(const RuntimeSource& source, std::string_view component, std::uint8_t major) {
  source.log.say(text::fill("[Java] Установка Java {} ({}) для {}", std::to_string(major), component,
                            platform::host_java.index_key));
}

// A forced reinstall: the manifest first, the new runtime built beside the old one, then swapped in.
std::expected<fsys::path, std::string> reinstall_beside(const RuntimeSource& source, const fsys::path& dir,
                                                        std::string_view component, std::uint8_t major) {
  // Fetched before anything on disk changes, so a failed request leaves the old runtime as it was.
  auto manifest = fetch_java_runtime_manifest(source, component);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  say_install(source, component, major);
  const fsys::path name = dir.filename();
  // Both folders are siblings of dir, so the moves are renames within one parent: x-java17 is
  // built as x-java17.reinstall and set aside as x-java17.old.
  const fsys::path staging = dir.parent_path() / (name.string() + ".reinstall");
  const fsys::path old = dir.parent_path() / (name.string() + ".old");
  std::error_code ec;
  fsys::remove_all(staging, ec);
  auto built = install_into(source, staging, *manifest, major);
  if (!built) {
    fsys::remove_all(staging, ec);
    return std::unexpected(std::move(built.error()));
  }
  fsys::remove_all(old, ec);
  fsys::rename(dir, old, ec);
  if (ec) {
    const std::string why = ec.message();
    fsys::remove_all(staging, ec);
    return std::unexpected(text::fill("Не удалось удалить Java runtime {}: {}", path_text(dir), why));
  }
  // Between the two renames dir does not exist. If this one fails, the old runtime is moved back.
  fsys::rename(staging, dir, ec);
  if (ec) {
    const std::string why = ec.message();
    fsys::rename(old, dir, ec);
    return std::unexpected(text::fill("Не удалось удалить Java runtime {}: {}", path_text(dir), why));
  }
  fsys::remove_all(old, ec);
  // The path held in built points into the staging folder, whose name is gone after the rename, so
  // it is formed again from dir.
  return runtime_executable(dir);
}

}  // namespace

std::expected<fsys::path, std::string> java_runtime_dir(const Folders& folders, std::string_view component,
                                                        std::uint8_t major) {
  auto game = settings::game_dir(folders);
  if (!game) return std::unexpected(std::move(game.error()));
  return *game / "runtimes" / (std::string(component) + "-java" + std::to_string(major));
}

fsys::path runtime_executable(const fsys::path& runtime_dir) {
  return runtime_dir / fsys::path(platform::host_java.executable);
}

bool is_plain_file(const fsys::path& p) {
  std::error_code ec;
  const auto st = fsys::symlink_status(p, ec);
  return !ec && fsys::is_regular_file(st);
}

// Answers whether the file on disk can be kept. With a size and no hash the length alone decides;
// with a hash and a size of 0 any non-empty file is hashed; with neither the answer is false, so
// such a file is downloaded each time. Only a failed open is an error, while a failed read counts
// as no match.
std::expected<bool, std::string> runtime_file_sha1(const fsys::path& file, std::uint64_t size, std::string_view sha1) {
  if (!is_plain_file(file)) return false;
  std::error_code ec;
  const auto length = fsys::file_size(file, ec);
  if (ec) return false;
  if (size != 0) {
    if (length != size) return false;
    if (sha1.empty()) return true;
  } else if (length == 0 || sha1.empty()) {
    return false;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  hashing::StreamHash sha(hashing::Algorithm::sha1);
  char buf[8192];
  bool read_failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      read_failed = true;
      break;
    }
    sha.update(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  if (read_failed) return false;
  return text::ascii_iequals(sha.hex(), sha1);
}

// Up to Java 8 jvm.cfg may sit in a folder per architecture: lib/amd64 is preferred, then
// lib/i386, then lib itself, and the first that exists is the one tested, even if it is empty.
// From 9 on the modules file must also be there, with at least kMinModulesBytes.
bool java_runtime_ready(const fsys::path& java_home, std::uint8_t major) {
  fsys::path cfg = java_home / "lib" / "jvm.cfg";
  if (major <= 8) {
    if (fs::path_exists_no_follow(java_home / "lib" / "amd64" / "jvm.cfg")) cfg = java_home / "lib" / "amd64" / "jvm.cfg";
    else if (fs::path_exists_no_follow(java_home / "lib" / "i386" / "jvm.cfg")) cfg = java_home / "lib" / "i386" / "jvm.cfg";
  }
  if (!non_empty_regular(cfg, 1)) return false;
  if (major > 8 && !non_empty_regular(java_home / "lib" / "modules", kMinModulesBytes)) return false;
  return true;
}

// Ready means the marker, the executable and java_runtime_ready together. An empty optional tells
// the caller to install; an error comes only from working out the folder.
std::expected<std::optional<fsys::path>, std::string> find_ready_java_runtime(const Folders& folders,
                                                                             std::string_view component,
                                                                             std::uint8_t major) {
  auto dir = java_runtime_dir(folders, component, major);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (!is_plain_file(*dir / kInstallMarker)) return std::optional<fsys::path>{};
  const fsys::path exe = runtime_executable(*dir);
  if (!is_plain_file(exe)) return std::optional<fsys::path>{};
  const fsys::path home = exe.parent_path().parent_path();
  if (!home.empty() && java_runtime_ready(home, major)) return std::optional<fsys::path>{exe};
  fs::remove_quietly(*dir / kInstallMarker);
  return std::optional<fsys::path>{};
}

std::expected<void, std::string> download_runtime_file(const RuntimeSource& source, std::string_view manifest_path,
                                                       const fsys::path& target, const RawFile& raw, bool executable) {
  std::string last_error;
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    if (attempt >= 2) {
      // The wait doubles, from 1000 ms before attempt 2 to 2000 ms before attempt 3. The shift is
      // capped at 5, so from attempt 7 on it would stay at 32000 ms.
      const auto delay = std::chrono::milliseconds(1000LL << std::min(attempt - 2, 5));
      source.log.say(text::fill("[Java] Повтор {}/{} для {} через {}ms", std::to_string(attempt - 1),
                                std::to_string(kDownloadAttempts), manifest_path, std::to_string(delay.count())));
      if (source.sleep) source.sleep(delay);
      else wait_unless_cancelled(delay, source.cancel);
    }
    if (source.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
    std::error_code ec;
    // The old target goes before the download, so a failure leaves no file there rather than a
    // stale one. A folder in its place is removed with its contents, since a file cannot be
    // renamed over it.
    if (is_plain_file(target)) fsys::remove(target, ec);
    else if (fs::path_exists_no_follow(target)) fsys::remove_all(target, ec);
    const fsys::path tmp = temporary_path(target);
    fs::remove_quietly(tmp);
    auto done = download_attempt(source, manifest_path, target, tmp, raw, executable);
    if (done) return {};
    last_error = std::move(done.error());
  }
  return std::unexpected(std::move(last_error));
}

// With force and an existing folder the runtime is rebuilt beside it; force on a missing folder is
// an ordinary installation. Two calls for the same runtime must not overlap, as both would write
// the same temporary files.
std::expected<fsys::path, std::string> ensure_java_runtime(const Folders& folders, const RuntimeSource& source,
                                                           std::string_view component, std::uint8_t major, bool force) {
  auto dir = java_runtime_dir(folders, component, major);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (force && fs::path_exists_no_follow(*dir)) {
    source.log.say(text::fill("[Java] Принудительная переустановка Java {} ({})", std::to_string(major), component));
    auto exe = reinstall_beside(source, *dir, component, major);
    if (exe) source.log.say(text::fill("[Java] Готово: {}", path_text(*exe)));
    return exe;
  }
  auto ready = find_ready_java_runtime(folders, component, major);
  if (!ready) return std::unexpected(std::move(ready.error()));
  if (*ready) {
    source.log.say(text::fill("[Java] Найден готовый Java {}: {}", std::to_string(major), path_text(**ready)));
    return **ready;
  }
  say_install(source, component, major);
  auto manifest = fetch_java_runtime_manifest(source, component);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  auto exe = install_into(source, *dir, *manifest, major);
  if (exe) source.log.say(text::fill("[Java] Готово: {}", path_text(*exe)));
  return exe;
}

std::shared_mutex& java_install_lock() {
  static std::shared_mutex lock;
  return lock;
}

namespace {

// The lock of one runtime's folder (made once, kept for the process).
std::mutex& runtime_lock(const fsys::path& dir) {
  // guard covers the lookup only and is released on return, before the caller locks the mutex it
  // gets, so a long installation does not keep others from finding theirs.
  static std::mutex guard;
  static std::map<fsys::path, std::unique_ptr<std::mutex>> locks;
  std::lock_guard g(guard);
  auto& slot = locks[dir];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace

std::expected<fsys::path, std::string> ensure_java_runtime_serialized(const Folders& folders,
                                                                      const RuntimeSource& source,
                                                                      std::string_view component, std::uint8_t major) {
  auto dir = java_runtime_dir(folders, component, major);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Shared: installations of other runtimes never hold this one up; only a reinstall of them all does.
  std::shared_lock folder(java_install_lock());
  // A first look without the runtime's own lock lets launches of a ready Java pass without
  // queueing. An error here is dropped, since ensure_java_runtime repeats the lookup and reports
  // it.
  auto ready = find_ready_java_runtime(folders, component, major);
  if (ready && *ready) {
    source.log.say(text::fill("[Java] Найден готовый Java {}: {}", std::to_string(major), path_text(**ready)));
    return **ready;
  }
  // The lock of this runtime alone; the installation looks for a ready runtime again, which a
  // launch that held the lock before may have just installed.
  std::lock_guard one(runtime_lock(*dir));
  return ensure_java_runtime(folders, source, component, major, false);
}

}  // namespace tarnwick::java
