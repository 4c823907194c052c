#pragma once
// Files the launcher keeps its state in: written atomically with the previous version kept as
// "<name>.bak", and read with that copy as the fallback. The writer and the reader are one type, so
// a file cannot be given the writer's rename rotation without the reader that knows about it:
// between the writer's two renames only the ".bak" copy holds the file.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/fs.hpp"
#include "core/json.hpp"

namespace tarnwick::fs {

class AtomicFile {
 public:
  // `mode` is the permission set of the file when it is created (see write_file_atomic).
  explicit AtomicFile(std::filesystem::path path, unsigned mode = 0666) : path_(std::move(path)), mode_(mode) {}

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path backup() const;

  // The main file or its ".bak" copy is there (a link counts, even one to nothing).
  bool exists() const;

  // The text of the main file, or of the ".bak" copy when the main file is missing, not UTF-8 or
  // blank. Nothing when neither holds a text (both missing or blank). An error ("<file>: <reason>")
  // when a file that is there cannot be read, or when the main file is not UTF-8 and the copy does
  // not serve: its content is unknown, so no caller may take it for "nothing" and write defaults
  // over it.
  std::expected<std::optional<std::string>, std::string> read_text() const;

  // The record of the main file, or of the ".bak" copy when the main file does not serve (missing,
  // blank, not UTF-8, or not the record: a torn or corrupt main file must not turn into defaults,
  // since the next write would rotate it over the good copy). Nothing when neither file reads as the
  // record (the next write keeps the main file as the ".bak" copy); an error when a file that is
  // there cannot be read.
  template <class T>
  std::expected<std::optional<T>, std::string> read() const;

  // Writes `bytes` atomically, keeping the previous version as ".bak". Refuses, changing nothing, while
  // the main file is there but cannot be read.
  std::expected<void, std::string> write_text(std::string bytes) const;

  // Writes the record's pretty form (see write_text).
  template <class T>
  std::expected<void, std::string> write(const T& record) const {
    return write_text(json::to_pretty(record));
  }

  // Removes the file: the ".bak" copy first, so that a removal cut short leaves the main file as it
  // was rather than bringing back the older copy. The error is the system's text.
  std::expected<void, std::string> remove() const;

 private:
  // One file's text: none when it is missing, blank or not UTF-8 (`not_text`); the read error.
  struct Found {
    std::optional<std::string> text;
    bool not_text = false;
  };
  static std::expected<Found, std::string> read_one(const std::filesystem::path& file);

  std::filesystem::path path_;
  unsigned mode_;
};

template <class T>
std::expected<std::optional<T>, std::string> AtomicFile::read() const {
  auto main = read_one(path_);
  if (!main) return std::unexpected(std::move(main.error()));
  if (main->text) {
    if (auto rec = json::from_text<T>(*main->text)) return std::optional<T>(std::move(*rec));
  }
  auto bak = read_one(backup());
  if (!bak) return std::unexpected(std::move(bak.error()));
  if (bak->text) {
    if (auto rec = json::from_text<T>(*bak->text)) return std::optional<T>(std::move(*rec));
  }
  return std::optional<T>{};
}

// The record at `path` with its ".bak" fallback; nothing when neither file reads (an unreadable file
// included).
template <class T>
std::optional<T> read_record_with_backup(const std::filesystem::path& path) {
  auto rec = AtomicFile(path).read<T>();
  if (!rec) return std::nullopt;
  return std::move(*rec);
}

// Writes the record's pretty form through AtomicFile.
template <class T>
std::expected<void, std::string> write_record_atomic(const std::filesystem::path& path, const T& record) {
  return AtomicFile(path).write(record);
}

}  // namespace tarnwick::fs
