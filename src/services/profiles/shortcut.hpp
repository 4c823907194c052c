#pragma once
// Desktop shortcuts that start a profile: a Desktop Entry file (".desktop") in the user's desktop
// folder that runs this executable with "--launch-profile <id>".
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::profiles {

// Where shortcuts go and what they start.
struct ShortcutHost {
  virtual ~ShortcutHost() = default;
  // The desktop folder: what `xdg-user-dir DESKTOP` names, else ~/Desktop; nothing when unknown.
  virtual std::optional<std::filesystem::path> desktop_dir() const = 0;
  // The running executable; the error is the system's text.
  virtual std::expected<std::filesystem::path, std::string> executable() const = 0;
};
const ShortcutHost& system_shortcut_host();

// The characters " * / : < > ? \ | and every control character become "_".
std::string sanitize_shortcut_name(std::string_view name);

// One argument of an Exec line, quoted as the Desktop Entry rules ask when it holds a reserved
// character, with "%" doubled.
std::string desktop_exec_argument(std::string_view arg);

// The Desktop Entry text of a shortcut.
std::string desktop_entry_text(std::string_view display_name, const std::filesystem::path& executable,
                               std::string_view profile_id, const std::optional<std::string>& icon);

// Writes "<name> - Tarnwick.desktop" (or "... (2)" to "(99)" while taken) on the desktop, marked
// executable, and answers its path.
std::expected<std::string, std::string> create_profile_desktop_shortcut(const Folders& folders,
                                                                        std::string_view profile_id,
                                                                        const ShortcutHost& host);

}  // namespace tarnwick::profiles
