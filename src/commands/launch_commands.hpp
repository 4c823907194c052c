#pragma once
// The game: the launch, the running-game checks and stopping the game.
#include "commands/plugin_commands.hpp"
#include "commands/row.hpp"
#include "services/game/pipeline.hpp"
#include "services/game/records.hpp"
#include "services/game/session_state.hpp"

namespace tarnwick::commands {

// The launcher's window "main" as the game's start hides it and its end brings it back; nothing
// without a desktop shell.
game::MainWindow main_window_of(const Env& env);

// The launcher's own launch services for the env's folders, event hub and window.
game::LaunchServices launch_services_of(const Env& env);

template <>
struct Inject<game::LaunchServices> {
  static game::LaunchServices get(Env& env, const Call&) { return launch_services_of(env); }
};

template <>
struct Inject<game::GameProcesses> {
  static game::GameProcesses get(Env&, const Call&) { return game::system_game_processes(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::launch_group {

inline constexpr CommandDef commands[] = {
    row<"launch_game", Kind::async, &game::launch_game_request, "versionId", "versionUrl?", "serverAddress?">(),
    row<"is_game_running_now", Kind::sync, &game::is_game_running_now>(),
    row<"is_minecraft_client_running", Kind::sync, &game::is_minecraft_client_running>(),
    row<"stop_game", Kind::sync, &game::stop_game>(),
};

}  // namespace tarnwick::commands::launch_group
