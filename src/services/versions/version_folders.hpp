#pragma once
// Reading the game folder and its versions/ folder: listings with their error texts, and the names
// that belong to loader installations.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"

namespace tarnwick::versions {

// The game folder and its versions/ folder for the current settings; nothing is created.
struct GameFolders {
  std::filesystem::path game;
  std::filesystem::path versions;
};
std::expected<GameFolders, std::string> game_folders(const Folders& folders);

// The entries of `dir` in the order the file system yields them. A folder that cannot be opened
// fails with `open_error` filled with the system error; an entry that cannot be read with
// "Ошибка чтения: {}".
std::expected<std::vector<std::filesystem::directory_entry>, std::string> list_folder(const std::filesystem::path& dir,
                                                                                      std::string_view open_error);
// The versions/ folder: "Ошибка чтения versions: {}" when it cannot be opened.
std::expected<std::vector<std::filesystem::directory_entry>, std::string> list_versions_folder(
    const std::filesystem::path& dir);

// The entry is a folder (links followed).
bool is_folder(const std::filesystem::directory_entry& entry);
// The entry's name when it is valid UTF-8; empty otherwise.
std::string unicode_name(const std::filesystem::directory_entry& entry);

// Names of loader installations: "-forge-" or "-neoforge-" inside, or "fabric-loader-" or
// "quilt-loader-" at the start.
bool is_loader_installation_name(std::string_view name);

}  // namespace tarnwick::versions
