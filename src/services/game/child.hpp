#pragma once
// The game's process: started with both outputs piped, in a process group of its own so that
// stopping it also ends what it started, and with an environment that carries none of the
// launcher's own secrets.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::game {

struct GameCommand {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program
  std::filesystem::path working_dir;
  std::vector<std::string> environment;  // "NAME=value"
};

// A started child. The descriptors belong to whoever takes them.
struct GameChild {
  pid_t pid = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int pidfd = -1;  // readable when the child ends; -1 when the system has none
};

struct StartError {
  int code = 0;  // errno of the failed start
  std::string text;
};

std::expected<GameChild, StartError> start_game_process(const GameCommand& command);

// The launcher's environment for the game: every entry but the variables that ".env" files set, the
// launcher's private TARNWICK_* variables and its client secret.
std::vector<std::string> game_environment(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& names_from_env_files);
std::vector<std::string> game_environment();

// Waits up to `timeout_ms` for the child to end; answers its exit code (128 + the signal for a
// killed child), nullopt while it runs, or an error when its state cannot be read.
struct ChildState {
  bool ended = false;
  std::optional<int> exit_code;  // nothing when the end state could not be read
};
ChildState wait_child(GameChild& child, int timeout_ms);

// Ends the process group led by `pid` at once (and `pid` itself when it leads none).
void kill_game_group(std::uint64_t pid);

}  // namespace tarnwick::game
