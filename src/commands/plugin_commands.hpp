#pragma once
// The shell's own plug-in operations ("plugin:NAME|OP"), declared as command rows like every other
// command: application information, window-to-window events and the window controls. A window
// operation acts on the window its optional "label" names, else on the calling window, through the
// `WindowOps` the desktop shell supplies; without a desktop shell (headless) that group is not
// registered and the calls are refused. Which window may call what is the permission table's
// business (bridge/app_config), checked before a row runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/row.hpp"
#include "services/updater/updater.hpp"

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

// A second window the main window's page asks for: one of the launcher's own pages, with a label.
struct WebviewWindowOptions {
  std::string label;
  std::string url;  // an address of the launcher's own page
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  bool resizable = true;
  bool decorations = true;
  bool center = false;
  bool focus = true;
};
TW_RECORD(WebviewWindowOptions, label, url, title, width, height, minWidth, minHeight, resizable, decorations, center,
          focus)
TW_RECORD_REQUIRED(WebviewWindowOptions, "label", "url")

// The payload of "window-destroyed", sent to every window when a window has gone.
struct WindowLabel {
  std::string label;
};
TW_RECORD(WindowLabel, label)

inline constexpr std::string_view kWindowDestroyedEvent = "window-destroyed";

// The payload of "file-drag": files dragged from the system over the main window, one event for each
// step (kind "enter", "over", "drop" or "leave"), the pointer in physical pixels of the window.
struct DragPosition {
  double x = 0;
  double y = 0;
};
TW_RECORD(DragPosition, x, y)

struct FileDrag {
  std::string kind;
  std::vector<std::string> paths;
  std::optional<DragPosition> position;
};
TW_RECORD(FileDrag, kind, paths, position)

inline constexpr std::string_view kFileDragEvent = "file-drag";

// The windows of a desktop shell beyond the controls of each one.
struct WindowHost {
  virtual ~WindowHost() = default;
  virtual WindowOps* find(std::string_view label) = 0;
  virtual std::vector<std::string> labels() const = 0;
  // Creates and shows the window; a label in use or an address outside the launcher is refused.
  virtual std::expected<void, std::string> create(const WebviewWindowOptions& options) = 0;
};

template <>
struct Inject<AppInfo> {
  static const AppInfo& get(Env& env, const Call&) { return env.app; }
};
template <>
struct Inject<WindowHost> {
  static WindowHost& get(Env& env, const Call&) { return *env.windows; }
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

// The window a call acts on: the one "label" names, else the caller's own.
using Target = std::expected<WindowOps*, std::string>;
Target target_window(WindowHost& host, const Call& call, const std::optional<std::string>& label);

using Done = std::expected<void, std::string>;
Done minimize(WindowHost& host, const Call& call, std::optional<std::string> label);
Done toggle_maximize(WindowHost& host, const Call& call, std::optional<std::string> label);
Done close(WindowHost& host, const Call& call, std::optional<std::string> label);
Done start_dragging(WindowHost& host, const Call& call, std::optional<std::string> label);
Done set_focus(WindowHost& host, const Call& call, std::optional<std::string> label);
Done set_title(WindowHost& host, const Call& call, std::optional<std::string> label, std::string_view value);
std::expected<std::string, std::string> title(WindowHost& host, const Call& call, std::optional<std::string> label);
std::expected<bool, std::string> is_maximized(WindowHost& host, const Call& call, std::optional<std::string> label);
std::expected<bool, std::string> is_minimized(WindowHost& host, const Call& call, std::optional<std::string> label);
std::expected<bool, std::string> is_visible(WindowHost& host, const Call& call, std::optional<std::string> label);
std::expected<bool, std::string> is_focused(WindowHost& host, const Call& call, std::optional<std::string> label);
std::expected<double, std::string> scale_factor(WindowHost& host, const Call& call, std::optional<std::string> label);
std::vector<std::string> get_all_windows(WindowHost& host);
Done create_webview_window(WindowHost& host, const WebviewWindowOptions& options);

inline constexpr CommandDef window_commands[] = {
    row<"plugin:window|minimize", Kind::sync, &minimize, "label?">(),
    row<"plugin:window|toggle_maximize", Kind::sync, &toggle_maximize, "label?">(),
    row<"plugin:window|close", Kind::sync, &close, "label?">(),
    row<"plugin:window|start_dragging", Kind::sync, &start_dragging, "label?">(),
    row<"plugin:window|set_focus", Kind::sync, &set_focus, "label?">(),
    row<"plugin:window|set_title", Kind::sync, &set_title, "label?", "value">(),
    row<"plugin:window|title", Kind::sync, &title, "label?">(),
    row<"plugin:window|is_maximized", Kind::sync, &is_maximized, "label?">(),
    row<"plugin:window|is_minimized", Kind::sync, &is_minimized, "label?">(),
    row<"plugin:window|is_visible", Kind::sync, &is_visible, "label?">(),
    row<"plugin:window|is_focused", Kind::sync, &is_focused, "label?">(),
    row<"plugin:window|scale_factor", Kind::sync, &scale_factor, "label?">(),
    row<"plugin:window|get_all_windows", Kind::sync, &get_all_windows>(),
    row<"plugin:webview|create_webview_window", Kind::sync, &create_webview_window, "options">(),
};

}  // namespace plugin_group

// ---- the self-updater: check, download, install (the page's update flow) -------------------------

template <>
struct Inject<updater::UpdaterState> {
  // A back end always sets one; an environment without it gets a state with no key and no
  // executable, whose downloads and installs are refused.
  static updater::UpdaterState& get(Env& env, const Call&);
};

namespace plugin_group {

std::expected<void, std::string> updater_download(Env& env, updater::UpdaterState& state);
std::expected<void, std::string> updater_download_and_install(Env& env, updater::UpdaterState& state);

inline constexpr CommandDef updater_commands[] = {
    row<"plugin:updater|check", Kind::async, &updater::check>(),
    row<"plugin:updater|download", Kind::async, &updater_download>(),
    row<"plugin:updater|install", Kind::async, &updater::install_update>(),
    row<"plugin:updater|download_and_install", Kind::async, &updater_download_and_install>(),
};

}  // namespace plugin_group
}  // namespace tarnwick::commands
