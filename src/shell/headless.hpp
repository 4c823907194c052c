#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/app_config.hpp"
#include "bridge/backend.hpp"
#include "services/settings/shell_hooks.hpp"

namespace tarnwick::shell {

// Runs the back end without native windows and prints the page address on standard output.
// Returns the exit status.
int run_headless(bridge::AppConfig config, const std::vector<std::string>& args);

// Qt window mode; returns the exit status.
int run_windowed(bridge::AppConfig config, const std::vector<std::string>& args, const char* argv0);

// The window steps of the set-up; a headless run has none.
struct WindowSetup {
  std::function<void()> set_main_window_icon;
  // Creates the tray; an error text is printed and start-up goes on.
  std::function<std::expected<void, std::string>()> setup_tray;
};

// The set-up step that runs once on the main thread when the event loop is ready. `hooks` become the
// settings service's shell hooks (the autostart entry, and the tray in window mode).
void setup_app(bridge::Backend& backend, const std::vector<std::string>& args,
               std::shared_ptr<settings::ShellHooks> hooks, const WindowSetup& window = {});

// The last steps of every run, however it ends: the running game's readers and watcher leave (the
// game runs on), the play session is flushed and ended, and the Discord presence cleared.
void on_exit(bridge::Backend& backend);

}  // namespace tarnwick::shell
