/*
 * Carries out the shell's plug-in commands on top of the environment and the window host. Each
 * window control goes through on_target, which finds the window with target_window and then runs a
 * small lambda on it, so a missing window gives the same error everywhere. Events and updater
 * progress leave through the environment's event sink. The updater commands share one state per
 * environment, which Inject hands out at the end of the file.
 */
#include "commands/plugin_commands.hpp"

#include <mutex>
#include <type_traits>
#include <utility>

namespace tarnwick::commands::plugin_group {

std::string app_version(const AppInfo& app) { return app.version; }
std::string app_name(const AppInfo& app) { return app.product_name; }
std::string app_identifier(const AppInfo& app) { return app.identifier; }

std::expected<void, std::string> emit(Env& env, std::string_view event, std::optional<nlohmann::json> payload) {
  // Checked before the sink, so an empty name is an error even when nobody would receive the
  // event.
  if (event.empty()) return std::unexpected(std::string("the event name is empty"));
  // A missing payload is sent as the JSON text null, so receivers still get something they can
  // parse. With no sink the call succeeds and sends nothing.
  if (env.send_event) env.send_event(event, payload ? json::to_compact(*payload) : std::string("null"));
  return {};
}

Target target_window(WindowHost& host, const Call& call, const std::optional<std::string>& label) {
  // Only an absent label falls back to the calling window. A label that is present but empty is
  // looked up as it stands.
  const std::string& name = label ? *label : call.window;
  if (WindowOps* w = host.find(name)) return w;
  return std::unexpected("window not found: " + name);
}

namespace {
// Runs `fn` on the target window and answers what it gives.
template <class Fn>
auto on_target(WindowHost& host, const Call& call, const std::optional<std::string>& label, Fn fn)
    -> std::expected<decltype(fn(std::declval<WindowOps&>())), std::string> {
  auto w = target_window(host, call, label);
  // The lookup's error passes through and fn is not run.
  if (!w) return std::unexpected(std::move(w.error()));
  // A void operation has no value to put in the result, so it runs first and an empty success is
  // returned. In both branches the first star opens the expected and the second follows the window
  // pointer.
  if constexpr (std::is_void_v<decltype(fn(**w))>) {
    fn(**w);
    return {};
  } else {
    return fn(**w);
  }
}
}  // namespace

Done minimize(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { w.minimize(); });
}
Done toggle_maximize(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { w.toggle_maximize(); });
}
Done close(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { w.close(); });
}
Done start_dragging(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { w.start_dragging(); });
}
Done set_focus(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { w.set_focus(); });
}
Done set_title(WindowHost& h, const Call& c, std::optional<std::string> l, std::string_view value) {
  // The view is captured without a copy, which is enough because on_target runs the lambda before
  // it returns.
  return on_target(h, c, l, [value](WindowOps& w) { w.set_title(value); });
}
std::expected<std::string, std::string> title(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.title(); });
}
std::expected<bool, std::string> is_maximized(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.is_maximized(); });
}
std::expected<bool, std::string> is_minimized(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.is_minimized(); });
}
std::expected<bool, std::string> is_visible(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.is_visible(); });
}
std::expected<bool, std::string> is_focused(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.is_focused(); });
}
std::expected<double, std::string> scale_factor(WindowHost& h, const Call& c, std::optional<std::string> l) {
  return on_target(h, c, l, [](WindowOps& w) { return w.scale_factor(); });
}
std::vector<std::string> get_all_windows(WindowHost& host) { return host.labels(); }

Done create_webview_window(WindowHost& host, const WebviewWindowOptions& options) {
  // Windows are found by label, so one without a label is refused before the host is asked.
  if (options.label.empty()) return std::unexpected(std::string("the window label is empty"));
  // Labels must be unique. Testing here gives the page a message that names the label already
  // taken.
  if (host.find(options.label) != nullptr) return std::unexpected("a window with the label " + options.label + " already exists");
  return host.create(options);
}

std::expected<void, std::string> updater_download(Env& env, updater::UpdaterState& state) {
  return updater::download(state, env.send_event);
}
std::expected<void, std::string> updater_download_and_install(Env& env, updater::UpdaterState& state) {
  return updater::download_and_install(state, env.send_event);
}

}  // namespace tarnwick::commands::plugin_group

namespace tarnwick::commands {

// Returns a reference, not a copy, so separate check, download and install calls work on the same
// state. The environment's own state wins; the fallback is built on first need, and call_once
// makes concurrent first calls share a single one. Being static, it outlives the call and serves
// every environment that has no updater.
updater::UpdaterState& Inject<updater::UpdaterState>::get(Env& env, const Call&) {
  static std::once_flag once;
  static std::shared_ptr<updater::UpdaterState> none;
  if (env.updater) return *env.updater;
  std::call_once(once, [] { none = std::make_shared<updater::UpdaterState>(updater::UpdaterConfig{}); });
  return *none;
}

}  // namespace tarnwick::commands
