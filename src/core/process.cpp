/*
 * Runs a child process to its end and hands back what it printed and how it ended. The work is in
 * run_captured: it makes two pipes, starts the child on them, lets drain collect both streams and
 * only then reaps the child; the runner class merely forwards to it. The order matters, since
 * waiting before reading could leave the child stuck on a full pipe. The small owner types release
 * descriptors and spawn settings on every return path.
 */
#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "core/blocking.hpp"

extern char** environ;

namespace tarnwick::process {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  // Setting -1 makes a second call harmless, so an end closed early is not closed again by the
  // destructor.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
};

std::string system_message(int err) { return std::generic_category().message(err); }

// Reads both pipes until each reports its end.
void drain(int out_fd, int err_fd, Output& result) {
  // Entry i of fds feeds entry i of sinks, so the two arrays must keep the same order.
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, not just POLLIN: a pipe whose writers are gone may report only
      // POLLHUP, and the read returning 0 is what marks its end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so the finished pipe stays in the array while the other
        // is still read. A read error other than EINTR also ends that stream, keeping the bytes
        // gathered so far.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

class SystemRunner final : public Runner {
 public:
  std::expected<Output, std::string> run(const Command& command) const override { return run_captured(command); }
};

}  // namespace

const Runner& system_runner() {
  static const SystemRunner runner;
  return runner;
}

std::expected<Output, std::string> run_captured(const Command& command) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these ends out of children started by other threads, where a stray write
  // end would hold back the end of the stream. The dup2 copies at 1 and 2 do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
  Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
  Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

  // The child performs the file actions in the order they are added, so the pipe ends must be
  // copied to 1 and 2 before everything from 3 up is closed.
  SpawnSetup spawn;
  ::posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, out_write.fd, 1);
  ::posix_spawn_file_actions_adddup2(&spawn.actions, err_write.fd, 2);
  // Nothing else of the launcher's (its sockets, its files) reaches the child.
  ::posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
  // The folder changes before the program is executed, so a relative program path containing a
  // slash is resolved from the new folder.
  if (command.working_dir) ::posix_spawn_file_actions_addchdir_np(&spawn.actions, command.working_dir->c_str());
  // The child starts with no signal blocked and every handler at its default, whatever the calling
  // thread had.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&spawn.attr, &none);
  sigset_t defaults;
  sigfillset(&defaults);
  // The system does not let the action of these two signals be changed.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  ::posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  ::posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string program = command.program.string();
  // argv and envp only point into program and command, whose strings must stay unchanged until the
  // spawn call returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // A list that is present but empty gives the child no variables at all, unlike an absent one,
  // which passes environ.
  if (command.environment) {
    for (const std::string& e : *command.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(),
                                     command.environment ? envp.data() : environ);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return std::unexpected(system_message(spawned));
  // While the parent holds a write end, its pipe never reports the end and drain would not return.
  out_write.reset();
  err_write.reset();

  blocking::note_blocking_call("child process");
  Output result;
  drain(out_read.fd, err_read.fd, result);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives exited and code 3; a child killed by signal 9 gives code 9, which
  // exit_code() turns into 137.
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.code = WTERMSIG(status);
  }
  return result;
}

}  // namespace tarnwick::process
