#pragma once
// The saved size, position and state of a window, kept across runs in ".window-state.json".
#include <string_view>

#include "core/folders.hpp"

class QWidget;

namespace tarnwick::shell {

// Sizes and places a new window from its saved state (the configured size when there is none) and
// shows it, maximized or full screen as it was left.
void show_with_saved_state(QWidget& window, const Folders& folders, std::string_view label, int default_width,
                           int default_height);

// Writes the window's current state under its label; a failure is printed and changes nothing else.
void save_window_state(const QWidget& window, const Folders& folders, std::string_view label);

}  // namespace tarnwick::shell
