#include "commands/plugin_commands.hpp"

namespace tarnwick::commands::plugin_group {

std::string app_version(const AppInfo& app) { return app.version; }
std::string app_name(const AppInfo& app) { return app.product_name; }
std::string app_identifier(const AppInfo& app) { return app.identifier; }

std::expected<void, std::string> emit(Env& env, std::string_view event, std::optional<nlohmann::json> payload) {
  if (event.empty()) return std::unexpected(std::string("the event name is empty"));
  if (env.send_event) env.send_event(event, payload ? json::to_compact(*payload) : std::string("null"));
  return {};
}

void minimize(WindowOps& w) { w.minimize(); }
void toggle_maximize(WindowOps& w) { w.toggle_maximize(); }
void close(WindowOps& w) { w.close(); }
void start_dragging(WindowOps& w) { w.start_dragging(); }
void set_focus(WindowOps& w) { w.set_focus(); }
void set_title(WindowOps& w, std::string_view value) { w.set_title(value); }
std::string title(const WindowOps& w) { return w.title(); }
bool is_maximized(const WindowOps& w) { return w.is_maximized(); }
bool is_minimized(const WindowOps& w) { return w.is_minimized(); }
bool is_visible(const WindowOps& w) { return w.is_visible(); }
bool is_focused(const WindowOps& w) { return w.is_focused(); }
double scale_factor(const WindowOps& w) { return w.scale_factor(); }

}  // namespace tarnwick::commands::plugin_group
