#include "platform/opener.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "core/dotenv.hpp"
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
    // Nobody waits for the handler; reap it in the background so it leaves no zombie.
    std::thread([pid = *pid] {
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
