#pragma once
// The instances another launcher keeps, as the import screen lists them: name, loader, game
// version, icon, the size and number of the mods and the time the folder last changed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "services/external_import/launchers.hpp"

namespace tarnwick::external_import {

struct ExternalInstance {
  std::string id;
  ExternalLauncherType launcher_type = ExternalLauncherType::unknown;
  std::string path;
  std::string display_name;
  std::optional<std::string> loader;
  std::optional<std::string> game_version;
  std::optional<std::string> icon_path;
  std::optional<std::string> icon_data_uri;
  std::optional<std::uint64_t> approx_size_bytes;
  std::optional<std::uint32_t> mods_count;
  std::optional<std::uint64_t> last_modified;
};
TW_RECORD(ExternalInstance, id, launcher_type, path, display_name, loader, game_version, icon_path, icon_data_uri,
          approx_size_bytes, mods_count, last_modified)

struct ModsStats {
  std::uint64_t size_bytes = 0;
  std::uint32_t count = 0;

  bool operator==(const ModsStats&) const = default;
};

// The instances of the launcher found from the type and the folder the player gave.
std::expected<std::vector<ExternalInstance>, std::string> list_importable_instances(
    const LauncherHomes& homes, ExternalLauncherType launcher_type, std::optional<std::string_view> base_path);

// The instances of a CurseForge, ATLauncher or GDLauncher instances folder.
std::expected<std::vector<ExternalInstance>, std::string> scan_external_instances(ExternalLauncherType type,
                                                                                  const std::filesystem::path& instances);

// The instances of a MultiMC or PrismLauncher instances folder; the launcher root holds "icons".
std::expected<std::vector<ExternalInstance>, std::string> scan_multimc_instances(
    ExternalLauncherType type, const std::filesystem::path& launcher_root, const std::filesystem::path& instances);

// The total size and number of the files in the instance's mods folders ("mods", ".minecraft/mods",
// "minecraft/mods"); none when it has none of them. Folder links are followed, but never back into
// a folder being walked.
std::optional<ModsStats> external_game_dir_stats(const std::filesystem::path& folder);

// The image as a data URI with the type its extension names; none for an empty file or one larger
// than the icon limit, the system's error text when it cannot be read.
std::expected<std::optional<std::string>, std::string> icon_data_uri_from_file(const std::filesystem::path& file);

}  // namespace tarnwick::external_import
