// The LAN bridge's throughput and memory, with the launcher run headless as a player's machine runs
// it. A relay client on the bridge socket plays both pages: each "lan-bridge-data" event of the
// guest session becomes a `lan_bridge_write` to the host session and back, one write in flight per
// session, as the page's pump does. A fake game client on the guest port and a fake LAN server
// behind the host send random bytes each way at once; each side checks the SHA-256 of what it got.
// Baselines in the same run:
//   - the same endpoints joined by a plain socket copy (a thread per direction, 16 KiB reads);
//   - the same relay client joined to a loopback stand-in that frames the same way (each 16 KiB
//     read sent as the same base64 JSON event, one write in flight) without the launcher: the
//     bridge server library alone, with a reader and a writer thread per socket.
// Prints MB/s each way for all three and both ratios, and the launcher's peak resident memory over
// idle, also in a second round where the relay client stops reading for 3 s mid-transfer, and in a
// third where it stops for 5 s while the game sends 100 MiB (the window must stay connected and the
// stream arrive whole).
// Goals: at least 0.8 x the stand-in's throughput; peak resident at most 48 MiB over idle.
// Then the tunnel's round trip: the game sends 64 bytes that the LAN world echoes, through both
// bridges and the relay, with the launcher held to two cores. Printed: the median against the same
// echo over a bare channel (a plain socket copy in place of bridges and relay), the added round trip
// (goal <= 2 ms), and the median again while 64 head lookups wait on a skin server that never
// answers (goal: within 2 x of the quiet median). Five runs, each with its own baseline.
//   bench_lan_bridge [path to tarnwick] [MiB each way, 64; 0: the round trips alone]
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <openssl/evp.h>
#include <signal.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/server.hpp"
#include "core/data_uri.hpp"
#include "core/event_backlog.hpp"
#include "support/temp_dir.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;  // tarnwick::json is the launcher's own record reader
using namespace tarnwick;

namespace {

constexpr std::size_t kRead = 16 * 1024;
constexpr std::size_t kMaxBacklog = 4 * 1024 * 1024;
const auto kLoopback = asio::ip::address_v4::loopback();

std::string sha256(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(d), n);
}

std::string random_bytes(std::size_t n, std::uint64_t seed) {
  std::string out(n, '\0');
  std::mt19937_64 gen(seed);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = gen();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// One direction's bytes and when their last byte arrived.
struct Direction {
  std::string sent;
  std::string digest;
  std::atomic<bool> done{false};
  std::atomic<bool> intact{false};
  Clock::time_point finished;
};

// Sends `d.sent` on the socket while another thread reads the other direction's bytes.
void send_all(tcp::socket& s, const Direction& d) {
  boost::system::error_code ec;
  for (std::size_t at = 0; at < d.sent.size() && !ec; at += kRead)
    asio::write(s, asio::buffer(d.sent.data() + at, std::min(kRead, d.sent.size() - at)), ec);
}

void receive_all(tcp::socket& s, Direction& d) {
  std::string got;
  got.reserve(d.sent.size());
  std::vector<char> buf(64 * 1024);
  boost::system::error_code ec;
  while (got.size() < d.sent.size()) {
    const std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec) break;
    got.append(buf.data(), n);
  }
  d.finished = Clock::now();
  d.intact = sha256(got) == d.digest;
  d.done = true;
}

// The fake game client and the fake LAN server, each sending its direction and checking the other.
struct Endpoints {
  Direction to_host;  // game client -> LAN server
  Direction to_game;  // LAN server -> game client
  asio::io_context io;
  tcp::acceptor lan{io, tcp::endpoint(kLoopback, 0)};
  std::vector<std::thread> threads;
  tcp::socket game{io}, world{io};
  Clock::time_point started;

