#pragma once
// Reading the launcher's small JSON files: text rules and the fallback to the ".bak" copy.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarnwick::settings {

// The whole file as UTF-8 text; the error is the system's text, or a note on invalid UTF-8.
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// The file's text when it is readable, valid UTF-8 and not blank.
std::optional<std::string> read_nonblank_text(const std::filesystem::path& path);

// Creates or replaces `path` with `bytes` in place (no temporary file, no backup copy); the error is
// the system's text.
std::expected<void, std::string> write_plain_file(const std::filesystem::path& path, std::string_view bytes);

// "<path>.bak"
std::filesystem::path backup_path_of(const std::filesystem::path& path);

// Reads a record from `path`, falling back to "<path>.bak" when the main file is missing, blank,
// unreadable or does not parse. A corrupt main file thus never hides a good backup copy (which the
// next atomic write would otherwise rotate away).
template <class T>
std::optional<T> read_record_with_backup(const std::filesystem::path& path) {
  if (auto text = read_nonblank_text(path))
    if (auto rec = json::from_text<T>(*text)) return std::move(*rec);
  if (auto text = read_nonblank_text(backup_path_of(path)))
    if (auto rec = json::from_text<T>(*text)) return std::move(*rec);
  return std::nullopt;
}

}  // namespace tarnwick::settings
