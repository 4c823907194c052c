#include "bridge/backend.hpp"

#include <boost/asio/post.hpp>

#include <cstdio>
#include <optional>
#include <thread>

#include "bridge/invoke_key.hpp"
#include "bridge/page_port.hpp"
#include "commands/plugin_commands.hpp"
#include "commands/registry.hpp"
#include "commands/shell_plugin_commands.hpp"
#include "core/cancel.hpp"
#include "platform/known_folders.hpp"
#include "services/accounts/ms_oauth.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "services/game/running_record.hpp"
#include "services/lan_bridge/lan_bridge.hpp"
#include "services/updater/updater.hpp"

namespace tarnwick::bridge {

namespace asio = boost::asio;

std::string not_allowed_text(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

void register_plugins(Backend& backend, commands::CommandGroup group) { backend.plugin_groups.push_back(group); }

void route_call(Backend& backend, commands::Call& call) {
  if (call.cmd.starts_with("plugin:")) {
    const commands::CommandDef* def = commands::find_command(backend.plugin_groups, call.cmd);
    if (def == nullptr || !plugin_allowed(backend.config, call.cmd, call.window, call.local_page)) {
      call.respond.error(not_allowed_text(call.cmd));
      return;
    }
    if (const Scope* scope = plugin_scope(backend.config, call.cmd, call.window)) {
      core::UrlScope granted;
      for (const auto& e : scope->allow) granted.allow.push_back(e.url);
      for (const auto& e : scope->deny) granted.deny.push_back(e.url);
      call.scope = std::move(granted);
    }
    commands::run_command(*def, backend.env, call);
    return;
  }
  if (!commands::dispatch_command(backend.dispatcher, call)) {
    call.respond.error(commands::not_found_text(call.cmd));
  }
}

std::expected<std::unique_ptr<Backend>, std::string> start_backend(AppConfig config, BackendOptions options) {
  auto b = std::make_unique<Backend>();
  b->config = std::move(config);
  auto key = make_invoke_key();
  if (!key) return std::unexpected(key.error());
  b->key = std::move(*key);
  unsigned threads = options.task_threads;
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  b->pool = std::make_unique<commands::TaskPool>(threads);
  b->env.tasks = b->pool->executor();
  b->blocking = std::make_unique<commands::BlockingPool>(
      options.blocking_threads != 0 ? options.blocking_threads : commands::kBlockingThreads);
  b->env.blocking = b->blocking.get();
  b->env.folders = platform::known_folders();
  b->dispatcher.groups = options.groups.empty() ? std::span<const commands::CommandGroup>(commands::builtin_groups)
                                                : options.groups;
  b->dispatcher.env = &b->env;
  b->post_main = std::move(options.post_main);
  b->env.post_main = b->post_main;

  ServerOptions so;
  so.key = b->key;
  so.files = options.files.empty() ? embedded_ui() : options.files;
  so.csp = b->config.csp;
  so.asset_roots = options.asset_roots.empty() ? resolve_asset_roots(b->config) : std::move(options.asset_roots);
  Backend* raw = b.get();
  so.on_call = [raw](commands::Call call) {
    auto shared = std::make_shared<commands::Call>(std::move(call));
    raw->post_main([raw, shared] { route_call(*raw, *shared); });
  };
  // The page's address keeps the port of the first start while that port is free, so the page's
  // origin, and the storage the view keeps for it, stay the same from run to run. A port another
  // program holds gives this run a new one; the kept port stays for the next start.
  const std::optional<std::uint16_t> kept_port = remembered_page_port(b->env.folders.data);
  std::expected<std::shared_ptr<Server>, std::string> server = std::unexpected(std::string());
  if (kept_port) {
    ServerOptions on_kept = so;
    on_kept.port = *kept_port;
    server = start_server(std::move(on_kept));
    if (!server)
      std::fprintf(stderr, "[Tarnwick] the page's port %u is taken (%s): this run's page has a new address\n",
                   static_cast<unsigned>(*kept_port), server.error().c_str());
  }
  if (!server) server = start_server(std::move(so));
  if (!server) return std::unexpected(server.error());
  if (!kept_port) remember_page_port(b->env.folders.data, server_port(**server));
  b->server = std::move(*server);
  b->env.send_event = [raw](std::string_view event, std::string_view payload) { emit_event(*raw->server, event, payload); };
  b->env.send_counted_event = [raw](std::string_view event, std::string_view payload,
                                    std::shared_ptr<EventBacklog> backlog) {
    emit_event(*raw->server, event, payload, std::move(backlog));
  };
  b->env.app = {b->config.product_name, b->config.version, b->config.identifier};
  // The game an earlier run of the launcher started, when it still runs, is this run's game.
  game::take_back_recorded_game(b->env.folders, b->env.send_event, game::system_game_processes(), *b->env.game_threads);
  register_plugins(*b, commands::plugin_group::core_commands);
  register_plugins(*b, commands::shell_plugin_group::commands);
  b->env.updater = std::make_shared<updater::UpdaterState>(
      updater::UpdaterConfig{b->config.updater.pubkey, b->config.version, updater::running_executable()});
  register_plugins(*b, commands::plugin_group::updater_commands);
  return b;
}

void stop_backend(Backend& backend) {
  // The game runs on without the launcher: its readers and watcher leave now, before the server and
  // the windows their lines and its end would go to; its record stays for the next start.
  backend.env.game_threads->stop();
  // Every fetch and export that reads the flag ends now, so the pools below have nothing long to
  // wait for whatever runs.
  backend.env.stopping->store(true);
  // What the page handed over for the close (leaving a room, going offline, closing its session),
  // and its keepalive requests still under way, get a few seconds to reach the service.
  if (backend.env.page_http) backend.env.page_http->finish_on_close(shell_plugins::kCloseWait);
  if (backend.server) stop_server(*backend.server);
  if (backend.pool) {
    // Running downloads, launches and retry waits end now, so leaving never sits out a back-off of
    // a fetch that cannot succeed. The flag is cleared again once the tasks are gone; their tokens
    // stay tripped.
    cancel_at_exit();
    // A sign-in's listener still waiting for the browser ends too, and none of them is left to
    // answer the page once it is gone.
    accounts::end_ms_oauth_listeners();
    ely::end_ely_oauth_listeners();
    // The LAN bridge's sessions end with the back end: their channels belong to its task pool, and
    // the session table lives on for the whole process.
    {
      auto table = lan_bridge::lan_bridge_sessions();
      std::lock_guard lock(table->mutex);
      for (auto& [id, session] : table->sessions) lan_bridge::shutdown_lan_session(session);
      table->sessions.clear();
    }
    backend.pool->stop();
    if (backend.blocking) backend.blocking->stop();
    download_cancel_flag().store(false);
  }
}

}  // namespace tarnwick::bridge