  explicit Endpoints(std::size_t bytes) : Endpoints(bytes, bytes) {}
  Endpoints(std::size_t game_to_lan, std::size_t lan_to_game) {
    to_host.sent = random_bytes(game_to_lan, 1);
    to_game.sent = random_bytes(lan_to_game, 2);
    to_host.digest = sha256(to_host.sent);
    to_game.digest = sha256(to_game.sent);
  }
  std::uint16_t lan_port() const { return lan.local_endpoint().port(); }
  // Accepts the LAN connection on a thread of its own (it may come before or after the game's).
  void accept_world() {
    threads.emplace_back([this] {
      boost::system::error_code ec;
      lan.accept(world, ec);
      if (ec) return;
      world.set_option(tcp::no_delay(true));
      std::thread receiver([this] { receive_all(world, to_host); });
      send_all(world, to_game);
      receiver.join();
    });
  }
  void connect_game(std::uint16_t port) {
    game.connect(tcp::endpoint(kLoopback, port));
    game.set_option(tcp::no_delay(true));
    started = Clock::now();
    threads.emplace_back([this] { receive_all(game, to_game); });
    threads.emplace_back([this] { send_all(game, to_host); });
  }
  // Until both directions are complete; false after `limit`, or soon after the relay ended.
  bool wait(std::chrono::seconds limit, const std::atomic<bool>& relay_ended) {
    auto until = Clock::now() + limit;
    bool ended = false;
    while (!(to_host.done && to_game.done)) {
      if (!ended && relay_ended) {
        ended = true;
        until = std::min(until, Clock::now() + std::chrono::seconds(2));
      }
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  ~Endpoints() {
    boost::system::error_code ec;
    ::shutdown(lan.native_handle(), SHUT_RDWR);  // ends an accept still waiting
    game.shutdown(tcp::socket::shutdown_both, ec);
    world.shutdown(tcp::socket::shutdown_both, ec);
    for (auto& t : threads) t.join();
    game.close(ec);
    world.close(ec);
  }
};

struct Speeds {
  double to_host = 0, to_game = 0;  // MB/s
  bool ok = false;
};

Speeds speeds(const Endpoints& e, bool finished) {
  const auto mbs = [&](const Direction& d) {
    const double s = std::chrono::duration<double>(d.finished - e.started).count();
    return static_cast<double>(d.sent.size()) / 1e6 / s;
  };
  return {mbs(e.to_host), mbs(e.to_game), finished && e.to_host.intact && e.to_game.intact};
}

// ---- baseline 1: a plain socket copy ----------------------------------------------------------

// Takes one game connection on `guest`, connects to the world's port and copies both ways (a
// thread per direction, 16 KiB reads) until both sides have closed.
std::thread copy_proxy(asio::io_context& io, tcp::acceptor& guest, std::uint16_t world_port) {
  return std::thread([&io, &guest, world_port] {
    tcp::socket from_game = guest.accept();
    tcp::socket to_world(io);
    to_world.connect(tcp::endpoint(kLoopback, world_port));
    from_game.set_option(tcp::no_delay(true));
    to_world.set_option(tcp::no_delay(true));
    const auto copy = [](tcp::socket& a, tcp::socket& b) {
      std::vector<char> buf(kRead);
      boost::system::error_code ec;
      for (;;) {
        const std::size_t n = a.read_some(asio::buffer(buf), ec);
        if (ec) break;
        asio::write(b, asio::buffer(buf.data(), n), ec);
        if (ec) break;
      }
      b.shutdown(tcp::socket::shutdown_send, ec);
    };
    std::thread back([&] { copy(to_world, from_game); });
    copy(from_game, to_world);
    back.join();
  });
}

Speeds plain_copy(std::size_t bytes) {
  Endpoints e(bytes);
  asio::io_context io;
  tcp::acceptor guest(io, tcp::endpoint(kLoopback, 0));
  e.accept_world();
  std::thread proxy = copy_proxy(io, guest, e.lan_port());
  e.connect_game(guest.local_endpoint().port());
  const std::atomic<bool> never{false};
  const bool finished = e.wait(std::chrono::seconds(120), never);
  Speeds s = speeds(e, finished);
  boost::system::error_code ec;
  e.game.shutdown(tcp::socket::shutdown_both, ec);
  e.world.shutdown(tcp::socket::shutdown_both, ec);
  proxy.join();
  return s;
}

// ---- the relay client (both pages) ------------------------------------------------------------

// Joins the guest and host sessions over one command socket: every data event of one becomes a
// write to the other, one write in flight per session. Runs until `stop` or the socket closes.
class Relay {
 public:
  Relay(std::uint16_t port, const std::string& target) : ws_(io_) {
    ws_.next_layer().connect(tcp::endpoint(kLoopback, port));
    ws_.next_layer().set_option(tcp::no_delay(true));
    ws_.read_message_max(64 * 1024 * 1024);
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
  }
  // A call answered before the relay starts; its answer text ("ok" value or error).
  std::optional<Json> call(const std::string& cmd, Json args) {
    const int id = next_id_++;
    send(Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump());
    beast::flat_buffer buf;
    for (;;) {
      buf.clear();
      boost::system::error_code ec;
      ws_.read(buf, ec);
      if (ec) return std::nullopt;
      Json frame = Json::parse(beast::buffers_to_string(buf.data()), nullptr, false);
      if (frame.is_object() && frame.contains("id") && frame["id"] == id) {
        if (frame.contains("err")) {
          std::fprintf(stderr, "%s failed: %s\n", cmd.c_str(), frame["err"].dump().c_str());
          return std::nullopt;
        }
        return frame.value("ok", Json());
      }
      if (frame.is_object() && frame.contains("event")) handle_event(frame);
    }
  }
  // A call whose answer the relay ignores.
  void fire(const std::string& cmd, const Json& args) {
    send(Json{{"id", next_id_++}, {"cmd", cmd}, {"args", args}}.dump());
  }
  // Relays until the socket closes; stalls once for `stall` after `stall_after` data events.
  void run(std::chrono::milliseconds stall, std::size_t stall_after) {
    beast::flat_buffer buf;
    std::size_t events = 0;
    for (;;) {
      buf.clear();
      boost::system::error_code ec;
      ws_.read(buf, ec);
      if (ec) return;
      const std::string text = beast::buffers_to_string(buf.data());
      Json frame = Json::parse(text, nullptr, false);
      if (!frame.is_object()) continue;
      if (frame.contains("event")) {
        if (handle_event(frame) && ++events == stall_after && stall.count() > 0) std::this_thread::sleep_for(stall);
      } else if (frame.contains("id")) {
        const int id = frame["id"].get<int>();
        if (frame.contains("err")) std::fprintf(stderr, "write failed: %s\n", frame["err"].dump().c_str());
        for (auto& [session, q] : queues_) {
          if (q.in_flight == id) {
            q.in_flight = 0;
            pump(session);
          }
        }
      }
    }
  }
  void close() {
    boost::system::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  }

 private:
  struct Queue {
    std::deque<std::string> chunks;
    int in_flight = 0;
  };
  bool handle_event(Json& frame) {
    if (frame["event"] != "lan-bridge-data") return false;
    const Json& p = frame["payload"];
    const std::string to = p["session_id"] == "g" ? "h" : "g";
    queues_[to].chunks.push_back(p["data_b64"].get<std::string>());
    pump(to);
    return true;
  }
  void pump(const std::string& session) {
    Queue& q = queues_[session];
    if (q.in_flight != 0 || q.chunks.empty()) return;
    q.in_flight = next_id_++;
    std::string frame = R"({"id":)" + std::to_string(q.in_flight) + R"(,"cmd":"lan_bridge_write","args":{"sessionId":")" +
                        session + R"(","dataB64":")" + q.chunks.front() + "\"}}";
    q.chunks.pop_front();
    send(frame);
  }
  void send(const std::string& frame) {
    ws_.text(true);
    boost::system::error_code ec;
    ws_.write(asio::buffer(frame), ec);
  }

  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  int next_id_ = 1;
  std::map<std::string, Queue> queues_;
};

// ---- baseline 2: the framing stand-in ---------------------------------------------------------

// The bridge server library with the two sockets behind it: each read of a socket leaves as a data
// event; each write goes to a writer thread of its socket and is answered once written.
class StandIn {
 public:
  explicit StandIn(std::uint16_t lan_port) : lan_port_(lan_port) {
    bridge::ServerOptions options;
    options.key = "k";
    options.on_call = [this](commands::Call call) { on_call(std::move(call)); };
    options.log = [](std::string_view) {};
    server_ = *bridge::start_server(std::move(options));
  }
  ~StandIn() {
    ::shutdown(guest_.native_handle(), SHUT_RDWR);
    for (auto* s : {&sockets_.at("g"), &sockets_.at("h")}) {
      {
        std::lock_guard lock(mutex_);
        s->closing = true;
      }
      cv_.notify_all();
      boost::system::error_code ec;
      s->socket.shutdown(tcp::socket::shutdown_both, ec);
    }
    for (auto& t : threads_) t.join();
    bridge::stop_server(*server_);
  }
  std::uint16_t port() const { return bridge::server_port(*server_); }
  std::uint16_t guest_port() const { return guest_.local_endpoint().port(); }
  // Accepts the game on the guest port and connects to the LAN server, then starts the readers.
  void start() {
    threads_.emplace_back([this] {
      boost::system::error_code ec;
      guest_.accept(sockets_.at("g").socket, ec);
      if (!ec) sockets_.at("h").socket.connect(tcp::endpoint(kLoopback, lan_port_), ec);
      if (ec) return;
      for (const char* id : {"g", "h"}) {
        sockets_.at(id).socket.set_option(tcp::no_delay(true));
        readers_.emplace_back([this, id] { read_loop(id); });
        readers_.emplace_back([this, id] { write_loop(id); });
      }
      for (auto& t : readers_) t.join();
    });
  }

