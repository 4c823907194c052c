#pragma once
// The tray icon and what the settings service re-applies in window mode.
#include <memory>

#include "services/settings/shell_hooks.hpp"

class QWidget;

namespace tarnwick::shell {

class TrayHooks : public settings::ShellHooks {
 public:
  explicit TrayHooks(QWidget* main_window);
  ~TrayHooks() override;

  void apply_tray_settings(bool minimize_to_tray_on_close, std::string_view interface_language) override;
  void sync_autostart(bool autostart_enabled) override;

  // Whether closing the main window should hide it to the tray instead of ending the launcher: only
  // while the setting is on and a tray exists to bring the window back from.
  bool hides_on_close() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::shell
