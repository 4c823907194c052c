#pragma once
// Runs a step in a child process whose writes stop at a file-size limit, as a full disk would stop
// them part-way: for tests that a failed write leaves the earlier file whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tarnwick::testing {

// The step's answer in the child (true: it succeeded); false also when the child did not run.
inline bool run_with_file_size_limit(rlim_t bytes, const std::function<bool()>& step) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the child
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(step() ? 0 : 3);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarnwick::testing
