#include "commands/launch_commands.hpp"

namespace tarnwick::commands {

game::MainWindow main_window_of(const Env& env) {
  auto lookup = env.window_of;
  if (!lookup) return {};
  return {[lookup] {
            if (WindowOps* w = lookup("main")) w->hide();
          },
          [lookup] {
            if (WindowOps* w = lookup("main")) w->show_and_focus();
          }};
}

}  // namespace tarnwick::commands
