#pragma once
// The shell's plug-ins beyond the windows: the opener, the file and message dialogs and process
// control. What needs a native window goes through the small interfaces below, which the desktop
// shell implements; headless there is none and the dialog calls answer `kNoDialogText`. Address
// scopes come with the caller's grant (the permission table), never from the page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "commands/row.hpp"
#include "commands/seams.hpp"
#include "core/url_scope.hpp"
#include "services/shell_plugins/opener.hpp"
#include "services/shell_plugins/page_http.hpp"

namespace tarnwick::commands {

// ---- dialogs ----

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};
TW_RECORD(DialogFilter, name, extensions)

// The open dialog: one file, many files or one folder.
struct OpenDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;  // a folder to start in, or a file to start on
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
};
TW_RECORD(OpenDialogOptions, title, defaultPath, filters, multiple, directory)

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;  // the suggested file, or the folder to start in
  std::vector<DialogFilter> filters;
};
TW_RECORD(SaveDialogOptions, title, defaultPath, filters)

// What a file dialog asks the shell for.
struct FileDialogRequest {
  enum class Mode { open_file, open_files, open_folder, save };
  Mode mode = Mode::open_file;
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

// A question with one, or two, buttons.
struct MessageDialogRequest {
  enum class Buttons { ok, ok_cancel, yes_no };
  Buttons buttons = Buttons::ok;
  std::string message;
  std::string title;
  std::string kind;  // "info", "warning" or "error"
  std::string accept_label;
  std::string reject_label;
};

// The chosen paths: none when the player cancelled.
using DialogChoice = std::expected<std::optional<std::vector<std::string>>, std::string>;

// The desktop shell's dialogs, modal to the main window. Each call returns at once; `done` is
// called once, from any thread, when the dialog closes. A dialog asked for while another is open is
// refused through `done`.
struct DialogHost {
  virtual ~DialogHost() = default;
  virtual void choose_files(FileDialogRequest request, std::function<void(DialogChoice)> done) = 0;
  virtual void ask(MessageDialogRequest request, std::function<void(std::expected<bool, std::string>)> done) = 0;
};

inline constexpr std::string_view kNoDialogText =
    "No dialog can be shown: the launcher runs without a desktop window (headless)";
inline constexpr std::string_view kDialogBusyText = "Another dialog is open; close it first";

// The answer of the open dialog: a path, a list of paths (when many were asked for) or null.
struct DialogPaths {
  std::optional<std::vector<std::string>> paths;
  bool many = false;
};

}  // namespace tarnwick::commands

namespace tarnwick::json {

template <>
struct Codec<commands::DialogPaths> {
  static void write(Writer& w, const commands::DialogPaths& v) {
    if (!v.paths) w.raw("null");
    else if (v.many) write_value(w, *v.paths);
    else if (v.paths->empty()) w.raw("null");
    else write_value(w, v.paths->front());
  }
};

}  // namespace tarnwick::json

namespace tarnwick::commands::ts {

template <>
struct TsType<DialogPaths> {
  static std::string name(Registry&) { return "string | string[] | null"; }
};

}  // namespace tarnwick::commands::ts

namespace tarnwick::commands {

// ---- process control ----

// Ending and restarting the launcher, as the shell does it.
struct ProcessControl {
  virtual ~ProcessControl() = default;
  // Ends the launcher as a normal close does, with this exit status, once the answer is sent.
  virtual void exit(int code) = 0;
  // Starts the same program with the same arguments and ends this one once the new one holds the
  // single-instance lock.
  virtual std::expected<void, std::string> restart() = 0;
};

template <>
struct Inject<core::UrlScope> {
  // The grant's scope; a call that came without one may reach nothing.
  static const core::UrlScope& get(Env&, const Call& call) {
    static const core::UrlScope none;
    return call.scope ? *call.scope : none;
  }
};
template <>
struct Inject<shell_plugins::ItemRevealer> {
  static const shell_plugins::ItemRevealer& get(Env&, const Call&) { return shell_plugins::freedesktop_file_manager(); }
};

template <>
struct Inject<shell_plugins::PageHttp> {
  static shell_plugins::PageHttp& get(Env& env, const Call&) { return *env.page_http; }
};

namespace shell_plugin_group {

boost::asio::awaitable<std::expected<DialogPaths, std::string>> open_dialog(Env& env, OpenDialogOptions options);
boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> save_dialog(Env& env,
                                                                                          SaveDialogOptions options);
using Choice = boost::asio::awaitable<std::expected<bool, std::string>>;
Choice ask_dialog(Env& env, std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                  std::optional<std::string> yesButtonLabel, std::optional<std::string> noButtonLabel);
Choice confirm_dialog(Env& env, std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                      std::optional<std::string> okButtonLabel, std::optional<std::string> cancelButtonLabel);
boost::asio::awaitable<std::expected<void, std::string>> message_dialog(Env& env, std::string message,
                                                                        std::optional<std::string> title,
                                                                        std::optional<std::string> kind,
                                                                        std::optional<std::string> okButtonLabel);

// The page's HTTP client, one step a row.
std::expected<std::uint64_t, std::string> http_fetch(shell_plugins::PageHttp& http, const core::UrlScope& scope,
                                                     shell_plugins::FetchConfig clientConfig);
boost::asio::awaitable<shell_plugins::HeadResult> http_fetch_send(shell_plugins::PageHttp& http, std::uint64_t rid);
boost::asio::awaitable<shell_plugins::ChunkResult> http_fetch_read_body(shell_plugins::PageHttp& http,
                                                                        std::uint64_t rid);
void http_fetch_cancel(shell_plugins::PageHttp& http, std::uint64_t rid);

std::expected<void, std::string> exit_process(Env& env, std::optional<int> code);
std::expected<void, std::string> restart_process(Env& env);

inline constexpr CommandDef commands[] = {
    row<"plugin:opener|open_url", Kind::sync, &shell_plugins::open_url, "url", "with?">(),
    row<"plugin:opener|reveal_item_in_dir", Kind::async, &shell_plugins::reveal_item_in_dir, "path">(),
    row<"plugin:dialog|open", Kind::async, &open_dialog, "options">(),
    row<"plugin:dialog|save", Kind::async, &save_dialog, "options">(),
    row<"plugin:dialog|ask", Kind::async, &ask_dialog, "message", "title?", "kind?", "yesButtonLabel?",
        "noButtonLabel?">(),
    row<"plugin:dialog|confirm", Kind::async, &confirm_dialog, "message", "title?", "kind?", "okButtonLabel?",
        "cancelButtonLabel?">(),
    row<"plugin:dialog|message", Kind::async, &message_dialog, "message", "title?", "kind?", "okButtonLabel?">(),
    row<"plugin:http|fetch", Kind::sync, &http_fetch, "clientConfig">(),
    row<"plugin:http|fetch_send", Kind::async, &http_fetch_send, "rid">(),
    row<"plugin:http|fetch_read_body", Kind::async, &http_fetch_read_body, "rid">(),
    row<"plugin:http|fetch_cancel", Kind::sync, &http_fetch_cancel, "rid">(),
    row<"plugin:http|fetch_cancel_body", Kind::sync, &http_fetch_cancel, "rid">(),
    row<"plugin:process|exit", Kind::sync, &exit_process, "code?">(),
    row<"plugin:process|restart", Kind::sync, &restart_process>(),
};

}  // namespace shell_plugin_group
}  // namespace tarnwick::commands
