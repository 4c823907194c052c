#pragma once
// The desktop shell's file and message dialogs, modal to the main window.
#include <memory>

#include "commands/shell_plugin_commands.hpp"

class QWidget;

namespace tarnwick::shell {

// Dialogs open on the Qt thread, whatever thread asks; each answers when it closes. One dialog at a
// time: a second one asked for while one is open is refused at once.
std::unique_ptr<commands::DialogHost> make_qt_dialogs(QWidget* main_window);

}  // namespace tarnwick::shell
