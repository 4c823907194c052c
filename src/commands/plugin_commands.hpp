#pragma once
// The shell's own plug-in operations ("plugin:NAME|OP"), declared as command rows like every other
// command: application information, window-to-window events and the window controls. The window
// operations act on a `WindowOps` that the desktop shell supplies for the calling window; without a
// desktop shell (headless) that group is not registered and the calls are refused.
#include <optional>
#include <string>
#include <string_view>

#include "commands/row.hpp"

namespace tarnwick::commands {

// What the page may ask the shell about its own window.
struct WindowOps {
  virtual ~WindowOps() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
  virtual void set_focus() = 0;
  virtual void set_title(std::string_view title) = 0;
  virtual std::string title() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual double scale_factor() const = 0;
  // The game's start and end: safe from any thread; a shell without them does nothing.
  virtual void hide() {}
  virtual void show_and_focus() {}
};

template <>
struct Inject<AppInfo> {
  static const AppInfo& get(Env& env, const Call&) { return env.app; }
};
template <>
struct Inject<WindowOps> {
  static WindowOps& get(Env& env, const Call& call) { return *env.window_of(call.window); }
};

namespace plugin_group {

std::string app_version(const AppInfo& app);
std::string app_name(const AppInfo& app);
std::string app_identifier(const AppInfo& app);
// Sends an event that every window receives.
std::expected<void, std::string> emit(Env& env, std::string_view event, std::optional<nlohmann::json> payload);

inline constexpr CommandDef core_commands[] = {
    row<"plugin:app|version", Kind::sync, &app_version>(),
    row<"plugin:app|name", Kind::sync, &app_name>(),
    row<"plugin:app|identifier", Kind::sync, &app_identifier>(),
    row<"plugin:event|emit", Kind::sync, &emit, "event", "payload?">(),
};

void minimize(WindowOps& w);
void toggle_maximize(WindowOps& w);
void close(WindowOps& w);
void start_dragging(WindowOps& w);
void set_focus(WindowOps& w);
void set_title(WindowOps& w, std::string_view value);
std::string title(const WindowOps& w);
bool is_maximized(const WindowOps& w);
bool is_minimized(const WindowOps& w);
bool is_visible(const WindowOps& w);
bool is_focused(const WindowOps& w);
double scale_factor(const WindowOps& w);

inline constexpr CommandDef window_commands[] = {
    row<"plugin:window|minimize", Kind::sync, &minimize>(),
    row<"plugin:window|toggle_maximize", Kind::sync, &toggle_maximize>(),
    row<"plugin:window|close", Kind::sync, &close>(),
    row<"plugin:window|start_dragging", Kind::sync, &start_dragging>(),
    row<"plugin:window|set_focus", Kind::sync, &set_focus>(),
    row<"plugin:window|set_title", Kind::sync, &set_title, "value">(),
    row<"plugin:window|title", Kind::sync, &title>(),
    row<"plugin:window|is_maximized", Kind::sync, &is_maximized>(),
    row<"plugin:window|is_minimized", Kind::sync, &is_minimized>(),
    row<"plugin:window|is_visible", Kind::sync, &is_visible>(),
    row<"plugin:window|is_focused", Kind::sync, &is_focused>(),
    row<"plugin:window|scale_factor", Kind::sync, &scale_factor>(),
};

}  // namespace plugin_group
}  // namespace tarnwick::commands
