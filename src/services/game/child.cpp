/*
 * Starts the game with posix_spawn, waits for its end and kills its process group. The started
 * child comes back with the read ends of both pipes and, where the kernel offers one, a pidfd that
 * wait_child polls instead of sleeping. A caller repeats wait_child until it reports an end, at
 * which point the pidfd is closed and set to -1. A process that is no child of the launcher takes
 * a separate path there, since waitpid cannot report on it.
 */
#include "services/game/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/dotenv.hpp"

namespace tarnwick::game {
namespace {

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  return -1;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::vector<std::string> game_environment(const std::vector<std::string>& entries,
                                          const std::vector<std::string>& names_from_env_files) {
  return dotenv::child_environment(entries, names_from_env_files);
}

std::vector<std::string> game_environment() { return dotenv::child_environment(); }

std::expected<GameChild, StartError> start_game_process(const GameCommand& command) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other processes the launcher may start meanwhile; the
  // dup2 copies on 1 and 2 lose the flag and stay open in the game.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(StartError{errno, std::strerror(errno)});
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // errno is saved first because the close calls may overwrite it.
    const int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return std::unexpected(StartError{e, std::strerror(e)});
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // Nothing else of the launcher's (its sockets, its files) reaches the game.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  ::posix_spawn_file_actions_addchdir_np(&actions, command.working_dir.c_str());
  ::posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  // Signals ignored in the launcher would stay ignored across exec, so they go back to their
  // defaults; SIGKILL and SIGSTOP are left out because their handling cannot be changed.
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_store;
  argv_store.reserve(command.args.size() + 1);
  argv_store.push_back(command.program.string());
  argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  // The pointers are taken only once the vector is full, since a later growth would move the
  // strings.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = command.environment;
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv_store.front().c_str(), &actions, &attr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawn returns the error number itself. The write ends are closed by now, so a reader can
  // see end of file once the game's side has closed them.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return std::unexpected(StartError{rc, std::strerror(rc)});
  }
  return GameChild{pid, out_pipe[0], err_pipe[0], open_pidfd(pid)};
}

ChildState wait_child(GameChild& child, int timeout_ms) {
  if (child.pidfd >= 0) {
    pollfd p{child.pidfd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR);
  }
  int status = 0;
  pid_t r;
  do r = ::waitpid(child.pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r < 0 && errno == ECHILD) {
    // Not a child of this process (a game taken back after the launcher started again): its end
    // shows on its pidfd, else as its id gone; it has no exit status to read.
    bool alive = false;
    if (child.pidfd >= 0) {
      pollfd p{child.pidfd, POLLIN, 0};
      alive = ::poll(&p, 1, 0) == 0;
    } else {
      // EPERM means the process exists but may not be signalled, so it counts as alive.
      alive = ::kill(child.pid, 0) == 0 || errno == EPERM;
      if (alive) ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    }
    if (alive) return {};
    close_fd(child.pidfd);
    return {true, std::nullopt};
  }
  if (r == 0) {
    // Without a pidfd nothing has waited yet, so the sleep spends the timeout here.
    if (child.pidfd < 0) ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return {};
  }
  close_fd(child.pidfd);
  if (r < 0) return {true, std::nullopt};
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  // A game ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return {true, 128 + WTERMSIG(status)};
  return {true, std::nullopt};
}

void kill_game_group(std::uint64_t pid) {
  const auto id = static_cast<pid_t>(pid & 0xFFFFFFFFu);
  // Zero must not get through: kill with 0 would signal the launcher's own group.
  if (id <= 0) return;
  if (::kill(-id, SIGKILL) != 0) ::kill(id, SIGKILL);
}

}  // namespace tarnwick::game
