#include "platform/opener.hpp"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/dotenv.hpp"
#include "core/threads.hpp"
#include "platform/spawn.hpp"

namespace tarnwick::platform {
namespace {

struct XdgOpener final : Opener {
  std::expected<void, std::string> open(const std::filesystem::path& target) const override {
    std::string argument = target.native();
    // A relative path that starts with "-" would read as an option.
    if (!argument.empty() && argument.front() == '-') argument.insert(0, "./");
    const std::string program(desktop_opener_program);
    // The handler gets what the game gets: nothing a ".env" file or the launcher's own settings put there.
    auto pid = spawn_program(program, {program, std::move(argument)},
                             {.search_path = true, .environment = dotenv::child_environment()});
    if (!pid) return std::unexpected(std::move(pid.error()));
    // Nobody waits for the handler; reap it in the background so it leaves no zombie. At exit the
    // reaper leaves at once; the system reaps what is left.
    try {
      reapers_.start([pid = *pid](const threads::Stop& stop) { reap(pid, stop); });
    } catch (const std::system_error&) {
    }
    return {};
  }

 private:
  static void reap(pid_t pid, const threads::Stop& stop) {
    int ends = -1;
#ifdef SYS_pidfd_open
    ends = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      if (r < 0) continue;
      // Its end, or a short wait when the system has no pidfd.
      stop.wait_readable(ends, ends >= 0 ? -1 : 100);
      if (stop.requested()) break;
    }
    if (ends >= 0) ::close(ends);
  }
  mutable threads::Owner reapers_;
};

}  // namespace

const Opener& system_opener() {
  static const XdgOpener opener;
  return opener;
}

}  // namespace tarnwick::platform
