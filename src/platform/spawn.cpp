/*
 * Starts programs that outlive the call and resolves bare program names against PATH. The spawning
 * side gathers the argument and environment arrays, the signal attributes and the descriptor
 * actions, passes them to a single posix_spawn call and turns its result into a process id or an
 * error text. The PATH search is separate: it shares no state with the spawning and can be called
 * alone.
 */
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <system_error>

#include "core/dotenv.hpp"

extern char** environ;

namespace tarnwick::platform {

std::expected<pid_t, std::string> spawn_program(const std::string& program, std::vector<std::string> args,
                                                SpawnOptions options) {
  // The pointers refer into `args`, which was taken by value and so stays alive and writable until
  // the spawn call returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // Blocked and ignored signals survive exec, so the child gets an empty mask and the default
  // action for every signal.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Nothing of this process beyond its outputs: an inherited listener or lock would outlive it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> envp;
  if (options.environment) {
    for (std::string& e : *options.environment) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  // A list that is present but empty gives the child an empty environment, not this one.
  char** const env = options.environment ? envp.data() : environ;
  pid_t pid = 0;
  const int rc = options.search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env)
                                     : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()).message());
  return pid;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  namespace fsys = std::filesystem;
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const auto path = dotenv::get_env("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    // Without a further colon this takes the whole remainder, so the last entry is still tried
    // before the loop ends.
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry would be the working folder, which a launcher's own search has no business in.
    if (!dir.empty()) {
      std::error_code ec;
      fsys::path candidate = fsys::path(dir) / name;
      if (fsys::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
        if (candidate.is_relative()) candidate = fsys::absolute(candidate, ec);
        if (!ec) return candidate.lexically_normal();
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace tarnwick::platform
