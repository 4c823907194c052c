#pragma once
// What is installed in the game folder: version ids, the Fabric and Quilt loader profiles of a game
// version, and what of one catalogue item (a loader and an item id) is present. Only reads.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/loaders/fabric_profile.hpp"

namespace tarnwick::versions {

inline constexpr std::string_view kFabricLoaderPrefix = "fabric-loader-";
inline constexpr std::string_view kQuiltLoaderPrefix = "quilt-loader-";
// Fabric profiles whose main class begins so are of the old loader and are not started.
inline constexpr std::string_view kLegacyFabricMainClass = "net.fabricmc.loader.launch.";

enum class ProfileLoader { fabric, quilt };

// The game version of an item and, for Forge and NeoForge, its version folder id.
struct InstallItem {
  std::string game;
  std::optional<std::string> folder;
  std::string loader_version;  // the Forge or NeoForge version; empty for other loaders
};
// "forge" and "neoforge" items are split ("Некорректный id Forge: {}", "Некорректный id NeoForge:
// {}"); every other loader's item id is the game version.
std::expected<InstallItem, std::string> resolve_install_item(std::string_view loader, std::string_view item_id);

struct LoaderProfileEntry {
  std::string folder;
  std::string loader_version;
};
// The loader profiles of `game` in `versions` (a missing folder gives none), highest loader version
// first by version order, listing order among equals. An unreadable profile.json is passed over
// with a "[Versions]" line on standard error.
std::expected<std::vector<LoaderProfileEntry>, std::string> scan_loader_profiles(const std::filesystem::path& versions,
                                                                                 std::string_view game,
                                                                                 ProfileLoader loader);

struct VersionInstallDetails {
  std::string gameVersion;
  bool hasGameFiles = false;
  bool hasLoader = false;
  std::vector<std::string> loaderVersions;
  std::vector<std::string> profileIds;
  std::optional<std::string> loaderVersionId;
};
TW_RECORD(VersionInstallDetails, gameVersion, hasGameFiles, hasLoader, loaderVersions, profileIds, loaderVersionId)

// The commands' bodies.
std::expected<std::vector<std::string>, std::string> list_installed_versions(const Folders& folders);
std::expected<std::optional<std::string>, std::string> get_installed_fabric_profile_id(
    const Folders& folders, std::string_view game_version, std::optional<std::string_view> loader_version);
std::expected<std::optional<std::string>, std::string> get_installed_quilt_profile_id(
    const Folders& folders, std::string_view game_version, std::optional<std::string_view> loader_version);
std::expected<std::vector<std::string>, std::string> list_installed_fabric_game_versions(const Folders& folders);
std::expected<std::vector<std::string>, std::string> list_installed_quilt_game_versions(const Folders& folders);
// An item id whose game version or version folder is no plain name fails with "Некорректный id
// версии: {}" before any path is looked at.
std::expected<VersionInstallDetails, std::string> get_version_install_details(const Folders& folders,
                                                                              std::string_view loader,
                                                                              std::string_view item_id);
std::expected<std::string, std::string> get_game_root_dir(const Folders& folders);

inline constexpr std::string_view bad_version_id_error = "Некорректный id версии: {}";

}  // namespace tarnwick::versions
