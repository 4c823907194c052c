#include "services/discord/presence.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::discord {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;

// A stand-in for the Discord client on its local socket: answers the handshake with READY and each
// command with its nonce, and records every frame it receives.
class FakeDiscord {
 public:
  explicit FakeDiscord(fs::path socket) : socket_(std::move(socket)) { start(); }
  ~FakeDiscord() { stop(); }

  void start() {
    ::unlink(socket_.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_fd_, 4), 0);
    EXPECT_EQ(::pipe(wake_), 0);
    thread_ = std::thread([this] { serve(); });
  }

  // Ends the fake as a quitting Discord does: every connection and the socket go away.
  void stop() {
    if (!thread_.joinable()) return;
    EXPECT_EQ(::write(wake_[1], "x", 1), 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(socket_.c_str());
  }

  std::vector<Frame> frames() {
    std::lock_guard l(m_);
    return frames_;
  }
  int connections() {
    std::lock_guard l(m_);
    return connections_;
  }
  // Waits until `n` frames arrived (the close frame comes after the client's call returned).
  bool wait_frames(std::size_t n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10), [&] { return frames_.size() >= n; });
  }

 private:
  static bool read_all(int fd, char* p, std::size_t n) {
    while (n) {
      const ssize_t r = ::read(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  static void reply(int fd, Op op, const nlohmann::json& body) {
    const std::string bytes = encode_frame(op, body.dump());
    [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  void serve() {
    int conn = -1;
    for (;;) {
      pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}, {conn, POLLIN, 0}};
      if (::poll(fds, conn >= 0 ? 3 : 2, -1) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        const int c = ::accept(listen_fd_, nullptr, nullptr);
        if (conn >= 0) ::close(conn);
        conn = c;
        std::lock_guard l(m_);
        ++connections_;
        continue;
      }
      if (conn >= 0 && fds[2].revents) {
        char head[8];
        if (!read_all(conn, head, 8)) {
          ::close(conn);
          conn = -1;
          continue;
        }
        std::uint32_t op = 0, len = 0;
        std::memcpy(&op, head, 4);
        std::memcpy(&len, head + 4, 4);
        std::string payload(len, '\0');
        if (len && !read_all(conn, payload.data(), len)) {
          ::close(conn);
          conn = -1;
          continue;
        }
        {
          std::lock_guard l(m_);
          frames_.push_back({static_cast<Op>(op), payload});
        }
        cv_.notify_all();
        const auto body = nlohmann::json::parse(payload);
        if (op == 0) reply(conn, Op::frame, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}});
        else if (op == 1) reply(conn, Op::frame, {{"cmd", body["cmd"]}, {"evt", nullptr}, {"nonce", body["nonce"]}});
        else if (op == 2) {
          ::close(conn);
          conn = -1;
        }
      }
    }
    if (conn >= 0) ::close(conn);
  }

  fs::path socket_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Frame> frames_;
  int connections_ = 0;
};


nlohmann::json body(const Frame& f) { return nlohmann::json::parse(f.payload); }

struct DiscordTest : ::testing::Test {
  testing::TempDir runtime{"discord"};
  EnvGuard env;
  void SetUp() override {
    env.set("XDG_RUNTIME_DIR", runtime.path().native());
    env.unset("TMPDIR");
    env.unset("TMP");
    env.unset("TEMP");
    env.set("DISCORD_APPLICATION_ID", " 1234567890123456789 ");
    env.unset("DISCORD_RPC_SMALL_IMAGE_KEY");
  }
};

