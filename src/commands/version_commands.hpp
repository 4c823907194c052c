/*
 * Ties command names to the functions in the versions namespace that answer them, in a table built
 * at compile time. Each row gives the name, whether the command is async or sync, the function and
 * the names of its arguments. The Inject specialisations supply the two source objects when a
 * command runs, and the TsType specialisation gives the TypeScript text for the delete scope.
 */
#pragma once
// The game version lists, and what is installed in the game folder.
#include "commands/row.hpp"
#include "services/versions/custom_import.hpp"
#include "services/versions/installed.hpp"
#include "services/versions/loader_versions.hpp"
#include "services/versions/manifest.hpp"
#include "services/versions/removal.hpp"

namespace tarnwick::commands {

// The manifest's origin and client, read from the service table when a command runs.
template <>
struct Inject<versions::ManifestSource> {
  // Both parameters go unnamed because the source depends on neither the environment nor the call.
  static versions::ManifestSource get(Env&, const Call&) { return versions::default_manifest_source(); }
};
template <>
struct Inject<versions::LoaderListSource> {
  static versions::LoaderListSource get(Env&, const Call&) { return versions::default_loader_list_source(); }
};

// The union is spelled out in place, so the Registry is left untouched and no named type is
// declared for it.
template <>
struct ts::TsType<versions::VersionDeleteScope> {
  static std::string name(Registry&) { return R"("game" | "loader" | "all")"; }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::version_group {

// The three fetch rows are Kind::async and the remaining ones Kind::sync. Argument names follow
// the function in each row.
inline constexpr CommandDef commands[] = {
    row<"fetch_all_versions", Kind::async, &versions::fetch_all_versions>(),
    row<"fetch_vanilla_releases", Kind::async, &versions::fetch_vanilla_releases>(),
    row<"fetch_versions_for_loader", Kind::async, &versions::fetch_versions_for_loader, "loader", "showSnapshots",
        "showAlpha">(),
    row<"list_installed_versions", Kind::sync, &versions::list_installed_versions>(),
    row<"get_installed_fabric_profile_id", Kind::sync, &versions::get_installed_fabric_profile_id, "gameVersion",
        "loaderVersion?">(),
    row<"get_installed_quilt_profile_id", Kind::sync, &versions::get_installed_quilt_profile_id, "gameVersion",
        "loaderVersion?">(),
    row<"list_installed_fabric_game_versions", Kind::sync, &versions::list_installed_fabric_game_versions>(),
    row<"list_installed_quilt_game_versions", Kind::sync, &versions::list_installed_quilt_game_versions>(),
    row<"get_version_install_details", Kind::sync, &versions::get_version_install_details, "loader", "itemId">(),
    row<"get_game_root_dir", Kind::sync, &versions::get_game_root_dir>(),
    row<"delete_minecraft_installation", Kind::sync, &versions::delete_minecraft_installation, "loader", "itemId",
        "scope">(),
    row<"import_custom_version", Kind::sync, &versions::import_custom_version, "jsonPath", "jarPath?">(),
};

}  // namespace tarnwick::commands::version_group
