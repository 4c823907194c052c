#pragma once
// File-system helpers of the import: path tests that follow links, names and paths as text, and
// bounded reads, so that a hostile or broken file of another launcher is never read whole.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tarnwick::external_import {

// Metadata files larger than this count as unreadable.
inline constexpr std::uintmax_t max_metadata_bytes = 64ull * 1024 * 1024;
// Icons larger than this get no data URI.
inline constexpr std::uintmax_t max_icon_bytes = 1024ull * 1024;

// Path tests after following links; a path that cannot be examined is neither.
bool is_folder(const std::filesystem::path& p);
bool is_plain_file(const std::filesystem::path& p);

// The path without trailing separators ("/a/b/" is "/a/b"; "/" stays "/").
std::filesystem::path without_trailing_separator(const std::filesystem::path& p);

// The path's parent folder; none for the file system root and for a single relative name.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& p);

// The name of a folder: its last component as text; empty for the file system root and for a name
// that is not valid UTF-8.
std::string folder_name(const std::filesystem::path& p);

// A path as text: its UTF-8 form, or none when it is not valid UTF-8.
std::optional<std::string> path_text(const std::filesystem::path& p);

// The whole of a regular file, when it is no larger than `limit` bytes: file_too_large beyond it,
// invalid_argument for anything but a regular file (a pipe is never waited on), else the system's
// error.
std::expected<std::string, std::error_code> read_bytes_limited(const std::filesystem::path& p, std::uintmax_t limit);

// A metadata file as text: none when it cannot be read, is larger than `max_metadata_bytes` or is not
// valid UTF-8.
std::optional<std::string> read_metadata_text(const std::filesystem::path& p);

}  // namespace tarnwick::external_import
