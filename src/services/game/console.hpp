#pragma once
// The game's output in the console: each of the game's two streams is read line by line on a thread
// of its own, every line passes one fixed filter, and the kept lines go to every window as
// "game-console-line".
#include <string>
#include <string_view>

#include "core/threads.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::game {

// True when a decoded line of the stream "stdout" or "stderr" goes to the console. Pure.
bool filter_console_line(std::string_view line, std::string_view stream);

// One line as it reaches the filter: the raw bytes without their "\n" and one "\r" before it,
// decoded as UTF-8 with U+FFFD in place of each ill-formed sequence.
std::string console_line_text(std::string_view raw);

// Cuts a stream's bytes into lines and sends each kept line with the stream as its source; a last
// line without its "\n" goes at finish().
class GameLineRelay {
 public:
  GameLineRelay(std::string_view stream, const downloads::EventSink& events);
  void feed(std::string_view bytes);
  void finish();

 private:
  void deliver(std::string_view raw) const;
  std::string stream_;
  const downloads::EventSink& events_;
  std::string pending_;
};

// Reads the pipe `fd` until it ends or fails, sends each kept line with `stream` as its source, and
// closes the pipe. A line that is not valid UTF-8 is sent decoded; reading goes on after it. With
// `stop`, reading also ends once it is requested: what the game writes later is not read.
void pump_game_output(int fd, std::string_view stream, const downloads::EventSink& events,
                      const threads::Stop* stop = nullptr);
inline void pump_game_stdout(const downloads::EventSink& events, int fd, const threads::Stop* stop = nullptr) {
  pump_game_output(fd, "stdout", events, stop);
}
inline void pump_game_stderr(const downloads::EventSink& events, int fd, const threads::Stop* stop = nullptr) {
  pump_game_output(fd, "stderr", events, stop);
}

}  // namespace tarnwick::game
