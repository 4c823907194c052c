#include "services/install/console_line.hpp"

namespace tarnwick::install {

void emit_console_line(const downloads::EventSink& events, std::string_view text) {
  if (!events) return;
  try {
    events(kConsoleLineEvent, json::to_compact(ConsoleLine{std::string(text), "stdout"}));
  } catch (...) {
    // A window that cannot be reached is no failure of the step that reports itself.
  }
}

}  // namespace tarnwick::install
