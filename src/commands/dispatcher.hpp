#pragma once
// The command dispatcher: finds a command by its exact name and runs it, synchronously on the calling
// (main) thread or as a task of the asynchronous runtime. Each command reads its own arguments.
// An asynchronous command runs where its row says (`Runs`): a coroutine body on the task pool, a
// body that waits on the blocking pool (executors.hpp).
#include <array>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "commands/call.hpp"
#include "core/event_backlog.hpp"
#include "core/folders.hpp"
#include "core/threads.hpp"
#include "services/startup/startup_requests.hpp"

namespace tarnwick::updater {
class UpdaterState;
}  // namespace tarnwick::updater

namespace tarnwick::shell_plugins {
class PageHttp;
std::shared_ptr<PageHttp> new_page_http();
}  // namespace tarnwick::shell_plugins

namespace tarnwick::settings {
class GameDirMoves;
std::shared_ptr<GameDirMoves> new_game_dir_moves();
}  // namespace tarnwick::settings

namespace tarnwick::commands {

namespace ts {
struct Registry;
struct Signature;
}  // namespace ts

// The result of a command body: its value as compact JSON text, or its error text.
using Answer = std::expected<std::string, std::string>;

// What the application says of itself (the shell's application handle).
struct AppInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
};

class BlockingPool;

struct WindowOps;
struct WindowHost;
struct DialogHost;
struct ProcessControl;

// Managed state and runtime handles that commands declare; never read from a call's JSON object.
struct Env {
  // The launcher's folders, built once at start-up.
  Folders folders;
  std::shared_ptr<startup::PendingMrpackPath> pending_mrpack = std::make_shared<startup::PendingMrpackPath>();
  std::shared_ptr<startup::PendingProfileLaunch> pending_launch =
      std::make_shared<startup::PendingProfileLaunch>();
  // Sends an event with a compact JSON payload to every window.
  std::function<void(std::string_view event, std::string_view payload_json)> send_event;
  // The same, counting the frame in a backlog until every window has written it; empty: not counted.
  std::function<void(std::string_view event, std::string_view payload_json, std::shared_ptr<EventBacklog> backlog)>
      send_counted_event;
  AppInfo app;
  // The controls of the window with a label; set by a desktop shell, which never answers null for a
  // window that can call.
  std::function<WindowOps*(std::string_view label)> window_of;
  // Every window of a desktop shell, for the window plug-in operations; null without one.
  WindowHost* windows = nullptr;
  // The desktop shell's dialogs; null headless, where dialog calls answer an error.
  DialogHost* dialogs = nullptr;
  // Ends or restarts the launcher; set by every shell.
  ProcessControl* process = nullptr;
  // The self-updater's state: the release found and the verified file waiting; set by the back end.
  std::shared_ptr<updater::UpdaterState> updater;
  // The page's HTTP client: its open requests by id.
  std::shared_ptr<shell_plugins::PageHttp> page_http = shell_plugins::new_page_http();
  // The task pool: coroutine bodies and the LAN bridge's strands; nothing on it waits.
  boost::asio::any_io_executor tasks;
  // The blocking pool: every asynchronous body that waits. Without one such a command is refused.
  BlockingPool* blocking = nullptr;
  // Runs a function on the main thread, after what is queued there; set by the back end. Without
  // it a staged synchronous row runs to its end at once.
  std::function<void(std::function<void()>)> post_main;
  // The game folder's data moves: one at a time, and whether one runs now.
  std::shared_ptr<settings::GameDirMoves> game_dir_moves = settings::new_game_dir_moves();
  // Set once the launcher closes: fetches and exports that read it end at once.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
  // The running game's output readers and exit watcher. Last, so that they are stopped and joined
  // before anything above they use is gone; the back end stops them first of all as it closes.
  std::shared_ptr<threads::Owner> game_threads = std::make_shared<threads::Owner>();
};

enum class Kind { sync, async };

// Where a command's body runs: the main thread (synchronous rows), the task pool (awaitable bodies
// and plain bodies that never wait), or the blocking pool (every other plain asynchronous body).
// A staged synchronous row starts on the main thread and answers after its work off it (row.hpp).
enum class Runs { main, tasks, blocking, staged };

using SyncHandler = Answer (*)(Env& env, const Call& call);
// Owns the call from here on and answers it, now or later.
using StagedHandler = void (*)(Env& env, Call& call);
// The call stays alive, owned by the task, until the handler's coroutine ends.
using AsyncHandler = boost::asio::awaitable<Answer> (*)(Env& env, const Call& call);

struct CommandDef {
  std::string_view name;
  Kind kind;
  SyncHandler sync = nullptr;
  AsyncHandler async = nullptr;
  Runs runs = Runs::main;
  // The body of an asynchronous row that runs on the blocking pool, read and run on a worker.
  SyncHandler blocking = nullptr;
  // A staged synchronous row (`sync` then runs it to its end at once, for callers without pools).
  StagedHandler staged = nullptr;
  // A blocking row's answer that needs no wait (a fresh cache file): tried where the call arrives,
  // before the row queues for the pool; true when it answered the call.
  bool (*at_once)(Env& env, Call& call) = nullptr;
  // Writes the TypeScript form of the arguments and the answer (the front end's generated types).
  void (*describe)(ts::Registry& types, ts::Signature& out) = nullptr;
};

using CommandGroup = std::span<const CommandDef>;

struct Dispatcher {
  std::span<const CommandGroup> groups;
  Env* env = nullptr;
};

const CommandDef* find_command(std::span<const CommandGroup> groups, std::string_view name);

// Called on the main thread for every call that is not a plug-in call. Returns false, leaving the call
// unanswered, when the name matches no command; the caller then refuses it with `not_found_text`.
bool dispatch_command(const Dispatcher& dispatcher, Call& call);

// Runs one command: a synchronous one to its end on the calling thread, an asynchronous one as a
// detached task that owns the call, on the task pool or the blocking pool as its row says.
void run_command(const CommandDef& def, Env& env, Call& call);

std::string not_found_text(std::string_view name);

// Sends a body's answer through the call's responder.
void answer(Call& call, Answer result);

}  // namespace tarnwick::commands
