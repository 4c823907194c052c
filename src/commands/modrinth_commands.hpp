#pragma once
// Modrinth content: installing a version with its required dependencies, one file by its address,
// the update check and update of a profile's installed files, the check for files that do not fit
// the profile, and the titles and icons of installed files.
#include "commands/row.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "services/modrinth/mod.hpp"
#include "services/modrinth/updates.hpp"

namespace tarnwick::commands {

// The folders, one shared client per call and the Modrinth API base from the address table.
template <>
struct Inject<modrinth::ContentContext> {
  static modrinth::ContentContext get(Env& env, const Call&) { return modrinth::default_content_context(env.folders); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::modrinth_group {

inline constexpr CommandDef commands[] = {
    row<"resolve_modrinth_required_dependencies", Kind::async, &modrinth::resolve_modrinth_required_dependencies,
        "versionId", "gameVersion", "loader">(),
    row<"download_modrinth_file", Kind::async, &modrinth::download_modrinth_file, "category", "url", "filename",
        "profileId?", "sha1?", "sha512?">(),
    row<"download_modrinth_with_dependencies", Kind::async, &modrinth::download_modrinth_with_dependencies, "category",
        "versionId", "gameVersion", "loader", "profileId?">(),
    row<"apply_profile_content_updates", Kind::async, &modrinth::apply_profile_content_updates, "profileId", "category",
        "updates">(),
    row<"check_profile_content_updates", Kind::async, &modrinth::check_profile_content_updates, "profileId",
        "category">(),
    row<"check_profile_incompatible_content", Kind::async, &modrinth::check_profile_incompatible_content, "profileId",
        "category">(),
    row<"resolve_profile_item_metadata", Kind::async, &modrinth::resolve_profile_item_metadata, "profileId",
        "category">(),
};

}  // namespace tarnwick::commands::modrinth_group
