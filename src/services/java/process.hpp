#pragma once
// Short Java runs (a version probe, an argument test): the program is started with its arguments,
// standard input closed, both outputs captured, and waited for. No time limit is applied.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::java {

struct ProcessOutput {
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit code, or the signal number
};

// `program` without a "/" is looked up through PATH. Fails with the system's message when the
// program cannot be started (missing, not executable).
std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                       const std::vector<std::string>& args);

}  // namespace tarnwick::java
