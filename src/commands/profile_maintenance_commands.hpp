#pragma once
// Looking after a profile as a whole: its copy, worlds, disk usage and clean-up.
#include "commands/row.hpp"
#include "commands/seams.hpp"  // the injected time of a call
#include "services/profiles/maintenance.hpp"

namespace tarnwick::commands::profile_maintenance_group {

inline constexpr CommandDef commands[] = {
    row<"duplicate_profile", Kind::sync, &profiles::duplicate_profile, "profileId">(),
    row<"list_profile_worlds", Kind::sync, &profiles::list_profile_worlds, "profileId">(),
    row<"get_profile_disk_usage", Kind::sync, &profiles::get_profile_disk_usage, "profileId">(),
    row<"cleanup_profile", Kind::sync, &profiles::cleanup_profile, "profileId", "targets?">(),
};

}  // namespace tarnwick::commands::profile_maintenance_group
