#pragma once
// The per-user folders the launcher keeps its files in.
//
// On Windows these are the known folders named below; here they are the XDG base folders. Both
// functions read the environment on every call, so a test (or a second user) can point them
// elsewhere; nothing is created.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnwick::platform {

// The Windows known folders that these stand in for.
inline constexpr std::string_view windows_roaming_app_data_folder = "FOLDERID_RoamingAppData";
inline constexpr std::string_view windows_local_app_data_folder = "FOLDERID_LocalAppData";

// The roaming application-data folder: $XDG_DATA_HOME, else $HOME/.local/share. Nothing when neither
// gives an absolute path.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The local application-data folder: $XDG_CACHE_HOME, else $HOME/.cache. Nothing when neither gives
// an absolute path.
std::optional<std::filesystem::path> local_app_data_dir();

// The per-user configuration folder: $XDG_CONFIG_HOME, else $HOME/.config. Nothing when neither gives
// an absolute path.
std::optional<std::filesystem::path> config_dir();

}  // namespace tarnwick::platform
