#pragma once
// Starting a program that runs on by itself: default signal handling, nothing blocked, standard
// input from /dev/null, whatever this process set; the outputs are shared with this process, and no
// other file or socket of this process is handed down.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

struct SpawnOptions {
  bool search_path = false;  // a program without "/" is looked up through PATH
  bool new_session = false;  // the program leaves this process's session and terminal
  std::optional<std::vector<std::string>> environment;  // "NAME=value"; nothing: this process's own
};

// `args` holds the program's own name first. Answers the child's process id, or the system's text.
std::expected<pid_t, std::string> spawn_program(const std::string& program, std::vector<std::string> args,
                                                SpawnOptions options = {});

// The program a bare name starts through PATH, as the system's own search finds it: the first
// folder of PATH holding an executable file of that name, made absolute (links are not followed).
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace tarnwick::platform
