#include "platform/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::platform {
namespace {

struct SpawnAttributes {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // The handler starts with default signal handling and nothing blocked, whatever this process set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct XdgOpener final : Opener {
  std::expected<void, std::string> open(const std::filesystem::path& target) const override {
    std::string program(desktop_opener_program);
    std::string argument = target.native();
    // A relative path that starts with "-" would read as an option.
    if (!argument.empty() && argument.front() == '-') argument.insert(0, "./");
    std::vector<char*> argv{program.data(), argument.data(), nullptr};

    SpawnAttributes spawn;
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()).message());
    // Nobody waits for the handler; reap it in the background so it leaves no zombie.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

const Opener& system_opener() {
  static const XdgOpener opener;
  return opener;
}

}  // namespace tarnwick::platform
