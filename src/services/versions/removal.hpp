#pragma once
// Removal of installations from the game folder: a game version's own files, an item's loader
// installation, or both. Shared libraries and assets are never touched, nor are profiles.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/json.hpp"

namespace tarnwick::versions {

// What `delete_minecraft_installation` removes: "game", "loader" or "all" (the loader first).
enum class VersionDeleteScope { game, loader, all };

// Removes the folder tree when the path exists: "Не удалось удалить {}: {}" on failure. A link is
// removed itself, never followed.
std::expected<void, std::string> remove_dir_tree_if_exists(const std::filesystem::path& path);

// Removes by loader ("vanilla", "fabric", "quilt", "forge", "neoforge") and scope; paths removed
// before a failure stay removed, and repeating the call finishes the work.
std::expected<void, std::string> delete_minecraft_installation(const Folders& folders, std::string_view loader,
                                                               std::string_view item_id, VersionDeleteScope scope);

// Removes the Fabric loader profiles of `game_version` (folders named "fabric-loader-...-<game>", and
// folders whose profile.json is a Fabric profile of that game), before a new one is installed.
// Quilt profiles, the game's own folder and the folder named `keep` (the installation just made) stay.
std::expected<void, std::string> remove_fabric_profiles_for_game(const Folders& folders, std::string_view game_version,
                                                                 std::string_view keep = {});

}  // namespace tarnwick::versions

namespace tarnwick::json {

// The scope is written and read as its lower-case name; any other text is refused.
template <>
struct Codec<versions::VersionDeleteScope> {
  static Status read(const Document& doc, const Node& n, versions::VersionDeleteScope& out);
  static void write(Writer& w, versions::VersionDeleteScope v);
};

}  // namespace tarnwick::json
