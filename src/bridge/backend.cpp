#include "bridge/backend.hpp"

#include <boost/asio/post.hpp>

#include <thread>

#include "bridge/invoke_key.hpp"
#include "commands/registry.hpp"

namespace tarnwick::bridge {

namespace asio = boost::asio;

std::string not_allowed_text(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

void register_plugin(Backend& backend, std::string operation, PluginHandler handler) {
  backend.plugins.insert_or_assign(std::move(operation), std::move(handler));
}

void route_call(Backend& backend, commands::Call& call) {
  if (call.cmd.starts_with("plugin:")) {
    auto it = backend.plugins.find(call.cmd);
    if (it == backend.plugins.end() || !plugin_allowed(backend.config, call.cmd, call.window, call.local_page)) {
      call.respond.error(not_allowed_text(call.cmd));
      return;
    }
    it->second(call);
    return;
  }
  if (!commands::dispatch_command(backend.dispatcher, call)) {
    call.respond.error(commands::not_found_text(call.cmd));
  }
}

namespace {

std::string compact(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// The shell's core services that need no native window: application information and events.
void register_core_plugins(Backend& b) {
  Backend* backend = &b;
  register_plugin(b, "plugin:app|version", [backend](commands::Call& c) { c.respond.ok(compact(backend->config.version)); });
  register_plugin(b, "plugin:app|name", [backend](commands::Call& c) { c.respond.ok(compact(backend->config.product_name)); });
  register_plugin(b, "plugin:app|identifier", [backend](commands::Call& c) { c.respond.ok(compact(backend->config.identifier)); });
  // Window-to-window events: a page sends an event that every window receives.
  register_plugin(b, "plugin:event|emit", [backend](commands::Call& c) {
    const nlohmann::json* event = c.args.is_object() && c.args.contains("event") ? &c.args["event"] : nullptr;
    if (event == nullptr || !event->is_string() || event->get_ref<const std::string&>().empty()) {
      c.respond.error("invalid args `event` for command `emit`: missing or empty event name");
      return;
    }
    std::string payload = c.args.contains("payload") ? compact(c.args["payload"]) : "null";
    emit_event(*backend->server, event->get_ref<const std::string&>(), payload);
    c.respond.ok("null");
  });
}

}  // namespace

std::expected<std::unique_ptr<Backend>, std::string> start_backend(AppConfig config, BackendOptions options) {
  auto b = std::make_unique<Backend>();
  b->config = std::move(config);
  auto key = make_invoke_key();
  if (!key) return std::unexpected(key.error());
  b->key = std::move(*key);
  unsigned threads = options.task_threads;
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  b->pool = std::make_unique<asio::thread_pool>(threads);
  b->env.tasks = b->pool->get_executor();
  b->dispatcher.groups = options.groups.empty() ? std::span<const commands::CommandGroup>(commands::builtin_groups)
                                                : options.groups;
  b->dispatcher.env = &b->env;
  b->post_main = std::move(options.post_main);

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
  auto server = start_server(std::move(so));
  if (!server) return std::unexpected(server.error());
  b->server = std::move(*server);
  b->env.send_event = [raw](std::string_view event, std::string_view payload) { emit_event(*raw->server, event, payload); };
  register_core_plugins(*b);
  return b;
}

void stop_backend(Backend& backend) {
  if (backend.server) stop_server(*backend.server);
  if (backend.pool) {
    backend.pool->stop();
    backend.pool->join();
  }
}

}  // namespace tarnwick::bridge
