#pragma once
// The SHA-1s of library and natives jars already on disk, remembered between installs so that a
// re-run does not hash every present file again. A file is known by its path, size and
// modification time: any change of size or time makes it unknown, and it is hashed afresh. The
// cache lives in one file of the launcher's cache folder, written whole through a temporary file;
// a missing or damaged cache file reads as empty.
//
//   auto hashes = FileHashCache::open(folders);            // one per install
//   auto sha = hashes->sha1_of(path, {.trust_cache = true});
//   hashes->save();
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/folders.hpp"
#include "core/json.hpp"

namespace tarnwick::install {

inline constexpr std::string_view kHashCacheFileName = "file-hashes.json";

struct KnownFileHash {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string sha1;
};
TW_RECORD(KnownFileHash, size, mtime_ns, sha1)

struct FileHashCacheFile {
  std::map<std::string, KnownFileHash> files;
};
TW_RECORD(FileHashCacheFile, files)

class FileHashCache {
 public:
  // The cache of `folders` (the launcher cache folder's "file-hashes.json"); an empty one that saves
  // nowhere when the folder is unknown.
  static std::shared_ptr<FileHashCache> open(const Folders& folders);
  static std::shared_ptr<FileHashCache> at(std::filesystem::path file);

  struct Ask {
    bool trust_cache = true;  // false: always hash, and remember what was found
  };
  // The file's SHA-1 (40 lower-case digits), from the cache when its size and time still match.
  std::expected<std::string, std::string> sha1_of(const std::filesystem::path& path, Ask ask);
  // The remembered SHA-1 when the file's size and time still match; nothing is hashed here.
  std::optional<std::string> known_sha1(const std::filesystem::path& path);
  // Remembers the SHA-1 of a file just written (its size and time are read now).
  void remember(const std::filesystem::path& path, std::string sha1);
  void forget(const std::filesystem::path& path);

  // Writes the cache file when anything changed; a failure costs only speed and is returned as text.
  std::expected<void, std::string> save();

 private:
  explicit FileHashCache(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file_;
  std::mutex mutex_;
  FileHashCacheFile known_;
  bool changed_ = false;
};

}  // namespace tarnwick::install
