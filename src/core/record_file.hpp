#pragma once
// Record files the launcher owns: written atomically in the pretty form, read with the ".bak" copy
// as the fallback.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/fs.hpp"
#include "core/json.hpp"

namespace tarnwick::fs {

// Reads the record at `path`. The ".bak" copy is used when the main file is missing, unreadable,
// blank or does not read as the record: a corrupt main file must not turn into defaults, since the
// next write would then rotate it over the good copy. Gives nothing when neither file reads.
template <class T>
std::optional<T> read_record_with_backup(const std::filesystem::path& path) {
  if (auto text = read_usable_text(path)) {
    if (auto rec = json::from_text<T>(*text)) return std::move(*rec);
  }
  std::filesystem::path backup = path;
  backup += ".bak";
  if (auto text = read_usable_text(backup)) {
    if (auto rec = json::from_text<T>(*text)) return std::move(*rec);
  }
  return std::nullopt;
}

// Writes the record's pretty form atomically (see write_file_atomic).
template <class T>
std::expected<void, std::string> write_record_atomic(const std::filesystem::path& path, const T& record) {
  return write_file_atomic(path, json::to_pretty(record));
}

}  // namespace tarnwick::fs
