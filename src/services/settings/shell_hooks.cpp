/*
 * Keeps one process-wide hooks object behind a mutex. The stored pointer is never null, and
 * callers get a shared copy, so hooks replaced during a call outlive it.
 */
#include "services/settings/shell_hooks.hpp"

#include <mutex>

namespace tarnwick::settings {
namespace {

std::mutex hooks_mutex;

std::shared_ptr<ShellHooks>& current_hooks() {
  static std::shared_ptr<ShellHooks> hooks = std::make_shared<ShellHooks>();
  return hooks;
}

}  // namespace

void set_shell_hooks(std::shared_ptr<ShellHooks> hooks) {
  std::lock_guard lock(hooks_mutex);
  current_hooks() = hooks ? std::move(hooks) : std::make_shared<ShellHooks>();
}

std::shared_ptr<ShellHooks> shell_hooks() {
  std::lock_guard lock(hooks_mutex);
  return current_hooks();
}

}  // namespace tarnwick::settings
