#pragma once
// The CurseForge side of the content catalog: search, project details, files, categories, game
// versions, and one chosen file saved into a profile. Each runs as a task: every one waits on the
// platform service's CurseForge proxy.
#include "commands/row.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/download.hpp"
#include "services/curseforge/pack_download.hpp"
#include "services/curseforge/pack_install.hpp"

namespace tarnwick::commands {

// An installation's folders and window events; the command then takes its own cancel token.
template <>
struct Inject<curseforge::CfInstallEnv> {
  static curseforge::CfInstallEnv get(Env& env, const Call& call) {
    return {env.folders, env.send_event, CancelToken(), call.cancels_seen};
  }
};

template <>
struct ts::TsType<curseforge::CfZipImportAnswer> {
  static std::string name(Registry& r) {
    return "[" + type_of<profiles::ProfileSummary>(r) + ", " + type_of<curseforge::CurseForgeModpackImportResult>(r) +
           "]";
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::curseforge_group {

inline constexpr CommandDef commands[] = {
    row<"curseforge_search_mods", Kind::async, &curseforge::curseforge_search_mods, "contentType", "searchFilter",
        "gameVersion", "loader", "index", "pageSize", "sortField?", "categoryId?">(),
    row<"curseforge_get_mod", Kind::async, &curseforge::curseforge_get_mod, "modId">(),
    row<"curseforge_get_mod_files", Kind::async, &curseforge::curseforge_get_mod_files, "modId", "gameVersion",
        "loader">(),
    row<"curseforge_list_categories", Kind::async, &curseforge::curseforge_list_categories, "contentType">(),
    row<"curseforge_list_minecraft_versions", Kind::async, &curseforge::curseforge_list_minecraft_versions>(),
    row<"download_curseforge_file", Kind::async, &curseforge::download_curseforge_file, "modId", "fileId",
        "category", "filename", "profileId?">(),
    row<"install_curseforge_zip_into_profile", Kind::async, &curseforge::install_curseforge_zip_into_profile,
        "profileId", "zipPath">(),
    row<"install_curseforge_zip_as_new_profile", Kind::async, &curseforge::install_curseforge_zip_as_new_profile,
        "zipPath">(),
    row<"download_curseforge_modpack_and_import", Kind::async, &curseforge::download_curseforge_modpack_and_import,
        "modId", "fileId", "filename", "iconUrl?">(),
};

}  // namespace tarnwick::commands::curseforge_group
