/*
 * Binds the names callers use for profile operations to service functions, one row each. Each row
 * holds decoding and running code generated from the function's signature, so no handler is
 * written by hand.
 */
#pragma once
// The profile commands: the listing, the selection, the lifecycle and the play time.
#include "commands/row.hpp"
#include "commands/seams.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/play_session.hpp"
#include "services/profiles/store.hpp"

namespace tarnwick::commands::profile_group {

// Keys pair with parameters by position, leaving out injected ones. `create_profile` gives six
// keys, so its function must take exactly six such parameters.
inline constexpr CommandDef commands[] = {
    row<"get_profiles", Kind::sync, &profiles::get_profiles>(),
    row<"create_profile", Kind::sync, &profiles::create_profile, "name", "gameVersion", "loader", "loaderVersion?",
        "iconSourcePath?", "initialSettings?">(),
    row<"rename_profile", Kind::sync, &profiles::rename_profile, "id", "name">(),
    row<"change_profile_version", Kind::sync, &profiles::change_profile_version, "id", "gameVersion",
        "loaderVersion?">(),
    row<"delete_profile", Kind::sync, &profiles::stage_delete_profile, "id">(),
    row<"get_selected_profile", Kind::sync, &profiles::get_selected_profile>(),
    row<"set_selected_profile", Kind::sync, &profiles::set_selected_profile, "id?">(),
    row<"get_profile_play_time_seconds", Kind::sync, &profiles::get_profile_play_time_seconds, "profileId">(),
};

}  // namespace tarnwick::commands::profile_group