 private:
  struct Side {
    tcp::socket socket;
    std::deque<commands::Call> writes;
    bool closing = false;
    explicit Side(asio::io_context& io) : socket(io) {}
  };
  void on_call(commands::Call call) {
    if (call.cmd != "lan_bridge_write") {
      call.respond.ok("null");
      return;
    }
    const std::string id = call.args.value("sessionId", "");
    {
      std::lock_guard lock(mutex_);
      sockets_.at(id).writes.push_back(std::move(call));
    }
    cv_.notify_all();
  }
  // Reads the next block only while less than 4 MiB of this socket's events wait unsent, as the
  // launcher's pump does (without it the bridge closes a window that falls 64 MiB behind).
  void read_loop(const std::string& id) {
    auto backlog = std::make_shared<EventBacklog>();
    std::mutex m;
    std::condition_variable released;
    backlog->on_release([&] {
      std::lock_guard lock(m);
      released.notify_all();
    });
    std::vector<char> buf(kRead);
    boost::system::error_code ec;
    for (;;) {
      {
        std::unique_lock lock(m);
        released.wait(lock, [&] { return backlog->bytes() < kMaxBacklog; });
      }
      const std::size_t n = sockets_.at(id).socket.read_some(asio::buffer(buf), ec);
      if (ec) break;
      std::string payload = R"({"session_id":")" + id + R"(","data_b64":")" +
                            data_uri::base64_encode(std::string_view(buf.data(), n)) + "\"}";
      bridge::emit_event(*server_, "lan-bridge-data", payload, backlog);
    }
    backlog->on_release({});
  }
  void write_loop(const std::string& id) {
    Side& side = sockets_.at(id);
    for (;;) {
      commands::Call call;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return side.closing || !side.writes.empty(); });
        if (side.closing) return;
        call = std::move(side.writes.front());
        side.writes.pop_front();
      }
      auto bytes = data_uri::base64_decode(call.args["dataB64"].get<std::string>());
      boost::system::error_code ec;
      if (bytes) asio::write(side.socket, asio::buffer(*bytes), ec);
      call.respond.ok("null");
    }
  }

  std::uint16_t lan_port_;
  asio::io_context io_;
  tcp::acceptor guest_{io_, tcp::endpoint(kLoopback, 0)};
  std::map<std::string, Side> sockets_ = [this] {
    std::map<std::string, Side> m;
    m.emplace("g", Side(io_));
    m.emplace("h", Side(io_));
    return m;
  }();
  std::shared_ptr<bridge::Server> server_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::thread> threads_, readers_;
};

