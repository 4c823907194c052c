#pragma once
// Fabric and Quilt installs: the loader profile from the loader's metadata service, the base game
// completed (client jar, libraries, natives, assets, its description kept verbatim), the loader's
// libraries from their maven repositories, and versions/<id>/profile.json written last, atomically.
// Steps report as "[Fabric]" or "[Quilt]" console lines, bytes as "download-progress" under the
// profile id. Library and natives jars go through the install's task group, 12 at a time.
//
// An install clears the process-wide cancel flag and holds a cancel token of its own; a cancel at
// any point before profile.json is written leaves no new installation and keeps the earlier ones.
// The older Fabric installations of the game version are removed only once the new one is in place.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/install/context.hpp"

namespace tarnwick::loaders {

struct LoaderOrigins {
  std::string fabric_meta;
  std::string fabric_maven;  // the repository root, no trailing slash
  std::string quilt_meta;
  std::string quilt_maven;   // already the release repository
};
LoaderOrigins default_loader_origins();

// The commands' bodies; the answer is the installed profile's id.
std::expected<std::string, std::string> install_fabric(const install::InstallContext& ctx, const LoaderOrigins& origins,
                                                       std::string_view game_version, std::string_view loader_version);
// A loader version that is absent or blank picks the list's greatest build (the earlier on a tie);
// any other text is used as given, spaces included.
std::expected<std::string, std::string> install_quilt(const install::InstallContext& ctx, const LoaderOrigins& origins,
                                                      std::string_view game_version,
                                                      std::optional<std::string_view> loader_version);

// versions/<base>/<base>.json from the service's text, only when it is not there yet.
std::expected<void, std::string> write_base_version_json(const std::filesystem::path& versions_dir,
                                                         std::string_view base_id, std::string_view text);

}  // namespace tarnwick::loaders
