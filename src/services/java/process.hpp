#pragma once
// Short Java runs (a version probe, an argument test) through core's process runner: the program is
// started with its arguments in the launcher's folder and with the environment the game gets (none of
// the variables ".env" files set, none of the launcher's own), standard input from /dev/null, both
// outputs captured, and waited for. No time limit is applied.
#include <expected>
#include <string>
#include <vector>

#include "core/dotenv.hpp"
#include "core/process.hpp"

namespace tarnwick::java {

using ProcessOutput = process::Output;

// `program` without a "/" is looked up through PATH. Fails with the system's message when the
// program cannot be started (missing, not executable).
inline std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                              const std::vector<std::string>& args) {
  return process::run_captured({.program = program, .args = args, .environment = dotenv::child_environment()});
}

}  // namespace tarnwick::java
