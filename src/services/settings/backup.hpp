#pragma once
// The settings backup file: export and import of the launcher and Java settings.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::settings {

// Milliseconds since the Unix epoch; 0 for a time before it.
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);

// Writes the current settings, Java settings and the front end's sidebar order to `path` (parent
// folders created) and answers `path` unchanged.
std::expected<std::string, std::string> export_launcher_settings_backup(
    const Folders& folders, std::string_view path, std::optional<std::vector<std::string>> sidebar_order,
    std::chrono::system_clock::time_point now);

// Reads a backup (or a bare settings file, which keeps the current Java settings), repairs blank
// texts and a theme that is not installed, stores both files and re-applies tray and autostart.
// The game folder is kept unless the file names an absolute path of a folder that exists here
// (anything else is dropped with a line on standard error); nothing is moved.
std::expected<LauncherSettingsBackupV1, std::string> import_launcher_settings_backup(
    const Folders& folders, std::string_view path, std::chrono::system_clock::time_point now);

}  // namespace tarnwick::settings
