#pragma once
// Moving game data between folders: the merge of older layouts into the game folder, and the move of
// a changed game folder. Nothing that exists at a destination is ever overwritten.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/folders.hpp"

namespace tarnwick::settings {

// Merges the data folder's old `instances`, `runtimes` and `forge_installers` into the game folder,
// and, with a custom game folder, whatever sits in the default one.
std::expected<void, std::string> migrate_game_data(const Folders& folders);

// Moves the known content of the old game folder to the new one (when they differ), then migrates.
std::expected<void, std::string> move_game_dir(const Folders& folders, std::optional<std::string_view> old_custom,
                                               std::optional<std::string_view> new_custom);

// Refuses a new game folder that lies inside the old one (also through a link), before anything is
// stored: the move could never finish, and the builds would vanish from view.
std::expected<void, std::string> check_game_dir_move(const Folders& folders, std::optional<std::string_view> old_custom,
                                                     std::optional<std::string_view> new_custom);

// The known sub-folders and the loose top-level files of `source`, merged into `target`. A target
// inside the source (also through a link) is refused.
std::expected<void, std::string> move_game_dir_contents(const std::filesystem::path& source,
                                                        const std::filesystem::path& target);

// Moves every entry of `source` that `target` lacks; folders on both sides are merged recursively.
std::expected<void, std::string> merge_move_dir(const std::filesystem::path& source,
                                                const std::filesystem::path& target);

// Renames `source` to `target`, copying when the rename fails (the source then stays).
std::expected<void, std::string> move_path(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies a folder tree, replacing files of the same name. A target inside the source and folder
// links that lead back into a folder being copied are refused.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target);

// True when the folder can be listed and has at least one entry.
bool dir_has_entries(const std::filesystem::path& folder);

// Test seam: the rename that move_path tries first (a rename that never replaces an existing entry
// by default). An empty function restores the default.
using RenameFunction = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
void set_move_rename_for_testing(RenameFunction rename);

}  // namespace tarnwick::settings
