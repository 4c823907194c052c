/*
 * Gathers the command tables of the group headers, and the events with their payload types, into
 * constant tables that are read through spans. Each row already carries its name, its keys and the
 * functions that run and describe it, so listing a group here takes no work at run time. Built-in
 * and plug-in groups stay in separate tables, so a reader can take one set without the other.
 * Nothing here runs a command or sends an event.
 */
#include "commands/registry.hpp"

#include "commands/account_commands.hpp"
#include "commands/content_commands.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/dispatcher.hpp"
#include "commands/download_commands.hpp"
#include "commands/ely_commands.hpp"
#include "commands/forge_commands.hpp"
#include "commands/java_commands.hpp"
#include "commands/launch_commands.hpp"
#include "commands/loader_commands.hpp"
#include "commands/install_commands.hpp"
#include "commands/plugin_commands.hpp"
#include "commands/profile_maintenance_commands.hpp"
#include "commands/profile_commands.hpp"
#include "commands/profile_settings_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/shell_plugin_commands.hpp"
#include "commands/skin_commands.hpp"
#include "commands/startup_commands.hpp"
#include "commands/version_commands.hpp"
#include "commands/external_import_commands.hpp"
#include "commands/modpack_commands.hpp"
#include "commands/curseforge_commands.hpp"
#include "commands/modrinth_commands.hpp"
#include "commands/export_commands.hpp"
#include <array>
#include "commands/lan_bridge_commands.hpp"
#include "services/startup/second_instance.hpp"

namespace tarnwick::commands {

namespace {

// The length comes from the list, so a new group needs no count changed: the 23 entries here give
// a span of 23. A group that is left out still compiles, but a reader of this table does not see
// its commands.
constexpr CommandGroup builtin_group_table[] = {
    CommandGroup(startup_group::commands),
    CommandGroup(download_group::commands),
    CommandGroup(desktop_group::commands),
    CommandGroup(settings_group::commands),
    CommandGroup(content_group::commands),
    CommandGroup(profile_group::commands),
    CommandGroup(profile_settings_group::commands),
    CommandGroup(version_group::commands),
    CommandGroup(profile_maintenance_group::commands),
    CommandGroup(java_group::commands),
    CommandGroup(account_group::commands),
    CommandGroup(install_group::commands),
    CommandGroup(ely_group::commands),
    CommandGroup(launch_group::commands),
    CommandGroup(loader_group::commands),
    CommandGroup(forge_group::commands),
    CommandGroup(external_import_group::commands),
    CommandGroup(modpack_group::commands),
    CommandGroup(curseforge_group::commands),
    CommandGroup(modrinth_group::commands),
    CommandGroup(skin_group::commands),
    CommandGroup(export_group::commands),
    CommandGroup(lan_bridge_group::commands),
};

// The shell's plug-in operations; the window group is registered only by a desktop shell.
constexpr CommandGroup plugin_group_table[] = {
    CommandGroup(plugin_group::core_commands),
    CommandGroup(plugin_group::window_commands),
    CommandGroup(shell_plugin_group::commands),
    CommandGroup(plugin_group::updater_commands),
};

// The events the back end sends to every window, with their payloads.
constexpr EventDef event_table[] = {
    event<"mrpack-open-request", startup::MrpackOpenRequest>(),
    event<"profile-launch-request", startup::ProfileLaunchRequest>(),
    event<"ms-login-complete", accounts::LauncherAccountListItem>(),
    event<"ms-login-failed", std::string>(),
    event<"ely-login-complete", accounts::LauncherAccountListItem>(),
    event<"ely-login-failed", std::string>(),
    event<"profile-backup-progress", profiles::BackupProgress>(),
    event<"profile-backup-finished", profiles::BackupFinished>(),
    event<"download-progress", downloads::DownloadProgress>(),
    event<"game-console-line", install::ConsoleLine>(),
    event<"game-process-exited", game::GameProcessExit>(),
    event<"playtime-updated", profiles::PlaytimeUpdate>(),
    event<"last-played-updated", game::LastPlayedUpdate>(),
    event<"window-destroyed", WindowLabel>(),
    event<"file-drag", FileDrag>(),
    event<"external-import-progress", settings::ImportProgressPayload>(),
    event<"mrpack-import-progress", settings::ImportProgressPayload>(),
    event<"curseforge-install-progress", settings::ImportProgressPayload>(),
    event<"export-progress", exporting::ExportProgress>(),
    event<"export-finished", exporting::ExportFinished>(),
    event<"game-dir-move-progress", settings::GameDirMoveProgress>(),
    event<"update-download-progress", updater::UpdateDownloadProgress>(),
    event<"lan-bridge-status", lan_bridge::LanBridgeStatus>(),
    event<"lan-bridge-data", lan_bridge::LanBridgeData>(),
};

}  // namespace

// A span holds only a pointer and a length. The tables it views have static storage, so the view
// stays valid for the whole run and can be copied freely.
const std::span<const CommandGroup> builtin_groups{builtin_group_table};
// A loop over `builtin_groups` alone does not reach these; a reader that wants both sets must walk
// both spans.
const std::span<const CommandGroup> plugin_groups{plugin_group_table};
// An entry describes a payload but does not check what is sent. `create_profile_backup` sends its
// progress under a constant from its own header, so renaming "profile-backup-progress" means
// changing both that constant and the entry.
const std::span<const EventDef> events{event_table};

}  // namespace tarnwick::commands