Speeds framing_stand_in(std::size_t bytes) {
  Endpoints e(bytes);
  e.accept_world();
  StandIn stand_in(e.lan_port());
  Relay relay(stand_in.port(), "/ipc?key=k");
  stand_in.start();
  std::atomic<bool> relay_ended{false};
  std::thread relaying([&] {
    relay.run(std::chrono::milliseconds(0), 0);
    relay_ended = true;
  });
  e.connect_game(stand_in.guest_port());
  const bool finished = e.wait(std::chrono::seconds(120), relay_ended);
  relay.close();
  relaying.join();
  return speeds(e, finished);
}

// ---- the launcher -----------------------------------------------------------------------------

// A line of /proc/<pid>/status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

struct Launcher {
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string key;
};

// Starts `bin --headless` with its folders in `home` and reads the page address it prints.
std::optional<Launcher> start_launcher(const std::string& bin, const std::filesystem::path& home,
                                      const std::vector<std::pair<std::string, std::string>>& env = {},
                                      bool two_cores = false) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
      setenv(var, home.c_str(), 1);
    setenv("DISPLAY", "", 1);
    setenv("WAYLAND_DISPLAY", "", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (two_cores) {
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      CPU_SET(0, &cpus);
      CPU_SET(1, &cpus);
      sched_setaffinity(0, sizeof cpus, &cpus);
    }
    execl(bin.c_str(), bin.c_str(), "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  // http://127.0.0.1:PORT/#key=KEY
  const auto colon = line.rfind(':');
  const auto hash = line.find("#key=");
  if (colon == std::string::npos || hash == std::string::npos) {
    std::fprintf(stderr, "unexpected first line: %s\n", line.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return Launcher{pid, static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1))), line.substr(hash + 5)};
}

