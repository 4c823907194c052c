/*
 * Collects the command groups and the events into compile-time tables shared by the sources that
 * include this header. A command starts as a row in its group's header, the group's array is
 * wrapped in a `CommandGroup`, and the wrapper is listed here. An event entry pairs a name with a
 * function that writes out its payload type. Plug-in groups have their own array, so they can be
 * taken apart from the built-in ones.
 */
#pragma once
// Every command group the launcher has, and every event it sends. A new group is one header with
// its `commands` table and one entry here.
#include <array>

#include "commands/account_commands.hpp"
#include "commands/content_commands.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/dispatcher.hpp"
#include "commands/download_commands.hpp"
#include "commands/ely_commands.hpp"
#include "commands/java_commands.hpp"
#include "commands/lan_bridge_commands.hpp"
#include "commands/launch_commands.hpp"
#include "commands/install_commands.hpp"
#include "commands/plugin_commands.hpp"
#include "commands/profile_maintenance_commands.hpp"
#include "commands/profile_commands.hpp"
#include "commands/profile_settings_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/startup_commands.hpp"
#include "commands/version_commands.hpp"
#include "services/startup/second_instance.hpp"

namespace tarnwick::commands {

// The length is written out and must follow the list: there are 15 entries, and a sixteenth does
// not compile until the number is raised. The same holds for the 2 in `plugin_groups`, while
// `events` takes its length from its list. `inline` makes the array one object across the program;
// with `constexpr` alone each source file would get its own copy.
inline constexpr std::array<CommandGroup, 15> builtin_groups = {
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
    CommandGroup(lan_bridge_group::commands),
};

// The shell's plug-in operations; the window group is registered only by a desktop shell.
inline constexpr std::array<CommandGroup, 2> plugin_groups = {
    CommandGroup(plugin_group::core_commands),
    CommandGroup(plugin_group::window_commands),
};

// The events the back end sends to every window, with their payloads.
inline constexpr EventDef events[] = {
    event<"mrpack-open-request", startup::MrpackOpenRequest>(),
    event<"profile-launch-request", startup::ProfileLaunchRequest>(),
    event<"ms-login-complete", accounts::Profile>(),
    event<"ms-login-failed", std::string>(),
    event<"ely-login-complete", accounts::Profile>(),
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
    event<"lan-bridge-status", lan_bridge::LanBridgeStatus>(),
    event<"lan-bridge-data", lan_bridge::LanBridgeData>(),
};

}  // namespace tarnwick::commands
