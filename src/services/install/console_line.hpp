#pragma once
// Lines of the launcher's own steps in the game console: "game-console-line" to every window.
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::install {

inline constexpr std::string_view kConsoleLineEvent = "game-console-line";

struct ConsoleLine {
  std::string line;
  std::string source;  // "stdout"
};
TW_RECORD(ConsoleLine, line, source)

// One event per call, a text with line breaks included; a sink that cannot send is not reported.
void emit_console_line(const downloads::EventSink& events, std::string_view text);

}  // namespace tarnwick::install