struct LauncherRound {
  Speeds speeds;
  double idle_mib = 0, peak_mib = 0;
};

// `stall`: how long the relay stops reading, once a third of the data events have come.
std::optional<LauncherRound> launcher_round(const std::string& bin, std::size_t game_to_lan, std::size_t lan_to_game,
                                            std::chrono::milliseconds stall) {
  testing::TempDir home("bench-lan-home");
  auto launcher = start_launcher(bin, home.path());
  if (!launcher) return std::nullopt;
  LauncherRound out;
  {
    Endpoints e(game_to_lan, lan_to_game);
    Relay relay(launcher->port, "/ipc?key=" + launcher->key);
    auto guest_port = relay.call("lan_bridge_start_guest", {{"sessionId", "g"}});
    e.accept_world();
    auto host = relay.call("lan_bridge_start_host", {{"sessionId", "h"}, {"lanPort", e.lan_port()}});
    auto allowed = relay.call("lan_bridge_guest_allow_forward", {{"sessionId", "g"}});
    if (!guest_port || !guest_port->is_number() || !host || !allowed) {
      kill(launcher->pid, SIGTERM);
      waitpid(launcher->pid, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the start-up work settle
    const std::size_t idle = status_bytes(launcher->pid, "VmRSS");
    {
      std::ofstream reset("/proc/" + std::to_string(launcher->pid) + "/clear_refs");
      reset << "5";  // restarts the peak count
    }
    const std::size_t stall_after = (game_to_lan + lan_to_game) / kRead / 3;
    std::atomic<bool> relay_ended{false};
    std::thread relaying([&] {
      relay.run(stall, stall_after);
      relay_ended = true;
    });
    e.connect_game(guest_port->get<std::uint16_t>());
    const bool finished = e.wait(std::chrono::seconds(120), relay_ended);
    const std::size_t peak = status_bytes(launcher->pid, "VmHWM");
    out.speeds = speeds(e, finished);
    out.idle_mib = static_cast<double>(idle) / (1024.0 * 1024.0);
    out.peak_mib = static_cast<double>(peak - std::min(peak, idle)) / (1024.0 * 1024.0);
    relay.close();
    relaying.join();
  }
  kill(launcher->pid, SIGTERM);
  waitpid(launcher->pid, nullptr, 0);
  return out;
}

// ---- round trips ------------------------------------------------------------------------------

constexpr std::size_t kPing = 64;
constexpr int kPings = 300;

// A LAN world that echoes every byte back.
struct EchoWorld {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(kLoopback, 0)};
  tcp::socket socket{io};
  std::thread thread;
  EchoWorld() {
    thread = std::thread([this] {
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      if (ec) return;
      socket.set_option(tcp::no_delay(true));
      std::vector<char> buf(kRead);
      for (;;) {
        const std::size_t n = socket.read_some(asio::buffer(buf), ec);
        if (ec) break;
        asio::write(socket, asio::buffer(buf.data(), n), ec);
        if (ec) break;
      }
      socket.shutdown(tcp::socket::shutdown_send, ec);
    });
  }
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }
  ~EchoWorld() {
    ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    boost::system::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    thread.join();
  }
};

