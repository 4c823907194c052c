#pragma once
// The one runner of short child processes (a Java probe, an installer): the program is started with
// its arguments, standard input from /dev/null, both outputs captured in full and read at the same
// time, so megabytes on either never stall the child on a full pipe, and waited for without a time
// limit. Long-lived children that stream their lines (the game) have their own start in
// services/game/child.
//
//   auto run = process::system_runner().run({.program = java, .args = {"-jar", jar, "--help"}});
//   if (run) use(run->out, run->err, run->exit_code());
//
// Services that start programs take a `const Runner&`, so tests script what a child prints and how
// it ends without starting one.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::process {

struct Command {
  // Without a "/" the program is looked up through PATH.
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program
  // The child's working folder; nothing: the launcher's own.
  std::optional<std::filesystem::path> working_dir;
  // "NAME=value" entries; nothing: the launcher's own environment.
  std::optional<std::vector<std::string>> environment;
};

struct Output {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit code, or the signal number
  // The exit code as a shell reports it: 128 plus the signal for a child a signal ended.
  int exit_code() const noexcept { return exited ? code : 128 + code; }
};

struct Runner {
  virtual ~Runner() = default;
  // Runs the command to its end. Fails with the system's message when it cannot be started (a
  // missing or non-executable program, a working folder that cannot be entered).
  virtual std::expected<Output, std::string> run(const Command& command) const = 0;
};

// Starts real processes with posix_spawn.
const Runner& system_runner();

// The same as system_runner().run(command).
std::expected<Output, std::string> run_captured(const Command& command);

}  // namespace tarnwick::process
