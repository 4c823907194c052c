#pragma once
// A profile's content: listing, switching on and off, deleting and ordering its mods, resource packs
// and shader packs, and adding chosen files to a profile or to a build folder.
#include "commands/row.hpp"
#include "services/profiles/add_files.hpp"
#include "services/profiles/content.hpp"

namespace tarnwick::commands::content_group {

// Adding files copies whole files, so those two run as tasks, off the window's thread.
inline constexpr CommandDef commands[] = {
    row<"list_profile_items", Kind::sync, &profiles::list_profile_items, "id", "category">(),
    row<"set_profile_item_enabled", Kind::sync, &profiles::set_profile_item_enabled, "id", "category", "filename",
        "enabled">(),
    row<"delete_item", Kind::sync, &profiles::delete_item, "id", "category", "filename">(),
    row<"reorder_profile_resource_packs", Kind::sync, &profiles::reorder_profile_resource_packs, "id",
        "orderedNames">(),
    row<"add_profile_files", Kind::async, &profiles::add_profile_files, "id", "category", "files">(),
    row<"import_modpack_files", Kind::async, &profiles::import_modpack_files, "modpackId", "category", "files">(),
};

}  // namespace tarnwick::commands::content_group
