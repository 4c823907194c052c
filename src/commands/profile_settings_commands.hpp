#pragma once
// A profile's own settings and icon, and the build presets.
#include <expected>
#include <string>
#include <vector>

#include "commands/row.hpp"
#include "commands/seams.hpp"  // the injected time of a call
#include "services/profiles/icons.hpp"
#include "services/profiles/instance_settings.hpp"
#include "services/profiles/presets.hpp"

namespace tarnwick::commands::profile_settings_group {

// The presets, newest first (`created_at` descending); presets made in the same second keep their
// order in the file.
std::expected<std::vector<profiles::BuildPreset>, std::string> list_build_presets(const Folders& folders);

inline constexpr CommandDef commands[] = {
    row<"get_profile_instance_settings", Kind::sync, &profiles::get_profile_instance_settings, "profileId">(),
    row<"update_profile_settings", Kind::sync, &profiles::update_profile_settings, "id", "patch">(),
    row<"get_profile_icon_data_uri", Kind::sync, &profiles::get_profile_icon_data_uri, "profileId">(),
    row<"set_profile_icon_from_file", Kind::sync, &profiles::set_profile_icon_from_file, "profileId",
        "iconSourcePath">(),
    row<"list_build_presets", Kind::sync, &list_build_presets>(),
    row<"save_build_preset", Kind::sync, &profiles::save_build_preset, "id?", "name", "gameVersion", "loader",
        "loaderVersion?", "settings?", "iconSourcePath?">(),
    row<"delete_build_preset", Kind::sync, &profiles::delete_build_preset, "presetId">(),
    row<"create_build_preset_from_profile", Kind::sync, &profiles::create_build_preset_from_profile, "profileId",
        "name">(),
    row<"get_build_preset_icon_data_uri", Kind::sync, &profiles::get_build_preset_icon_data_uri, "presetId">(),
};

}  // namespace tarnwick::commands::profile_settings_group
