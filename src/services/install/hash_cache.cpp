/*
 * Remembers file digests between runs, keyed by path and valid only while size and modification
 * time match. The cache is loaded once when opened, answers and collects entries in memory under a
 * mutex, and reaches the disk only through save(). File reading and hashing happen outside the
 * lock, so threads sharing one cache can hash different files at the same time.
 */
#include "services/install/hash_cache.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "services/install/context.hpp"
#include "services/settings/cache.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

namespace {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// Gives nothing for a path that cannot be read by stat or is not a regular file; a link is
// followed to its target.
std::optional<FileStamp> stamp_of(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds are joined into one number: 5 s and 7 ns become 5000000007.
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::shared_ptr<FileHashCache> FileHashCache::open(const Folders& folders) {
  auto dir = settings::launcher_cache_dir(folders);
  return at(dir ? *dir / std::string(kHashCacheFileName) : stdfs::path());
}

std::shared_ptr<FileHashCache> FileHashCache::at(stdfs::path file) {
  // The constructor is private, so make_shared could not reach it.
  std::shared_ptr<FileHashCache> cache(new FileHashCache(std::move(file)));
  if (cache->file_.empty()) return cache;
  if (auto text = fs::read_whole_file(cache->file_)) {
    // A cache that does not read is no cache: every file is hashed again and the file rewritten.
    if (auto known = json::from_text<FileHashCacheFile>(*text)) cache->known_ = std::move(*known);
  }
  return cache;
}

std::optional<std::string> FileHashCache::known_sha1(const stdfs::path& path) {
  const auto now = stamp_of(path);
  if (!now) return std::nullopt;
  // Taken after the stat call, so no file system access happens under the lock.
  std::lock_guard lock(mutex_);
  auto it = known_.files.find(path.native());
  if (it == known_.files.end() || it->second.size != now->size || it->second.mtime_ns != now->mtime_ns)
    return std::nullopt;
  return it->second.sha1;
}

std::expected<std::string, std::string> FileHashCache::sha1_of(const stdfs::path& path, Ask ask) {
  // known_sha1 takes the mutex itself, which is not recursive, so this call must stay ahead of the
  // lock further down.
  if (ask.trust_cache)
    if (auto known = known_sha1(path)) return *known;
  const auto before = stamp_of(path);
  const std::string key = path.native();
  auto sha = hashing::compute_file_sha1(path);
  if (!sha) {
    forget(path);
    return sha;
  }
  // A file that changed while it was read is not remembered.
  const auto after = stamp_of(path);
  std::lock_guard lock(mutex_);
  // Equal stamps before and after tie the digest to one state of the file. Otherwise an older
  // entry for the path is dropped, while the caller still gets the digest just computed.
  if (before && after && before->size == after->size && before->mtime_ns == after->mtime_ns) {
    known_.files[key] = KnownFileHash{after->size, after->mtime_ns, *sha};
    changed_ = true;
  } else if (known_.files.erase(key) != 0) {
    changed_ = true;
  }
  return sha;
}

void FileHashCache::remember(const stdfs::path& path, std::string sha1) {
  const auto now = stamp_of(path);
  std::lock_guard lock(mutex_);
  if (!now) {
    // Or-ing keeps a change noted earlier even when there was nothing to erase.
    changed_ |= known_.files.erase(path.native()) != 0;
    return;
  }
  known_.files[path.native()] = KnownFileHash{now->size, now->mtime_ns, std::move(sha1)};
  changed_ = true;
}

void FileHashCache::forget(const stdfs::path& path) {
  std::lock_guard lock(mutex_);
  changed_ |= known_.files.erase(path.native()) != 0;
}

std::expected<void, std::string> FileHashCache::save() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (!changed_ || file_.empty()) return {};
    // Turned into text under the lock and written after it is released, so a slow disk does not
    // hold up other threads.
    text = json::to_compact(known_);
    changed_ = false;
  }
  std::error_code ec;
  stdfs::create_directories(file_.parent_path(), ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку кэша: ", ec.message()));
  return replace_file_text(file_, text);
}

}  // namespace tarnwick::install
