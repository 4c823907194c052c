#include "shell/second_start.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/single_instance.hpp"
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

}  // namespace

bool forward_to_running_instance(int argc, char** argv) {
  auto socket = si::socket_path();
  if (!socket) {
    std::fprintf(stderr, "[Tarnwick] single instance unavailable: %s\n", socket.error().c_str());
    return false;
  }
  si::Message own;
  // "--headless" is this process's own switch, not a request for the running launcher.
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--headless") continue;
    own.argv.emplace_back(argv[i]);
  }
  std::error_code ec;
  own.cwd = std::filesystem::current_path(ec).string();
  auto outcome = si::acquire(*socket, own, [](si::Message m) {
    Relay& r = relay();
    std::lock_guard lock(r.mutex);
    if (r.backend) deliver(r, std::move(m));
    else r.waiting.push_back(std::move(m));
  });
  if (!outcome) {
    std::fprintf(stderr, "[Tarnwick] single instance unavailable: %s\n", outcome.error().c_str());
    return false;
  }
  if (outcome->forwarded) return true;
  relay().server = std::move(outcome->server);
  return false;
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
  std::lock_guard lock(r.mutex);
  r.backend = nullptr;
  r.show_and_focus = nullptr;
}

}  // namespace tarnwick::shell
