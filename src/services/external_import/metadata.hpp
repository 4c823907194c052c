#pragma once
// Other launchers' instance metadata: MultiMC and PrismLauncher's "instance.cfg" and
// "mmc-pack.json", CurseForge's "minecraftinstance.json", ATLauncher's "instance.json" (and its
// ".bak") and GDLauncher's "config.json", read into one record. The readers never fail: a file that
// is missing, too large, not UTF-8 or not JSON gives absent values.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/external_import/launchers.hpp"

namespace tarnwick::external_import {

struct ExternalInstanceMeta {
  std::optional<std::string> name;
  std::optional<std::string> loader;  // "vanilla", "forge", "neoforge", "fabric" or "quilt"
  std::optional<std::string> game_version;
  std::optional<std::string> loader_version;

  bool operator==(const ExternalInstanceMeta&) const = default;
};

// The reader of the launcher's own files; for auto and unknown the CurseForge, ATLauncher,
// GDLauncher and MultiMC readings in turn, until one gives a name or a game version. A name still
// missing comes from "instance.cfg".
ExternalInstanceMeta parse_external_instance_meta(ExternalLauncherType type, const std::filesystem::path& folder);

std::optional<std::string> read_instance_cfg(const std::filesystem::path& folder);
ExternalInstanceMeta read_mmc_pack_components(const std::filesystem::path& folder);
ExternalInstanceMeta read_curseforge_instance_json(const std::filesystem::path& folder);
ExternalInstanceMeta read_atlauncher_instance_json(const std::filesystem::path& folder);
ExternalInstanceMeta read_gdlauncher_config_json(const std::filesystem::path& folder);

// The CurseForge app's picture of an instance: the file name of "profileImagePath" in its
// "minecraftinstance.json" (a path of the machine that wrote it, "/" or "\\" separated); none when
// absent or when the name is no plain file name.
std::optional<std::string> curseforge_profile_image_name(const std::filesystem::path& folder);

// The launcher's loader for one of the many spellings other launchers use; none when it names none.
std::optional<std::string> normalize_loader_name(std::string_view name);

// The value of the first "key=value" line of an "instance.cfg" text whose trimmed key equals `key`
// ignoring ASCII case and whose trimmed value is not empty. A line without "=" ends the search.
std::optional<std::string> instance_cfg_value(std::string_view cfg, std::string_view key);

}  // namespace tarnwick::external_import
