#pragma once
// A picture of the shell's own state (the main window, the other windows, the tray, an open pop-up menu and the page
// elements the test names in TARNWICK_SHELL_STATE_ELEMENTS) for the desktop tests, which cannot see
// inside the Qt objects. Off unless TARNWICK_SHELL_STATE_FILE names a file. With it, two more hooks:
// TARNWICK_SHELL_STATE_SCRIPT (a script put into the main page at each document's creation) and
// TARNWICK_SHELL_STATE_ASK (a file of {"id", "script"} whose answer is reported under "answer"), both
// in a script world of their own that the page's scripts neither see nor reach (a question with
// {"world": "page"} runs in the page's own).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/tray.hpp"

class QWidget;

namespace tarnwick::shell {

struct ShellStateSource {
  QWidget* window = nullptr;
  std::function<TrayState()> tray;
  std::function<bool()> page_loaded;
  // Every open window by label (the main one included); the others are reported under "windows".
  std::function<std::vector<std::pair<std::string, QWidget*>>()> windows;
};

// Rewrites the file whenever the picture changes (looked at ten times a second).
void start_state_report(ShellStateSource source);

}  // namespace tarnwick::shell
