// Command round trips over the real WebSocket bridge, the time from exec to a ready bridge, and the
// memory one large frame costs the bridge.
// Prints medians and p99s, each with its ratio to a baseline measured in the same run:
//   - round trips against a bare WebSocket echo on the same loopback (no dispatcher, no main thread),
//   - start-up against exec of /bin/true;
// and the rise of peak resident memory while the bridge takes one large call, as a ratio to the
// frame's size.
//   bench_bridge [path to tarnwick]
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/backend.hpp"
#include "bridge/server.hpp"
#include "commands/result.hpp"

// Live and peak bytes of this process's C++ heap, for the memory one call costs regardless of how
// the system's allocator hands pages back.
std::atomic<std::size_t> g_heap_live{0};
std::atomic<std::size_t> g_heap_peak{0};

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t live = g_heap_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_heap_peak.load();
  while (live > peak && !g_heap_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  g_heap_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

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

// A line of /proc/self/status, in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// One call whose argument is a large text (a theme's CSS, the largest thing a command takes), sent
// to the bridge alone by a child process, so the sender's own copy is not counted here. Must run
// before this process starts any thread.
void big_frame_memory(bool fragmented) {
  constexpr std::size_t kCss = bridge::kMaxFrameBytes - 1024;
  // The CSS as the page's JSON.stringify writes it: quotes, backslashes and line ends escaped.
  std::string frame;
  frame.reserve(kCss + 256);
  frame = R"({"id":1,"cmd":"save_custom_theme_css","args":{"themeId":"t","css":")";
  while (frame.size() < kCss) frame += R"(.panel > .row { color: #0b1530; content: \"\\201C\"; }\n)";
  frame += "\"}}";
  int port_pipe[2];
  if (pipe(port_pipe) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    std::uint16_t port = 0;
    if (read(port_pipe[0], &port, sizeof port) != sizeof port) _exit(1);
    asio::io_context ioc;
    websocket::stream<tcp::socket> ws(ioc);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws.handshake("127.0.0.1:" + std::to_string(port), "/ipc?key=k");
    ws.auto_fragment(fragmented);
    ws.write(asio::buffer(frame));
    beast::flat_buffer buf;
    ws.read(buf);
    _exit(0);
  }
  close(port_pipe[0]);
  std::size_t received = 0;
  bridge::ServerOptions options;
  options.key = "k";
  options.on_call = [&received](commands::Call call) {
    received = call.args["css"].get_ref<const std::string&>().size();
    call.respond.ok("null");
  };
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // restarts the peak count where the system allows it
  }
  const std::size_t before = status_bytes("VmRSS");
  const std::size_t heap_before = g_heap_live.load();
  g_heap_peak.store(heap_before);
  auto server = bridge::start_server(std::move(options));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return;
  }
  const std::uint16_t port = bridge::server_port(**server);
  if (write(port_pipe[1], &port, sizeof port) != sizeof port) return;
  close(port_pipe[1]);
  int status = 0;
  waitpid(child, &status, 0);
  const std::size_t peak = status_bytes("VmHWM");
  const double heap_rise = static_cast<double>(g_heap_peak.load() - heap_before);
  bridge::stop_server(**server);
  const double mib = 1024.0 * 1024.0;
  const double rise = static_cast<double>(peak - std::min(peak, before));
  const double size = static_cast<double>(frame.size());
  std::printf("%-34s %5.1f MiB frame (%.1f MiB of text): peak heap +%.1f MiB (x%.2f of the frame), "
              "peak resident +%.1f MiB (x%.2f)\n",
              fragmented ? "one large call, 4 KiB fragments" : "one large call, one frame", size / mib,
              static_cast<double>(received) / mib, heap_rise / mib, heap_rise / size, rise / mib, rise / size);
}

}  // namespace

int main(int argc, char** argv) {
  big_frame_memory(false);  // sent as one frame, as a browser sends it
  big_frame_memory(true);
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
