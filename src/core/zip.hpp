#pragma once
// ZIP archives (jars, modpacks, themes, backups) on libarchive.
//
// Reading goes through the central directory, entry by entry, streaming each entry's content
// and checking its CRC-32 as it is read. Deflate, bzip2, LZMA, XZ and zstd entries are read;
// encrypted entries are reported as unreadable. Entry names come out as UTF-8 (names without the
// UTF-8 flag are taken as code page 437).
//
//   auto reader = zip::Reader::open(path);            // error: "open:" or archive text, see below
//   while (auto entry = reader->next()) {             // expected<optional<Entry>>
//     if (!*entry) break;                             // end of the archive
//     reader->read_data([&](std::string_view chunk) -> std::expected<void, std::string> { ... });
//   }
//
// Writing: zip::Writer::create(path, level) then add_bytes / add_file / add_directory, then finish().
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::zip {

struct Entry {
  std::string name;       // as stored, decoded to UTF-8
  bool is_directory = false;
  bool encrypted = false;
  std::uint64_t size = 0;  // uncompressed size as the archive states it
  std::int64_t mtime = 0;  // seconds since 1970
  std::uint32_t mode = 0;  // unix permission bits when the archive has them
};

// Why opening failed: the file itself, or its contents as an archive.
enum class OpenFailure { file, archive };
struct OpenError {
  OpenFailure kind;
  std::string message;
};

using ChunkSink = std::function<std::expected<void, std::string>(std::string_view)>;

// The most a reader takes into memory from one entry (a pack's index or manifest): far above any
// real one, far below what a few kilobytes of bzip2 unpack to.
inline constexpr std::size_t kMaxEntryInMemory = 64u * 1024 * 1024;

class Reader {
 public:
  static std::expected<Reader, OpenError> open(const std::filesystem::path& path);
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // The next entry in central-directory order, nothing at the end, or the reader's error text.
  std::expected<std::optional<Entry>, std::string> next();
  // Streams the current entry's decompressed content into `sink`. Fails on a CRC mismatch, a
  // decompression error, an encrypted entry, or the sink's own error (returned unchanged).
  std::expected<void, std::string> read_data(const ChunkSink& sink);
  // The current entry's content whole, as read_data reads it. One that states a size over `limit`
  // bytes, or grows past it while read, is refused with "запись слишком велика" before more is held.
  std::expected<std::string, std::string> read_whole(std::size_t limit = kMaxEntryInMemory);

 private:
  struct State;
  explicit Reader(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

struct EntryOptions {
  std::optional<std::chrono::system_clock::time_point> mtime;  // default: now
  std::uint32_t mode = 0644;                                    // for directories: 0755 when 0644
  bool store = false;                                           // store uncompressed
};

class Writer {
 public:
  // Deflate at `level` (0 to 9); the file is created or truncated.
  static std::expected<Writer, std::string> create(const std::filesystem::path& path, int level = 6);
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();

  std::expected<void, std::string> add_bytes(std::string_view name, std::string_view data,
                                             const EntryOptions& options = {});
  // Streams a file from disk into the archive.
  std::expected<void, std::string> add_file(std::string_view name, const std::filesystem::path& source,
                                            const EntryOptions& options = {});
  // `name` gets a trailing "/" when it has none.
  std::expected<void, std::string> add_directory(std::string_view name, const EntryOptions& options = {});
  // Writes the central directory and closes the file.
  std::expected<void, std::string> finish();

 private:
  struct State;
  explicit Writer(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

// The most `read_named_entries` takes from one entry: a jar's metadata files (fabric.mod.json,
// mods.toml, an icon or pack.png) are kilobytes, rarely a few megabytes.
inline constexpr std::size_t kMaxNamedEntry = 16u * 1024 * 1024;

// The entry names of an archive in central-directory order, and the whole content of the entries
// that `wanted` picks by name. Of equal names only the first entry is looked at; an entry that is
// encrypted, fails its CRC, cannot be decompressed or holds more than `limit` bytes (read no further
// than that) is left out of `contents`. Entries that are not picked are never decompressed. An entry
// list that breaks off ends the reading with what was found.
struct NamedEntries {
  std::vector<std::string> names;
  std::map<std::string, std::string, std::less<>> contents;
};
std::expected<NamedEntries, OpenError> read_named_entries(const std::filesystem::path& path,
                                                          const std::function<bool(std::string_view)>& wanted,
                                                          std::size_t limit = kMaxNamedEntry);

// Whether the file reads as a ZIP: it opens as one and its whole entry list can be walked (no entry
// is decompressed). The error names what failed, as Reader::open and Reader::next word it.
std::expected<void, std::string> check_readable(const std::filesystem::path& path);

// Unpacks a jar into `target`: folders, "META-INF/" entries and names that would leave the target
// are skipped; nothing is deleted. A file that already holds an entry's bytes is left untouched;
// any other file of that name is replaced by renaming a complete new file over it, so a process
// that has the old one open or mapped keeps its bytes. Error texts:
// "Не удалось открыть jar: {}", "Ошибка zip: {}", "Ошибка чтения entry: {}",
// "Ошибка создания папки: {}", "Ошибка создания файла: {}", "Ошибка копирования: {}".
std::expected<void, std::string> extract_jar_to_dir(const std::filesystem::path& jar,
                                                    const std::filesystem::path& target);

}  // namespace tarnwick::zip
