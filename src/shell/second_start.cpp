#include "shell/second_start.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/threads.hpp"
#include "platform/known_folders.hpp"
#include "platform/single_instance.hpp"
#include "platform/spawn.hpp"
#include "services/startup/second_instance.hpp"

namespace tarnwick::shell {
namespace {

namespace si = platform::single_instance;

// Carries second starts from the listener's thread to the main thread of whatever back end is attached.
struct Relay {
  std::mutex mutex;
  std::vector<si::Message> waiting;
  bridge::Backend* backend = nullptr;
  std::function<void()> show_and_focus;
  std::unique_ptr<si::Server> server;
  std::unique_ptr<si::DataFolderLock> data_lock;  // this launcher's data folder, held for its life
  std::filesystem::path data_dir;
  std::vector<std::string> argv;  // this start's own arguments, the program first
  // The wait for a restarted launcher; stopped and joined as the back end detaches, and last, so
  // that at exit it ends before anything above it does.
  std::unique_ptr<threads::Owner> restarts = std::make_unique<threads::Owner>();
};

Relay& relay() {
  static Relay r;
  return r;
}

// Called with the relay's mutex held.
void deliver(Relay& r, si::Message message) {
  bridge::Backend* backend = r.backend;
  auto show = r.show_and_focus;
  backend->post_main([backend, show, argv = std::move(message.argv)] {
    startup::SecondStartHooks hooks;
    hooks.emit = [backend](std::string_view event, std::string payload) {
      if (backend->env.send_event) backend->env.send_event(event, payload);
    };
    hooks.show_and_focus_main = [show] {
      if (show) show();
    };
    startup::on_second_instance(hooks, argv);
  });
}


void on_second_start(si::Message m) {
  Relay& r = relay();
  std::lock_guard lock(r.mutex);
  if (r.backend) deliver(r, std::move(m));
  else r.waiting.push_back(std::move(m));
}

// Takes the data folder for this launcher, or hands `own` to the live launcher that holds it (one
// that listens at another socket: its start saw another runtime folder). Two full launchers never
// write one data folder's settings, accounts and builds at once.
// After a restart that did not come up: this launcher holds its socket and data folder again.
void take_instance_back(const std::filesystem::path& socket) {
  Relay& r = relay();
  auto again = si::acquire(socket, {}, &on_second_start);
  std::unique_ptr<si::DataFolderLock> data_lock;
  if (!r.data_dir.empty()) {
    if (auto claim = si::claim_data_folder(r.data_dir, socket); claim) data_lock = std::move(claim->lock);
  }
  std::lock_guard lock(r.mutex);
  if (again && again->server) r.server = std::move(again->server);
  r.data_lock = std::move(data_lock);
  if (r.backend && r.backend->server) {
    if (auto listening = bridge::retake_port(*r.backend->server); !listening)
      std::fprintf(stderr, "[Tarnwick] the page's port was not taken back: %s\n", listening.error().c_str());
  }
}

StartRole claim_data_folder(const std::filesystem::path& socket, const si::Message& own) {
  Relay& r = relay();
  if (r.data_dir.empty()) return StartRole::first;
  auto claim = si::claim_data_folder(r.data_dir, socket);
  if (!claim) {
    std::fprintf(stderr, "[Tarnwick] data folder lock unavailable: %s\n", claim.error().c_str());
    return StartRole::first;
  }
  if (claim->lock) {
    std::lock_guard lock(r.mutex);
    r.data_lock = std::move(claim->lock);
    return StartRole::first;
  }
  {
    std::lock_guard lock(r.mutex);
    r.server.reset();  // this start's own socket: nobody is to find a launcher here
  }
  if (claim->holder_socket && *claim->holder_socket != socket) {
    auto sent = si::forward_to(*claim->holder_socket, own);
    if (sent) return StartRole::forwarded;
    std::fprintf(stderr, "[Tarnwick] another launcher runs on %s but did not take this start's request (%s); this start ends\n",
                 r.data_dir.c_str(), sent.error().c_str());
    return StartRole::refused;
  }
  std::fprintf(stderr, "[Tarnwick] another launcher runs on %s; this start ends\n", r.data_dir.c_str());
  return StartRole::refused;
}

}  // namespace

StartRole forward_to_running_instance(int argc, char** argv) {
  relay().argv.assign(argv, argv + argc);
  relay().data_dir = platform::known_folders().data;
  auto socket = si::socket_path(application_identifier, relay().data_dir);
  std::vector<std::string> args;
  // "--headless" is this process's own switch, not a request for the running launcher.
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--headless") continue;
    args.emplace_back(argv[i]);
  }
  si::Message own;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  own.cwd = cwd.string();
  own.argv = startup::second_start_arguments(args, cwd);
  if (!socket) {
    std::fprintf(stderr, "[Tarnwick] single instance unavailable: %s\n", socket.error().c_str());
    return claim_data_folder({}, own);
  }
  auto outcome = si::acquire(*socket, own, &on_second_start);
  if (!outcome) {
    // A live launcher holds the instance: a second full launcher beside it would share its files.
    if (si::held(*socket)) {
      std::fprintf(stderr, "[Tarnwick] another launcher is running but did not take this start's request (%s); this start ends\n",
                   outcome.error().c_str());
      return StartRole::refused;
    }
    std::fprintf(stderr, "[Tarnwick] single instance unavailable: %s\n", outcome.error().c_str());
    return claim_data_folder({}, own);  // not listening: it names no socket
  }
  if (outcome->forwarded) return StartRole::forwarded;
  {
    std::lock_guard lock(relay().mutex);
    relay().server = std::move(outcome->server);
  }
  return claim_data_folder(*socket, own);
}

