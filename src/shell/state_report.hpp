#pragma once
// A picture of the shell's own state (the main window, the tray, an open pop-up menu and the page
// elements the test names in TARNWICK_SHELL_STATE_ELEMENTS) for the desktop tests, which cannot see
// inside the Qt objects. Off unless TARNWICK_SHELL_STATE_FILE names a file.
#include <functional>

#include "shell/tray.hpp"

class QWidget;

namespace tarnwick::shell {

struct ShellStateSource {
  QWidget* window = nullptr;
  std::function<TrayState()> tray;
  std::function<bool()> page_loaded;
};

// Rewrites the file whenever the picture changes (looked at ten times a second).
void start_state_report(ShellStateSource source);

}  // namespace tarnwick::shell
