/*
 * Runs the dialog, page HTTP and process commands by passing each to an interface held by Env or
 * injected into the call. Dialog options are first flattened into a request, which choose or
 * question gives to the DialogHost; the coroutine then waits until the host calls done. The HTTP
 * steps that wait use the same callback bridge, and share their state through the rid. Without a
 * dialog host or process control the command answers with an error text instead.
 */
#include "commands/shell_plugin_commands.hpp"

#include <utility>

#include "commands/completion.hpp"

namespace tarnwick::commands::shell_plugin_group {

namespace asio = boost::asio;

namespace {

// An absent title or path becomes an empty string, so the host cannot tell the two apart.
FileDialogRequest request_of(FileDialogRequest::Mode mode, const std::optional<std::string>& title,
                             const std::optional<std::string>& default_path, std::vector<DialogFilter> filters) {
  FileDialogRequest r;
  r.mode = mode;
  r.title = title.value_or("");
  r.default_path = default_path.value_or("");
  r.filters = std::move(filters);
  return r;
}

// Waits for the host's file dialog. A cancelled dialog is a success with no paths, so callers must
// test the error and the inner optional separately.
asio::awaitable<DialogChoice> choose(Env& env, FileDialogRequest request) {
  if (env.dialogs == nullptr) co_return std::unexpected(std::string(kNoDialogText));
  DialogHost* host = env.dialogs;
  // Named first: g++ 12 destroys a temporary of a co_await expression twice.
  std::function<void(std::function<void(DialogChoice)>)> start =
      [host, request = std::move(request)](std::function<void(DialogChoice)> done) mutable {
        // Moving the request out of the capture needs the mutable lambda and empties it, so start
        // may be called only once.
        host->choose_files(std::move(request), std::move(done));
      };
  DialogChoice chosen = co_await await_completion<DialogChoice>(std::move(start));
  co_return chosen;
}

// The two-button and one-button dialogs all end here. It takes the request by value, so the text
// lives in the coroutine's frame while the dialog is open; env must outlive the wait.
Choice question(Env& env, MessageDialogRequest request) {
  if (env.dialogs == nullptr) co_return std::unexpected(std::string(kNoDialogText));
  DialogHost* host = env.dialogs;
  using Answer = std::expected<bool, std::string>;
  std::function<void(std::function<void(Answer)>)> start =
      [host, request = std::move(request)](std::function<void(Answer)> done) mutable {
        host->ask(std::move(request), std::move(done));
      };
  Answer answer = co_await await_completion<Answer>(std::move(start));
  co_return answer;
}

// Only the kind has a default of its own, "info"; missing titles and labels become empty strings.
// A one-button message, for example, passes no reject label and so sends "".
MessageDialogRequest message_of(MessageDialogRequest::Buttons buttons, std::string message,
                                std::optional<std::string> title, std::optional<std::string> kind,
                                std::optional<std::string> accept, std::optional<std::string> reject) {
  MessageDialogRequest r;
  r.buttons = buttons;
  r.message = std::move(message);
  r.title = title.value_or("");
  r.kind = kind.value_or("info");
  r.accept_label = accept.value_or("");
  r.reject_label = reject.value_or("");
  return r;
}

}  // namespace

asio::awaitable<std::expected<DialogPaths, std::string>> open_dialog(Env& env, OpenDialogOptions options) {
  using Mode = FileDialogRequest::Mode;
  // A folder request wins over multiple: with both set the mode is open_folder, and one path is
  // answered.
  const Mode mode = options.directory ? Mode::open_folder : options.multiple ? Mode::open_files : Mode::open_file;
  FileDialogRequest request = request_of(mode, options.title, options.defaultPath, std::move(options.filters));
  auto chosen = co_await choose(env, std::move(request));
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  // The many flag fixes the JSON shape by what was asked, not by the number chosen: one file
  // picked with multiple set is still written as a list of one. The flags are still readable here
  // because only the filters were moved out of options.
  co_return DialogPaths{std::move(*chosen), options.multiple && !options.directory};
}

asio::awaitable<std::expected<std::optional<std::string>, std::string>> save_dialog(Env& env,
                                                                                   SaveDialogOptions options) {
  FileDialogRequest request =
      request_of(FileDialogRequest::Mode::save, options.title, options.defaultPath, std::move(options.filters));
  auto chosen = co_await choose(env, std::move(request));
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  // Cancelling and an empty list both answer null; the second test also keeps front() off an empty
  // vector.
  if (!*chosen || (*chosen)->empty()) co_return std::optional<std::string>();
  co_return std::optional<std::string>((*chosen)->front());
}

// Not a coroutine itself: it builds the request and returns question's awaitable, which owns the
// moved strings.
Choice ask_dialog(Env& env, std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                  std::optional<std::string> yes, std::optional<std::string> no) {
  return question(env, message_of(MessageDialogRequest::Buttons::yes_no, std::move(message), std::move(title),
                                  std::move(kind), std::move(yes), std::move(no)));
}

Choice confirm_dialog(Env& env, std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                      std::optional<std::string> ok, std::optional<std::string> cancel) {
  return question(env, message_of(MessageDialogRequest::Buttons::ok_cancel, std::move(message), std::move(title),
                                  std::move(kind), std::move(ok), std::move(cancel)));
}

asio::awaitable<std::expected<void, std::string>> message_dialog(Env& env, std::string message,
                                                                 std::optional<std::string> title,
                                                                 std::optional<std::string> kind,
                                                                 std::optional<std::string> ok) {
  MessageDialogRequest request = message_of(MessageDialogRequest::Buttons::ok, std::move(message), std::move(title),
                                            std::move(kind), std::move(ok), std::nullopt);
  // Which way the dialog closed is dropped; only a failure to show it reaches the page.
  auto closed = co_await question(env, std::move(request));
  if (!closed) co_return std::unexpected(std::move(closed.error()));
  co_return std::expected<void, std::string>();
}

// Prepares the request under the scope of the caller's grant and returns a number or an error;
// sending is a separate step that takes a rid.
std::expected<std::uint64_t, std::string> http_fetch(shell_plugins::PageHttp& http, const core::UrlScope& scope,
                                                     shell_plugins::FetchConfig clientConfig) {
  return http.prepare(scope, std::move(clientConfig));
}

asio::awaitable<shell_plugins::HeadResult> http_fetch_send(shell_plugins::PageHttp& http, std::uint64_t rid) {
  using R = shell_plugins::HeadResult;
  // The client is captured by reference and the rid by value, so the client must outlive the wait.
  std::function<void(std::function<void(R)>)> start = [&http, rid](std::function<void(R)> done) {
    http.send(rid, std::move(done));
  };
  R head = co_await await_completion<R>(std::move(start));
  co_return head;
}

// Each call waits for a single ChunkResult, since one await is completed by one done.
asio::awaitable<shell_plugins::ChunkResult> http_fetch_read_body(shell_plugins::PageHttp& http, std::uint64_t rid) {
  using R = shell_plugins::ChunkResult;
  std::function<void(std::function<void(R)>)> start = [&http, rid](std::function<void(R)> done) {
    http.read_body(rid, std::move(done));
  };
  R piece = co_await await_completion<R>(std::move(start));
  co_return piece;
}

// Serves both the fetch_cancel and the fetch_cancel_body rows, so a change here affects both.
void http_fetch_cancel(shell_plugins::PageHttp& http, std::uint64_t rid) { http.cancel(rid); }

std::expected<void, std::string> exit_process(Env& env, std::optional<int> code) {
  if (env.process == nullptr) return std::unexpected(std::string("the launcher cannot end itself here"));
  // A missing code means exit status 0. The call returns before the launcher ends, so the success
  // below can still be sent as the answer.
  env.process->exit(code.value_or(0));
  return {};
}

std::expected<void, std::string> restart_process(Env& env) {
  if (env.process == nullptr) return std::unexpected(std::string("the launcher cannot restart itself here"));
  // A failed restart is passed on to the page as its error text.
  return env.process->restart();
}

}  // namespace tarnwick::commands::shell_plugin_group
