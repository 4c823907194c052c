#pragma once
// Plain file reads and writes of the settings service (the record files go through core/record_file).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::settings {

// Creates or replaces `path` with `bytes` in place (no temporary file, no backup copy); the error is
// the system's text.
std::expected<void, std::string> write_plain_file(const std::filesystem::path& path, std::string_view bytes);

// "<path>.bak"
std::filesystem::path backup_path_of(const std::filesystem::path& path);

}  // namespace tarnwick::settings