TEST_F(DiscordTest, HandshakeAndActivityFrames) {
  env.set("DISCORD_RPC_SMALL_IMAGE_KEY", "  tiny  ");
  // discord-ipc-0 is taken by something dead; the client goes on to discord-ipc-1.
  testing::write_file(runtime / "discord-ipc-0", "");
  FakeDiscord fake(runtime / "discord-ipc-1");
  Presence p;  // candidates from the environment

  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "я";
  update_discord_presence(p, "  " + cyrillic + "  ", std::string("   "), std::string("Mods"));

  auto frames = fake.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].op, Op::handshake);
  EXPECT_EQ(body(frames[0]), (nlohmann::json{{"v", 1}, {"client_id", "1234567890123456789"}}));
  EXPECT_EQ(frames[1].op, Op::frame);
  const auto set = body(frames[1]);
  EXPECT_EQ(set["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(set["args"]["pid"], ::getpid());
  EXPECT_TRUE(set["nonce"].is_string());
  const auto& a = set["args"]["activity"];
  EXPECT_EQ(a["details"], cyrillic.substr(0, 128 * 2));  // 128 characters of two bytes each
  EXPECT_FALSE(a.contains("state"));
  EXPECT_EQ(a["timestamps"]["start"], p.start_time_ms);
  EXPECT_GT(p.start_time_ms, 0u);
  EXPECT_EQ(a["assets"], (nlohmann::json{{"large_image", "launcher"}, {"large_text", "Tarnwick"},
                                         {"small_image", "tiny"}, {"small_text", "Tarnwick"}}));
  ASSERT_EQ(a["buttons"].size(), 2u);
  EXPECT_EQ(a["buttons"][0]["label"], "Telegram");
  EXPECT_EQ(a["buttons"][1]["label"], "Site");

  // The same connection carries the next update; a null tab shows "play".
  update_discord_presence(p, "Playing", std::string(" 1.20.1 Fabric "), std::nullopt);
  frames = fake.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(fake.connections(), 1);
  const auto b = body(frames[2])["args"]["activity"];
  EXPECT_EQ(b["state"], "1.20.1 Fabric");
  EXPECT_EQ(b["assets"]["large_image"], "play");
  EXPECT_EQ(b["assets"]["small_image"], "tiny");
  EXPECT_EQ(b["timestamps"]["start"], a["timestamps"]["start"]);
}

TEST_F(DiscordTest, RestartedDiscordGetsOneReconnectionWithTheFirstStartTime) {
  const fs::path sock = runtime / "discord-ipc-0";
  auto fake = std::make_unique<FakeDiscord>(sock);
  Presence p;
  update_discord_presence(p, "Main menu", std::nullopt, std::string("play"));
  const auto start = p.start_time_ms;
  fake.reset();  // Discord quits ...
  fake = std::make_unique<FakeDiscord>(sock);  // ... and comes back

  update_discord_presence(p, "Mods", std::nullopt, std::string("mods"));
  auto frames = fake->frames();
  ASSERT_EQ(frames.size(), 2u);  // one handshake, one activity
  EXPECT_EQ(frames[0].op, Op::handshake);
  EXPECT_EQ(fake->connections(), 1);
  const auto a = body(frames[1])["args"]["activity"];
  EXPECT_EQ(a["details"], "Mods");
  EXPECT_EQ(a["timestamps"]["start"], start);

  // Clear sends the empty activity, then closes; a later clear does nothing.
  clear_discord_presence(p);
  ASSERT_TRUE(fake->wait_frames(4));
  frames = fake->frames();
  EXPECT_EQ(frames[2].op, Op::frame);
  EXPECT_EQ(body(frames[2])["cmd"], "SET_ACTIVITY");
  EXPECT_TRUE(body(frames[2])["args"]["activity"].is_null());
  EXPECT_EQ(frames[3].op, Op::close);
  EXPECT_FALSE(p.client);
  clear_discord_presence(p);
  EXPECT_EQ(fake->frames().size(), 4u);
}

// The commands' calls run on the task pool but in the order they were made: the last call wins, even
// with many threads ready to take them.
TEST_F(DiscordTest, QueuedCallsReachDiscordInTheirOrder) {
  FakeDiscord fake(runtime / "discord-ipc-0");
  Presence p;
  boost::asio::thread_pool pool(4);
  const std::vector<std::string> details = {"A", "B", "C", "D", "E"};
  for (const std::string& d : details) {
    queue_discord_presence_update(p, pool.get_executor(), d, std::nullopt, std::string("play"));
    queue_discord_presence_clear(p, pool.get_executor());
  }
  queue_discord_presence_update(p, pool.get_executor(), "last", std::nullopt, std::nullopt);
  pool.join();
  std::vector<std::string> seen;
  for (const Frame& f : fake.frames()) {
    if (f.op != Op::frame) continue;
    const auto activity = body(f)["args"]["activity"];
    seen.push_back(activity.is_null() ? "clear" : activity["details"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "clear", "B", "clear", "C", "clear", "D", "clear", "E", "clear", "last"}));
  EXPECT_TRUE(p.client);
}

TEST_F(DiscordTest, MissingDiscordOrBlankIdIsSilent) {
  Presence p;
  int lookups = 0;
  p.candidates = [&] {
    ++lookups;
    return std::vector<fs::path>{runtime / "discord-ipc-0"};
  };
  update_discord_presence(p, "x", std::nullopt, std::nullopt);
  update_discord_presence(p, "x", std::nullopt, std::nullopt);
  EXPECT_EQ(lookups, 2);  // every update tries again
  EXPECT_FALSE(p.client);
  clear_discord_presence(p);  // before any connection: nothing

  env.set("DISCORD_APPLICATION_ID", "   ");
  FakeDiscord fake(runtime / "discord-ipc-0");
  update_discord_presence(p, "x", std::nullopt, std::nullopt);
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(fake.connections(), 0);
}

TEST(DiscordRules, ImageKeysClippingAndCandidates) {
  const std::pair<std::string, std::string> tabs[] = {
      {"play", "play"},         {"mods", "mods"},         {"rooms", "rooms"},       {"friends", "friends"},
      {"settings", "settings"}, {"modpacks", "modpacks"}, {"accounts", "accounts"}, {" mods ", "mods"},
      {"", "play"},             {"  ", "play"},           {"Mods", "launcher"},     {"news", "launcher"},
  };
  for (const auto& [tab, key] : tabs) EXPECT_EQ(large_image_key(tab), key) << tab;

  EXPECT_EQ(clip_discord_text("  hi  "), "hi");
  EXPECT_EQ(clip_discord_text(std::string(130, 'a')), std::string(128, 'a'));
  std::string emoji;
  for (int i = 0; i < 129; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(clip_discord_text(emoji), emoji.substr(0, 128 * 4));

  EnvGuard env;
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  env.set("TMPDIR", "/run/user/1000/");
  env.unset("TMP");
  env.set("TEMP", "/var/tmp");
  const auto c = ipc_socket_candidates();
  ASSERT_EQ(c.size(), 90u);  // three folders, each plain, Flatpak and Snap, ten sockets each
  EXPECT_EQ(c[0], fs::path("/run/user/1000/discord-ipc-0"));
  EXPECT_EQ(c[9], fs::path("/run/user/1000/discord-ipc-9"));
  EXPECT_EQ(c[10], fs::path("/run/user/1000/app/com.discordapp.Discord/discord-ipc-0"));
  EXPECT_EQ(c[30], fs::path("/var/tmp/discord-ipc-0"));
  EXPECT_EQ(c[60], fs::path("/tmp/discord-ipc-0"));
}

}  // namespace
}  // namespace tarnwick::discord
