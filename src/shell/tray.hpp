#pragma once
// The tray icon and what the settings service re-applies in window mode.
#include <expected>
#include <memory>
#include <string>

#include "core/folders.hpp"
#include "services/settings/shell_hooks.hpp"

class QWidget;

namespace tarnwick::shell {

// Shows the main window, restores it when minimized and gives it the keyboard focus.
void show_main_window(QWidget* window);

// What the tray looks like right now, for the shell's state report.
struct TrayState {
  bool present = false;
  bool visible = false;
  bool host_available = false;  // a system tray to show the icon in
  std::string tooltip;
  std::string show_label;
  std::string quit_label;
  int x = 0, y = 0, width = 0, height = 0;  // where the icon sits on screen, when the tray host tells
  // The icon's window is on screen: the tray host has embedded it. Until then Qt keeps it unmapped
  // at the screen's corner, where it still reports a size but takes no clicks.
  bool embedded = false;
  int context_clicks = 0;  // presses that asked for the icon's menu
  int menu_shows = 0;      // times the icon's menu opened
};

class TrayHooks : public settings::ShellHooks {
 public:
  TrayHooks(QWidget* main_window, Folders folders);
  ~TrayHooks() override;

  // Creates the tray icon with its menu from the current settings. Without a window icon there is
  // no tray (a line on the error stream), and later settings changes do not create one.
  std::expected<void, std::string> setup_tray();

  void apply_tray_settings(bool minimize_to_tray_on_close, std::string_view interface_language) override;
  void sync_autostart(bool autostart_enabled) override;

  // Whether closing the main window should hide it to the tray instead of ending the launcher: only
  // while the setting is on and a tray host exists to bring the window back from.
  bool hides_on_close() const;

  TrayState state() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::shell
