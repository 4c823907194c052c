#pragma once
// The autostart entry: an XDG autostart desktop file "Tarnwick.desktop" that starts the launcher's
// executable without extra arguments when the user signs in. (On Windows the entry is the "Tarnwick"
// value under the user's Run key.)
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::platform::autostart {

inline constexpr std::string_view entry_name = "Tarnwick";
inline constexpr std::string_view windows_run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view sync_failed_line = "[Tarnwick] autostart sync failed: {}";

// "autostart" in the configuration folder; "/.config/autostart" when that folder is unknown.
std::filesystem::path autostart_dir(const Folders& folders);

// "<dir>/Tarnwick.desktop".
std::filesystem::path entry_path(const std::filesystem::path& dir);

// The desktop file's text for `exe`, the executable quoted and escaped by the desktop-entry rules.
std::string desktop_entry(const std::filesystem::path& exe);

// Whether the entry is in place; an error when that cannot be told.
std::expected<bool, std::string> is_enabled(const std::filesystem::path& dir);
// Writes the entry (replacing one in place; temporary file and rename), creating `dir` when needed.
std::expected<void, std::string> enable(const std::filesystem::path& dir, const std::filesystem::path& exe);
// Removes the entry; a missing one is not an error.
std::expected<void, std::string> disable(const std::filesystem::path& dir);

enum class Step { none, create, remove };

// The sync rule: a known state equal to the wish changes nothing; a known, differing state is fixed;
// an unknown state creates the entry when it is wanted and otherwise leaves it alone.
Step plan(const std::expected<bool, std::string>& present, bool wanted);

// Brings the entry in line with the wish. Returns the step taken, or the error of taking it.
std::expected<Step, std::string> sync(const std::filesystem::path& dir, const std::filesystem::path& exe, bool wanted);

// The start-up and settings-change call: the user's autostart folder and this process's executable;
// a failure is printed as "[Tarnwick] autostart sync failed: {}" and changes nothing else.
void sync_autostart(const Folders& folders, bool autostart_enabled);

}  // namespace tarnwick::platform::autostart
