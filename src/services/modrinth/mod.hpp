#pragma once
// The Modrinth install commands: a version's required dependencies, and the download of a version
// with them into a profile (or the game folder), leaving out the files already there.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/modrinth/client.hpp"
#include "services/modrinth/dependencies.hpp"
#include "services/modrinth/installed.hpp"

namespace tarnwick::modrinth {

std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_required_dependencies(
    const ContentContext& ctx, std::string_view version_id, std::string_view game_version, std::string_view loader);

// The projects of the folder's files that Modrinth knows (by SHA-1, as the update check asks), each
// with its first file in the hashes' order.
std::expected<InstalledProjects, std::string> installed_modrinth_projects(const ContentContext& ctx,
                                                                          const InstalledHashes& installed);

// Marks the records whose file is present under its name or its ".disabled" form: always when the
// record has no SHA-1, else when the SHA-1s are equal ignoring case.
void mark_present_downloads(std::vector<ModrinthResolvedDownload>& list, const InstalledHashes& installed);

// Every name of the resolved list is checked before the first download; the first failed download
// ends the command and the files before it stay.
std::expected<std::vector<ModrinthResolvedDownload>, std::string> download_modrinth_with_dependencies(
    const ContentContext& ctx, std::string_view category, std::string_view version_id, std::string_view game_version,
    std::string_view loader, std::optional<std::string_view> profile_id);

}  // namespace tarnwick::modrinth
