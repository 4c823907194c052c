#pragma once
// The back end as one unit: the invoke key, the loopback bridge, the command dispatcher with its
// managed state, the task and blocking pools and the plug-in routing. The desktop shell (or the
// headless runner) supplies the main thread.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/app_config.hpp"
#include "bridge/server.hpp"
#include "commands/dispatcher.hpp"
#include "commands/executors.hpp"

namespace tarnwick::bridge {

struct BackendOptions {
  // Runs a function on the main thread, in order.
  std::function<void(std::function<void()>)> post_main;
  std::span<const commands::CommandGroup> groups;  // empty: the built-in groups
  EmbeddedTable files;                              // empty: the compiled front end
  std::vector<std::filesystem::path> asset_roots;   // empty: the configured roots
  unsigned task_threads = 0;                        // 0: one per core, at least 2
  unsigned blocking_threads = 0;                    // 0: commands::kBlockingThreads
};

struct Backend {
  AppConfig config;
  std::string key;
  commands::Env env;
  // The task pool (coroutines, the LAN bridge) and the blocking pool (bodies that wait); the
  // bridge's sockets have a thread of their own.
  std::unique_ptr<commands::TaskPool> pool;
  std::unique_ptr<commands::BlockingPool> blocking;
  commands::Dispatcher dispatcher;
  std::vector<commands::CommandGroup> plugin_groups;  // touched on the main thread only
  std::function<void(std::function<void()>)> post_main;
  std::shared_ptr<Server> server;
};

std::expected<std::unique_ptr<Backend>, std::string> start_backend(AppConfig config, BackendOptions options);

// Adds a table of plug-in operations ("plugin:NAME|OP"). Call on the main thread. An operation is
// reachable only when a table has its row and the permission table grants it to the calling window.
void register_plugins(Backend& backend, commands::CommandGroup group);

// Routes one call on the main thread: plug-in operations through the permission table, everything
// else to the dispatcher.
void route_call(Backend& backend, commands::Call& call);

std::string not_allowed_text(std::string_view operation);

void stop_backend(Backend& backend);

}  // namespace tarnwick::bridge
