#pragma once
// Looking after a profile as a whole: its copy, worlds, disk usage, clean-up, screenshots and
// backups.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "commands/row.hpp"
#include "commands/seams.hpp"  // the injected time of a call and the opener
#include "services/profiles/backups.hpp"
#include "services/profiles/maintenance.hpp"
#include "services/profiles/screenshots.hpp"
#include "services/profiles/shortcut.hpp"

namespace tarnwick::commands {

template <>
struct Inject<profiles::ShortcutHost> {
  static const profiles::ShortcutHost& get(Env&, const Call&) { return profiles::system_shortcut_host(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::profile_maintenance_group {

inline constexpr std::string_view backup_progress_event = "profile-backup-progress";
inline constexpr std::string_view backup_finished_event = "profile-backup-finished";

// Writes the backup in the task that runs it, sending a progress event after the manifest and at
// the start of every file, and the finished event with the new archive's description at the end.
std::expected<profiles::BackupInfo, std::string> create_profile_backup(Env& env, std::string_view profile_id,
                                                                       std::chrono::system_clock::time_point now);

inline constexpr CommandDef commands[] = {
    row<"duplicate_profile", Kind::sync, &profiles::stage_duplicate_profile, "profileId">(),
    row<"list_profile_worlds", Kind::sync, &profiles::list_profile_worlds, "profileId">(),
    row<"get_profile_disk_usage", Kind::sync, &profiles::stage_profile_disk_usage, "profileId">(),
    row<"cleanup_profile", Kind::sync, &profiles::cleanup_profile, "profileId", "targets?">(),
    row<"create_profile_backup", Kind::async, &create_profile_backup, "profileId">(),
    row<"list_profile_backups", Kind::sync, &profiles::list_profile_backups, "profileId">(),
    row<"delete_profile_backup", Kind::sync, &profiles::delete_profile_backup, "profileId", "backupId">(),
    row<"open_profile_backups_folder", Kind::sync, &profiles::open_profile_backups_folder, "profileId">(),
    row<"restore_profile_backup_as_new", Kind::sync, &profiles::stage_restore_profile_backup_as_new, "profileId",
        "backupId">(),
    row<"create_profile_desktop_shortcut", Kind::sync, &profiles::create_profile_desktop_shortcut, "profileId">(),
    row<"list_screenshots", Kind::sync, &profiles::list_screenshots, "profileId">(),
    row<"get_screenshot_thumbnail", Kind::sync, &profiles::get_screenshot_thumbnail, "profileId", "name",
        "maxSize?">(),
    row<"get_screenshot_data_uri", Kind::sync, &profiles::get_screenshot_data_uri, "profileId", "name">(),
    row<"delete_screenshot", Kind::sync, &profiles::delete_screenshot, "profileId", "name">(),
    row<"open_screenshot", Kind::async, &profiles::open_screenshot, "profileId", "name">(),
    row<"open_screenshots_folder", Kind::async, &profiles::open_screenshots_folder, "profileId">(),
};

}  // namespace tarnwick::commands::profile_maintenance_group
