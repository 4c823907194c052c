#pragma once
// Instance layout normalisation: the game's content folders at a profile's root, with the data that
// older layouts and other launchers keep in nested game folders lifted up into it.
#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::profiles {

inline constexpr std::array<std::string_view, 7> content_folders = {
    "mods", "resourcepacks", "shaderpacks", "saves", "config", "datapacks", "server-resource-packs"};
inline constexpr std::array<std::string_view, 3> loose_files = {"options.txt", "optionsshaders.txt", "servers.dat"};

// Makes the seven content folders in `instance_dir` and lifts, in this order, <hint>,
// versions/<hint>, .minecraft/<hint>, .minecraft/versions/<hint>, minecraft/<hint>,
// minecraft/versions/<hint>, .minecraft and minecraft into it: their content folders are merged and
// their loose files copied, never replacing what is already there (the first copy of a path wins).
// A blank hint, or one that is not a single folder name, lifts only the two root game folders.
// With `copy` nothing is moved or deleted. With `move` (for a folder that is the launcher's own
// fresh copy, as an import makes) each lifted plain file is moved instead: renamed within one file
// system, copied and then removed across two; links are still copied, and what is not lifted stays.
enum class LayoutTransfer { copy, move };
std::expected<void, std::string> normalize_instance_layout(const std::filesystem::path& instance_dir,
                                                           std::string_view hint,
                                                           LayoutTransfer transfer = LayoutTransfer::copy);

// Merges the tree under `source` into `target`: folders are created as needed and a file is copied
// only where nothing of its name exists yet. Folder links are followed, except one that leads back
// into a folder being copied or into the target being filled. A missing source is no error.
std::expected<void, std::string> copy_dir_merge(const std::filesystem::path& source,
                                                const std::filesystem::path& target);

}  // namespace tarnwick::profiles