// The median round trip in milliseconds of `kPings` echoes on a connected game socket (after a
// warm-up); a negative value when the echo broke off.
double median_round_trip(tcp::socket& game) {
  game.set_option(tcp::no_delay(true));
  std::string ping(kPing, 'p'), back(kPing, '\0');
  std::vector<double> took;
  boost::system::error_code ec;
  for (int i = 0; i < kPings + 20; ++i) {
    const auto t0 = Clock::now();
    asio::write(game, asio::buffer(ping), ec);
    if (!ec) asio::read(game, asio::buffer(back), ec);
    if (ec) return -1;
    if (i >= 20) took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(took.begin(), took.end());
  return took[took.size() / 2];
}

// The echo over a bare channel: one plain socket copy between the game and the world.
double bare_round_trip() {
  EchoWorld world;
  asio::io_context io;
  tcp::acceptor guest(io, tcp::endpoint(kLoopback, 0));
  std::thread proxy = copy_proxy(io, guest, world.port());
  tcp::socket game(io);
  game.connect(tcp::endpoint(kLoopback, guest.local_endpoint().port()));
  const double median = median_round_trip(game);
  boost::system::error_code ec;
  game.shutdown(tcp::socket::shutdown_both, ec);
  proxy.join();
  return median;
}

// The echo through the launcher's two sessions and the relay; with `waiting_heads`, 64 head
// lookups wait on a skin server that takes connections and never answers.
double launcher_round_trip(const std::string& bin, bool waiting_heads) {
  asio::io_context io;
  tcp::acceptor silent(io, tcp::endpoint(kLoopback, 0));  // never accepts: the system holds the connections
  const std::string silent_url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  testing::TempDir home("bench-lan-rtt");
  auto launcher = start_launcher(bin, home.path(),
                                 {{"TARNWICK_GAME_SESSION_URL", silent_url},
                                  {"TARNWICK_GAME_SERVICES_URL", silent_url},
                                  {"TARNWICK_SKIN_RENDER_URL", silent_url}},
                                 true);
  if (!launcher) return -1;
  double median = -1;
  {
    EchoWorld world;
    Relay relay(launcher->port, "/ipc?key=" + launcher->key);
    auto guest_port = relay.call("lan_bridge_start_guest", {{"sessionId", "g"}});
    auto host = relay.call("lan_bridge_start_host", {{"sessionId", "h"}, {"lanPort", world.port()}});
    auto allowed = relay.call("lan_bridge_guest_allow_forward", {{"sessionId", "g"}});
    if (guest_port && guest_port->is_number() && host && allowed) {
      if (waiting_heads) {
        char uuid[33];
        for (int i = 0; i < 64; ++i) {
          std::snprintf(uuid, sizeof uuid, "%032x", i + 1);
          relay.fire("get_mc_avatar", {{"uuid", uuid}});
        }
      }
      std::thread relaying([&] { relay.run(std::chrono::milliseconds(0), 0); });
      tcp::socket game(io);
      game.connect(tcp::endpoint(kLoopback, guest_port->get<std::uint16_t>()));
      median = median_round_trip(game);
      boost::system::error_code ec;
      game.shutdown(tcp::socket::shutdown_both, ec);
      relay.close();
      relaying.join();
    }
  }
  kill(launcher->pid, SIGKILL);  // the waiting lookups would hold a polite exit for minutes
  waitpid(launcher->pid, nullptr, 0);
  return median;
}

void print_speeds(const char* what, const Speeds& s) {
  std::printf("  %-36s game->LAN %7.1f MB/s   LAN->game %7.1f MB/s%s\n", what, s.to_host, s.to_game,
              s.ok ? "" : "   (INCOMPLETE OR CORRUPTED)");
}

// The throughput rounds; the number of failed ones.
int throughput_rounds(const std::string& bin, std::size_t mib) {
  const std::size_t bytes = mib * 1024 * 1024;
  std::printf("LAN bridge, %zu MiB each way at once\n", mib);
  const Speeds plain = plain_copy(bytes);
  const Speeds framed = framing_stand_in(bytes);
  print_speeds("plain socket copy:", plain);
  print_speeds("framing stand-in (no launcher):", framed);
  int failures = !plain.ok || !framed.ok;
  using std::chrono::milliseconds;
  struct Round {
    const char* name;
    std::size_t game_to_lan, lan_to_game;
    milliseconds stall;
  };
  const Round rounds[] = {
      {"launcher", bytes, bytes, milliseconds(0)},
      {"launcher, relay stops reading for 3 s mid-transfer", bytes, bytes, milliseconds(3000)},
      {"launcher, relay stops reading for 5 s while the game sends 100 MiB", 100u << 20, 1u << 20, milliseconds(5000)},
  };
  for (const Round& r : rounds) {
    auto round = launcher_round(bin, r.game_to_lan, r.lan_to_game, r.stall);
    if (!round) {
      std::printf("  %s: failed to start\n", r.name);
      ++failures;
      continue;
    }
    std::printf("%s:\n", r.name);
    print_speeds("launcher:", round->speeds);
    if (r.stall.count() == 0) {
      std::printf("  ratio to the framing stand-in: game->LAN %.2f  LAN->game %.2f  (goal >= 0.8)\n",
                  round->speeds.to_host / framed.to_host, round->speeds.to_game / framed.to_game);
      std::printf("  ratio to the plain copy:       game->LAN %.2f  LAN->game %.2f  (for the record)\n",
                  round->speeds.to_host / plain.to_host, round->speeds.to_game / plain.to_game);
    }
    std::printf("  peak resident over idle (%.1f MiB): +%.1f MiB  (goal <= 48)\n", round->idle_mib, round->peak_mib);
    failures += !round->speeds.ok;
  }

  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string bin =
      argc > 1 ? argv[1] : (std::filesystem::path(argv[0]).parent_path() / ".." / "src" / "tarnwick").string();
  const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  if (!std::filesystem::exists(bin)) {
    std::fprintf(stderr, "%s not found\n", bin.c_str());
    return 1;
  }
  int failures = 0;
  if (mib > 0) failures += throughput_rounds(bin, mib);

  std::printf("tunnel round trip, %zu bytes echoed by the LAN world, launcher on two cores, medians of %d:\n", kPing,
              kPings);
  std::printf("  run   bare channel   both bridges   added (goal <= 2 ms)   64 lookups waiting (goal <= 2 x)\n");
  for (int run = 1; run <= 5; ++run) {
    const double bare = bare_round_trip();
    const double quiet = launcher_round_trip(bin, false);
    const double busy = launcher_round_trip(bin, true);
    if (bare < 0 || quiet < 0 || busy < 0) {
      std::printf("  %d     the echo broke off\n", run);
      ++failures;
      continue;
    }
    std::printf("  %d   %9.3f ms   %9.3f ms   %7.3f ms (x %.1f)       %9.3f ms (x %.2f)\n", run, bare, quiet,
                quiet - bare, quiet / bare, busy, busy / quiet);
  }
  return failures ? 1 : 0;
}
