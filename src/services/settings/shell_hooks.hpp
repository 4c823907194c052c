#pragma once
// What a settings change asks of the desktop shell: the tray and the autostart entry. The shell
// installs its own hooks at start-up; until then (and in headless runs and tests) they do nothing.
#include <memory>
#include <string_view>

namespace tarnwick::settings {

struct ShellHooks {
  virtual ~ShellHooks() = default;
  // Rebuilds the tray menu in the language, shows the tray only while the flag is set and shows the
  // main window when it is off. Reports nothing.
  virtual void apply_tray_settings(bool /*minimize_to_tray_on_close*/, std::string_view /*interface_language*/) {}
  // Brings the autostart entry in line with the wish; prints its own failures.
  virtual void sync_autostart(bool /*autostart_enabled*/) {}
};

// Installs the shell's hooks; null restores the do-nothing hooks.
void set_shell_hooks(std::shared_ptr<ShellHooks> hooks);
std::shared_ptr<ShellHooks> shell_hooks();

}  // namespace tarnwick::settings
