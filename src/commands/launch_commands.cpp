/*
 * Builds the launch services from an environment, giving the game callbacks in place of a window.
 */
#include "commands/launch_commands.hpp"

namespace tarnwick::commands {

game::MainWindow main_window_of(const Env& env) {
  // Copied into both callbacks so they can outlive env; each looks the window up again when it
  // runs and does nothing if it is gone.
  auto lookup = env.window_of;
  if (!lookup) return {};
  return {[lookup] {
            if (WindowOps* w = lookup("main")) w->hide();
          },
          [lookup] {
            if (WindowOps* w = lookup("main")) w->show_and_focus();
          }};
}

game::LaunchServices launch_services_of(const Env& env) {
  return game::default_launch_services(env.folders, env.send_event, main_window_of(env), *env.game_threads);
}

}  // namespace tarnwick::commands