void attach_second_starts(bridge::Backend& backend, std::function<void()> show_and_focus) {
  Relay& r = relay();
  std::lock_guard lock(r.mutex);
  r.backend = &backend;
  r.show_and_focus = std::move(show_and_focus);
  for (auto& m : r.waiting) deliver(r, std::move(m));
  r.waiting.clear();
}

void detach_second_starts() {
  Relay& r = relay();
  std::unique_ptr<threads::Owner> restarts = std::make_unique<threads::Owner>();
  {
    std::lock_guard lock(r.mutex);
    r.backend = nullptr;
    r.show_and_focus = nullptr;
    r.restarts.swap(restarts);
  }
  // Outside the lock: the wait takes it to hand the instance back.
  restarts.reset();
}

std::expected<void, std::string> restart_instance(std::function<void()> end_this) {
  Relay& r = relay();
  std::vector<std::string> args;
  {
    std::lock_guard lock(r.mutex);
    args = r.argv;
  }
  if (args.empty()) return std::unexpected(std::string("the launcher's arguments are unknown"));
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the launcher's program: " + ec.message());
  auto socket = si::socket_path(application_identifier, r.data_dir);
  if (!socket) return std::unexpected(socket.error());

  // The new process must find no running launcher, or it would hand its arguments to this one, and
  // it binds the page's port, so that its page has this page's origin and finds what this one stored.
  // The open connections stay: the page gets its answer and this launcher's last events.
  {
    std::lock_guard lock(r.mutex);
    r.server.reset();
    r.data_lock.reset();
    if (r.backend && r.backend->server) bridge::release_port(*r.backend->server);
  }
  auto spawned = platform::spawn_program(exe.string(), args, {.new_session = true});
  if (!spawned) {
    take_instance_back(*socket);
    return std::unexpected("cannot start the launcher again: " + spawned.error());
  }
  const auto wait_for_new = [pid = *spawned, socket = *socket, end_this = std::move(end_this)](const threads::Stop& stop) {
    // Generous: a loaded machine may take a while to bring the new launcher up.
    for (int i = 0; i < 600; ++i) {
      if (si::held(socket)) return end_this();
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      // This launcher closes anyway: nothing to take back.
      if (!stop.wait_readable(-1, 50) && stop.requested()) return;
    }
    std::fprintf(stderr, "[Tarnwick] the restarted launcher did not start; this one runs on\n");
    take_instance_back(socket);
  };
  bool waiting = false;
  try {
    std::lock_guard lock(r.mutex);
    waiting = r.restarts->start(wait_for_new);
  } catch (const std::system_error&) {
  }
  if (!waiting) {
    take_instance_back(*socket);
    return std::unexpected(std::string("cannot wait for the restarted launcher"));
  }
  return {};
}

}  // namespace tarnwick::shell
