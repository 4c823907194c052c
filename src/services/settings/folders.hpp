#pragma once
// Where the launcher's folders are: the launcher data folder, the game folder and the profile
// folders inside it. These helpers only compute paths from the folders found at start-up; none
// creates anything.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::settings {

using tarnwick::product_folder_name;

// The sub-folders of the game folder that a game-folder move carries over, in this order.
inline constexpr std::array<std::string_view, 7> known_game_subfolders = {
    "libraries", "versions", "assets", "instances", "screenshots", "runtimes", "forge_installers"};

inline constexpr std::string_view unknown_data_folder_error = "Не удалось получить папку данных";

// The launcher data folder (`folders.data`); "Не удалось получить папку данных" when it is unknown.
std::expected<std::filesystem::path, std::string> launcher_data_dir(const Folders& folders);

// The game folder for a `game_directory` value: the value trimmed of white space when it is not
// blank (a relative value stays relative), else "game" in the launcher data folder.
std::expected<std::filesystem::path, std::string> resolve_game_dir(const Folders& folders,
                                                                   std::optional<std::string_view> custom);

// The same for the current settings (read through get_settings on every call, so a changed game
// folder counts at the next call).
std::expected<std::filesystem::path, std::string> game_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> game_versions_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> game_libraries_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> instances_dir(const Folders& folders);

// True for a single plain folder name: not empty, not "." or "..", no "/", "\", ":" or NUL.
bool is_plain_folder_name(std::string_view name);

// The folder of the profile with `id`: instances/<id> when that is a folder, else the first folder of
// `instances` whose config.json (or its ".bak" copy when config.json is unusable) carries the id,
// else instances/<id>, which then does not exist. An id that is not a plain folder name is never
// joined onto `instances` and fails with "Папка сборки не найдена" unless a config carries it.
std::expected<std::filesystem::path, std::string> resolve_profile_dir(const Folders& folders, std::string_view id);
// The same lookup in a given `instances` folder.
std::expected<std::filesystem::path, std::string> resolve_profile_dir_in(const std::filesystem::path& instances,
                                                                         std::string_view id);

// `base` joined with `relative`, or the error of `base`.
inline std::expected<std::filesystem::path, std::string> joined(std::expected<std::filesystem::path, std::string> base,
                                                                const std::filesystem::path& relative) {
  if (!base) return base;
  return *base / relative;
}

inline constexpr std::string_view profile_not_found_error = "Папка сборки не найдена";

}  // namespace tarnwick::settings
