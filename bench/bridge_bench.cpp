// Command round trips over the real WebSocket bridge, and the time from exec to a ready bridge.
// Prints medians and p99s, each with its ratio to a baseline measured in the same run:
//   - round trips against a bare WebSocket echo on the same loopback (no dispatcher, no main thread),
//   - start-up against exec of /bin/true.
//   bench_bridge [path to tarnwick]
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bridge/backend.hpp"
#include "commands/result.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace tarnwick;

namespace {

commands::Answer bench_sync(commands::Env&, const commands::Call&) { return commands::answer_null(); }
asio::awaitable<commands::Answer> bench_async(commands::Env&, const commands::Call&) { co_return commands::answer_null(); }

constexpr commands::CommandDef kBench[] = {
    {"bench_sync", commands::Kind::sync, &bench_sync},
    {"bench_async", commands::Kind::async, nullptr, &bench_async},
};
constexpr commands::CommandGroup kGroups[] = {commands::CommandGroup(kBench)};

struct Stats {
  double median_us;
  double p99_us;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void print(const char* what, Stats s, Stats base) {
  std::printf("%-34s median %9.1f us  p99 %9.1f us   (x%.2f / x%.2f of baseline)\n", what, s.median_us, s.p99_us,
              s.median_us / base.median_us, s.p99_us / base.p99_us);
}

std::vector<double> round_trips(std::uint16_t port, const std::string& target, const std::string& frame, int n) {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.handshake("127.0.0.1:" + std::to_string(port), target);
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  beast::flat_buffer buf;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    ws.write(asio::buffer(frame));
    buf.clear();
    ws.read(buf);
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return out;
}

// The baseline: a WebSocket server that echoes each frame.
std::uint16_t start_echo(asio::io_context& ioc) {
  static tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  std::thread([&ioc] {
    tcp::socket s = acceptor.accept();
    s.set_option(tcp::no_delay(true));
    websocket::stream<tcp::socket> ws(std::move(s));
    ws.accept();
    beast::flat_buffer buf;
    beast::error_code ec;
    for (;;) {
      buf.clear();
      ws.read(buf, ec);
      if (ec) return;
      ws.text(true);
      ws.write(buf.data(), ec);
      if (ec) return;
    }
  }).detach();
  return acceptor.local_endpoint().port();
}

// Runs `argv` and returns the microseconds until its first stdout line (or its exit).
double time_to_first_line(const std::vector<std::string>& argv, pid_t* child_out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(fds[1]);
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') {
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  close(fds[0]);
  *child_out = pid;
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kCalls = 10000;
  // The back end with a main thread of its own, as in the headless launcher.
  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  std::thread main_thread([&] { main_loop.run(); });
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  options.groups = kGroups;
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().c_str());
    return 1;
  }
  const auto port = bridge::server_port(*(*backend)->server);
  const std::string target = "/ipc?key=" + (*backend)->key;

  asio::io_context echo_ioc;
  auto echo_port = start_echo(echo_ioc);
  const std::string frame_sync = R"({"id":1,"cmd":"bench_sync","args":{}})";
  const std::string frame_async = R"({"id":1,"cmd":"bench_async","args":{}})";
  round_trips(port, target, frame_sync, 500);  // warm-up
  auto base = stats(round_trips(echo_port, "/", frame_sync, kCalls));
  auto sync = stats(round_trips(port, target, frame_sync, kCalls));
  auto async = stats(round_trips(port, target, frame_async, kCalls));
  std::printf("%-34s median %9.1f us  p99 %9.1f us\n", "baseline: bare WebSocket echo", base.median_us, base.p99_us);
  print("10000 synchronous commands", sync, base);
  print("10000 asynchronous commands", async, base);
  bridge::stop_backend(**backend);
  work.reset();
  main_loop.stop();
  main_thread.join();

  // Exec to ready: the page address line is printed once the bridge listens and set-up has run.
  std::string bin = argc > 1 ? argv[1] : (std::filesystem::path(argv[0]).parent_path() / ".." / "src" / "tarnwick").string();
  if (!std::filesystem::exists(bin)) {
    std::printf("start-up: %s not found, skipped\n", bin.c_str());
    return 0;
  }
  std::vector<double> boot, truth;
  for (int i = 0; i < 20; ++i) {
    pid_t pid = 0;
    truth.push_back(time_to_first_line({"/bin/true"}, &pid));
    waitpid(pid, nullptr, 0);
    boot.push_back(time_to_first_line({bin, "--headless"}, &pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  auto t = stats(truth);
  std::printf("%-34s median %9.1f us  p99 %9.1f us\n", "baseline: exec of /bin/true", t.median_us, t.p99_us);
  print("exec to bridge ready (headless)", stats(boot), t);
  return 0;
}
