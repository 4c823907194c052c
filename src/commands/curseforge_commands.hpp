#pragma once
// The CurseForge side of the content catalog: search, project details, files, categories, game
// versions, and one chosen file saved into a profile. Each runs as a task: every one waits on the
// platform service's CurseForge proxy.
#include "commands/row.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/download.hpp"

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
};

}  // namespace tarnwick::commands::curseforge_group
