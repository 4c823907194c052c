#pragma once
// The per-user folders the launcher keeps its files in.
//
// On Windows these are the known folders named below; here they are the XDG base folders. They are
// read from the environment once, at start-up, by `known_folders`; the services get the result as a
// value and never look here themselves. Nothing is created.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/folders.hpp"

namespace tarnwick::platform {

// The Windows known folders that these stand in for.
inline constexpr std::string_view windows_roaming_app_data_folder = "FOLDERID_RoamingAppData";
inline constexpr std::string_view windows_local_app_data_folder = "FOLDERID_LocalAppData";

// The start-up builder: the roaming application-data folder joined with "Tarnwick", the local
// application-data folder and the configuration folder, each empty when unknown.
Folders known_folders();

// The roaming application-data folder: $XDG_DATA_HOME, else $HOME/.local/share. Nothing when neither
// gives an absolute path.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The local application-data folder: $XDG_CACHE_HOME, else $HOME/.cache. Nothing when neither gives
// an absolute path.
std::optional<std::filesystem::path> local_app_data_dir();

// The per-user configuration folder: $XDG_CONFIG_HOME, else $HOME/.config. Nothing when neither gives
// an absolute path.
std::optional<std::filesystem::path> config_dir();

// The user's home folder (the Windows profile folder): $HOME when it is an absolute path.
std::optional<std::filesystem::path> home_dir();

// The user's Desktop and Downloads folders (FOLDERID_Desktop, FOLDERID_Downloads on Windows): what
// `xdg-user-dir DESKTOP` / `xdg-user-dir DOWNLOAD` names, else ~/Desktop / ~/Downloads; nothing when
// neither is known. Read on every call (the user may move them).
std::optional<std::filesystem::path> desktop_dir();
std::optional<std::filesystem::path> downloads_dir();

// Both of them as one value, for services that write where the user will look; tests build it.
struct UserFolders {
  std::optional<std::filesystem::path> downloads;
  std::optional<std::filesystem::path> desktop;
};
UserFolders user_folders();

// The per-user runtime and temporary folders, where local sockets of other programs live:
// $XDG_RUNTIME_DIR, $TMPDIR, $TMP and $TEMP as they are set (not empty), then /tmp. Read on every call.
std::vector<std::filesystem::path> runtime_folders();

}  // namespace tarnwick::platform
