#pragma once
// A LAN bridge on a private table and thread pool, with every event and diagnostic line recorded, a
// controllable clock for the retry waits and the forward timeout, and blocking game sockets with
// deadlines.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/data_uri.hpp"
#include "services/lan_bridge/lan_bridge.hpp"

namespace tarnwick::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

inline constexpr auto kDeadline = 15s;

struct Status {
  std::string state;
  std::optional<std::string> detail;
  bool operator==(const Status&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Status& s) {
  return o << s.state << "(" << s.detail.value_or("-") << ")";
}

struct LanBridgeFixture : ::testing::Test {
  asio::thread_pool pool{3};
  lan_bridge::LanApp app;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> events;  // (name, payload)
  struct DataSeen {
    std::size_t next = 0;  // events decoded so far
    std::string bytes;
  };
  std::map<std::string, DataSeen> data_seen;  // by session
  std::vector<std::string> lines;
  std::vector<long> sleeps;  // every wait asked for, in ms
  std::atomic<bool> hold_sleeps{false};
  std::atomic<int> released{0};  // waits let through while held

  LanBridgeFixture() {
    app.tasks = pool.get_executor();
    app.table = std::make_shared<lan_bridge::SessionTable>();
    app.send_event = [this](std::string_view e, std::string_view p) { record(events, e, p); };
    app.log = [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
      changed.notify_all();
    };
    app.sleep = [this](std::chrono::milliseconds ms) -> asio::awaitable<void> {
      int ticket;
      {
        std::lock_guard lock(mutex);
        sleeps.push_back(static_cast<long>(ms.count()));
        ticket = static_cast<int>(sleeps.size());
        changed.notify_all();
      }
      asio::steady_timer t(co_await asio::this_coro::executor);
      // A held wait ends when the test lets it through; a free one at once (a short real tick).
      do {
        t.expires_after(1ms);
        co_await t.async_wait(asio::use_awaitable);
      } while (hold_sleeps && released.load() < ticket);
    };
  }
  ~LanBridgeFixture() override {
    lan_bridge::lan_bridge_stop(app, std::nullopt);
    hold_sleeps = false;
    pool.join();
  }

  void record(std::vector<std::pair<std::string, std::string>>& into, std::string_view e, std::string_view p) {
    std::lock_guard lock(mutex);
    into.emplace_back(e, p);
    changed.notify_all();
  }
  // Checks on every recorded change and every few milliseconds (some conditions change elsewhere).
  bool wait_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::unique_lock lock(mutex);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      changed.wait_for(lock, 5ms);
    }
    return true;
  }
  // Statuses of one session, in order.
  std::vector<Status> statuses_locked(const std::string& id) {
    std::vector<Status> out;
    for (const auto& [e, p] : events) {
      if (e != lan_bridge::kStatusEvent) continue;
      auto j = nlohmann::json::parse(p);
      if (j["session_id"] != id) continue;
      out.push_back({j["state"], j.contains("detail") ? std::optional<std::string>(j["detail"]) : std::nullopt});
    }
    return out;
  }
  std::vector<Status> statuses(const std::string& id) {
    std::lock_guard lock(mutex);
    return statuses_locked(id);
  }
  // Waits until the session has reported `n` statuses in all.
  std::vector<Status> wait_statuses(const std::string& id, std::size_t n) {
    std::vector<Status> out;
    wait_until([&] { return (out = statuses_locked(id)).size() >= n; });
    return out;
  }
  std::size_t count_state(const std::string& id, std::string_view state) {
    std::size_t n = 0;
    for (const auto& s : statuses(id)) n += s.state == state;
    return n;
  }
  bool has_line(const std::string& line) {
    std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool wait_line(const std::string& line) {
    return wait_until([&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
  }
  // The bytes of every data event of the session, joined; also checks each event's size bound.
  // Each event is decoded once: the waits ask again and again while megabytes arrive, with the
  // lock held, and decoding everything each time would keep the senders waiting on that lock.
  std::string data_locked(const std::string& id) {
    DataSeen& seen = data_seen[id];
    if (seen.next > events.size()) seen = {};
    for (; seen.next < events.size(); ++seen.next) {
      const auto& [e, p] = events[seen.next];
      if (e != lan_bridge::kDataEvent) continue;
      auto j = nlohmann::json::parse(p);
      if (j["session_id"] != id) continue;
      auto bytes = data_uri::base64_decode(j["data_b64"].get<std::string>());
      EXPECT_TRUE(bytes);
      if (!bytes) continue;
      EXPECT_LE(bytes->size(), lan_bridge::kReadSize);
      seen.bytes += *bytes;
    }
    return seen.bytes;
  }
  // Clears what was recorded, with what data_locked decoded of it.
  void clear_events_locked() {
    events.clear();
    data_seen.clear();
  }
  // The check on what arrived is made under the lock too: the bridge's threads record beside it.
  bool wait_data(const std::string& id, const std::string& expected) {
    std::string seen;
    return wait_until([&] { return (seen = data_locked(id)).size() >= expected.size(); }) && seen == expected;
  }

  std::future<std::expected<void, std::string>> write_async(const std::string& id, std::string_view bytes) {
    return asio::co_spawn(pool, lan_bridge::lan_bridge_write(app, id, data_uri::base64_encode(bytes)), asio::use_future);
  }
  void write(const std::string& id, std::string_view bytes) {
    auto f = write_async(id, bytes);
    ASSERT_EQ(f.wait_for(kDeadline), std::future_status::ready);
    auto r = f.get();
    ASSERT_TRUE(r) << r.error();
  }
  void let_sleeps_through(int n = 1) {
    released += n;
  }
  std::size_t sleep_count() {
    std::lock_guard lock(mutex);
    return sleeps.size();
  }
};

// A blocking game socket whose reads give up after the deadline. (A receive time-out on the socket
// would not do: Asio's blocking read waits again, without a limit, when the system's read times out.)
struct GameSocket {
  asio::io_context io;
  tcp::socket socket{io};
  explicit GameSocket(std::uint16_t port) { socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port)); }
  explicit GameSocket(tcp::socket&& s) : socket(std::move(s)) {}
  // Up to `n` bytes: fewer when the peer closes or the deadline passes first.
  std::string read(std::size_t n) {
    std::string out;
    out.reserve(n);
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::vector<char> buf(64 * 1024);
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{socket.native_handle(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t got = ::recv(socket.native_handle(), buf.data(), std::min(buf.size(), n - out.size()), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out.append(buf.data(), static_cast<std::size_t>(got));
    }
    return out;
  }
  void send(std::string_view bytes) { asio::write(socket, asio::buffer(bytes)); }
  std::string local() const {
    auto e = socket.local_endpoint();
    return e.address().to_string() + ":" + std::to_string(e.port());
  }
};

// A port on which nothing listens (bound, so that no one else takes it, until `listen`).
struct FreePort {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  FreePort() {
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port = acceptor.local_endpoint().port();
  }
  void listen() { acceptor.listen(); }
  tcp::socket accept() { return acceptor.accept(); }
};

}  // namespace tarnwick::testing
