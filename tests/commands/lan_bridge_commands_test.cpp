// The LAN bridge rows over a session table seeded by the test: argument decoding, id normalisation,
// failure texts, the guest's peer buffer and the stop lines. No session task runs here; the tasks
// have their own integration tests.
#include "commands/lan_bridge_commands.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/data_uri.hpp"
#include "support/command_runner.hpp"

namespace tarnwick::commands::lan_bridge_group {
namespace {

using lan_bridge::LanBridgeSession;

// The session table is reached by the commands as well as by the fixture, so a session seeded here
// is what run finds, and one left behind would show up in the next test. That is why it is emptied
// both before and after each test.
struct LanBridgeCommandsTest : ::testing::Test {
  Env env;
  boost::asio::io_context io;
  std::shared_ptr<lan_bridge::SessionTable> table = lan_bridge::lan_bridge_sessions();

  void SetUp() override { clear(); }
  // Seeded sessions can hold channels built on the executor of io. Emptying the table here, before
  // the members are destroyed, keeps such a channel from outliving its io_context.
  void TearDown() override { clear(); }
  void clear() {
    std::lock_guard lock(table->mutex);
    // Each session is shut down while its entry still exists; clearing the map first would leave
    // nothing to shut down.
    for (auto& [id, s] : table->sessions) lan_bridge::shutdown_lan_session(s);
    table->sessions.clear();
  }
  testing::CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing::run_command_row(commands, env, std::move(cmd), std::move(args));
  }
  // Puts a session in the table in the state a test needs, without starting a task. A role of
  // nullopt gives an entry that exists but does not run, a host gets the running flag, and a guest
  // also gets a closed forward gate. The reference is handed out after the lock is released, so
  // callers finish with it before they run a command.
  LanBridgeSession& seed(const std::string& id, std::optional<std::string> role, std::optional<std::uint16_t> port = {}) {
    std::lock_guard lock(table->mutex);
    LanBridgeSession& s = table->sessions[id];
    s.session_role = std::move(role);
    s.guest_port = port;
    if (s.session_role) s.running_tx = std::make_unique<lan_bridge::WatchTx>(true);
    // An optional without a value compares unequal to "guest", so a session without a role gets no
    // gate.
    if (s.session_role == "guest") s.forward_gate_tx = std::make_unique<lan_bridge::WatchTx>(false);
    return s;
  }
  // Returns a copy, so the caller can compare it after the lock is gone. An unknown id throws from
  // at instead of creating an entry.
  std::deque<std::string> pending(const std::string& id) {
    std::lock_guard lock(table->mutex);
    return table->sessions.at(id).pending_chunks;
  }
  // Encodes the bytes itself, so tests of buffering pass plain text and cannot fail on a malformed
  // payload.
  testing::CommandAnswer write(const std::string& id, std::string_view bytes) {
    return run("lan_bridge_write", {{"sessionId", id}, {"dataB64", data_uri::base64_encode(bytes)}});
  }
};

TEST_F(LanBridgeCommandsTest, SessionIdsAreTrimmedAndBlankMeansDefault) {
  // The two ports differ so that the answer tells which session was found: 1111 for the default
  // one, 2222 for abc.
  seed("default", "guest", 1111);
  seed("abc", "guest", 2222);
  seed("h", "host");
  // Trimming covers Unicode white space too: U+3000 in front and a tab behind still lead to abc. A
  // host without a guest port and an unknown id both answer null with ok true, not an error.
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::object(), "1111"},        {{{"sessionId", nullptr}}, "1111"},
      {{{"sessionId", ""}}, "1111"},             {{{"sessionId", "  "}}, "1111"},
      {{{"sessionId", "\u3000abc\t"}}, "2222"},  {{{"sessionId", " abc "}}, "2222"},
      {{{"sessionId", "h"}}, "null"},            {{{"sessionId", "nobody"}}, "null"},
  };
  for (const auto& [args, port] : cases) {
    auto a = run("lan_bridge_guest_port", args);
    EXPECT_TRUE(a.ok) << args.dump();
    EXPECT_EQ(a.text, port) << args.dump();
  }
  // The id is trimmed here as well, and the gate of abc alone must open. The lock below is taken
  // after the last command, so no command runs while the test holds it.
  EXPECT_TRUE(run("lan_bridge_guest_allow_forward", {{"sessionId", " abc "}}).ok);
  std::lock_guard lock(table->mutex);
  EXPECT_TRUE(table->sessions.at("abc").forward_gate_tx->value());
  EXPECT_FALSE(table->sessions.at("default").forward_gate_tx->value());
}

TEST_F(LanBridgeCommandsTest, FailureTexts) {
  seed("h", "host");
  seed("blank", std::nullopt);
  // This session has a sender whose channel is closed, while h has no sender at all. The first
  // must answer "not accepting data", the second "not running".
  auto& closed = seed("closed", "host");
  {
    auto channel = std::make_shared<lan_bridge::ChunkChannel>(io.get_executor());
    closed.data_tx = std::make_shared<lan_bridge::ChunkSender>(channel);
    channel->close();
  }
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string error;
  };
  // "YQ==" is valid base64 for "a", so these writes fail on the state of the session and not on
  // the payload. The error for " x " shows the trimmed id. Port 0 fits the argument's type and is
  // refused by the command itself, so its text has no "invalid args" prefix.
  const std::vector<Case> cases = {
      {"lan_bridge_write", {{"sessionId", " x "}, {"dataB64", "YQ=="}}, "lan bridge is not running (x)"},
      {"lan_bridge_write", {{"sessionId", "blank"}, {"dataB64", "YQ=="}}, "lan bridge is not running (blank)"},
      {"lan_bridge_write", {{"sessionId", "h"}, {"dataB64", "YQ=="}}, "lan bridge is not running (h)"},
      {"lan_bridge_write", {{"sessionId", "closed"}, {"dataB64", "YQ=="}}, "lan bridge is not accepting data"},
      {"lan_bridge_guest_allow_forward", {{"sessionId", "x"}}, "lan bridge is not running (x)"},
      {"lan_bridge_guest_allow_forward", {{"sessionId", "h"}}, "lan bridge is not a guest session (h)"},
      {"lan_bridge_guest_allow_forward", {{"sessionId", "blank"}}, "lan bridge is not a guest session (blank)"},
      {"lan_bridge_start_host", {{"sessionId", "h"}, {"lanPort", 0}}, "invalid lan port"},
  };
  for (const auto& c : cases) {
    auto a = run(c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(a.text, c.error) << c.cmd << " " << c.args.dump();
  }
  // A host with no channel yet: the bad port left it running, untouched.
  std::lock_guard lock(table->mutex);
  const LanBridgeSession& h = table->sessions.at("h");
  EXPECT_EQ(h.session_role, "host");
  ASSERT_TRUE(h.running_tx);
  EXPECT_TRUE(h.running_tx->value());
}

TEST_F(LanBridgeCommandsTest, ABatchTakesEveryChunkInOrderOrNoneOfABadList) {
  seed("g", "guest", 1111);
  seed("h", "host");
  const auto b64 = [](std::string_view t) { return data_uri::base64_encode(t); };
  auto a = run("lan_bridge_write_batch", {{"sessionId", " g "}, {"chunksB64", {b64("one,"), "", b64("two")}}});
  ASSERT_TRUE(a.ok) << a.text;
  // The count covers the three entries given, the empty one too, while the buffer below receives
  // just the two that hold bytes.
  EXPECT_EQ(a.text, "3");
  EXPECT_EQ(pending("g"), (std::deque<std::string>{"one,", "two"}));
  // One undecodable chunk anywhere in the list: nothing of it is taken.
  auto bad = run("lan_bridge_write_batch", {{"sessionId", "g"}, {"chunksB64", {b64("three"), "YQ="}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.text.starts_with("invalid bridge payload: ")) << bad.text;
  EXPECT_EQ(pending("g").size(), 2u);
  EXPECT_EQ(run("lan_bridge_write_batch", {{"sessionId", "x"}, {"chunksB64", {b64("a")}}}).text,
            "lan bridge is not running (x)");
  EXPECT_EQ(run("lan_bridge_write_batch", {{"sessionId", "h"}, {"chunksB64", {b64("a")}}}).text,
            "lan bridge is not running (h)");
  // An empty list is a success with a count of 0 for a running guest.
  EXPECT_EQ(run("lan_bridge_write_batch", {{"sessionId", "g"}, {"chunksB64", nlohmann::json::array()}}).text, "0");
}

TEST_F(LanBridgeCommandsTest, AcknowledgementsShrinkTheReadWindowNeverBelowNothing) {
  auto& h = seed("h", "host");
  // No pump runs in this test, so the window is filled by hand with 100 bytes in 3 chunks
  // outstanding.
  h.read_window = std::make_shared<lan_bridge::ReadWindow>();
  h.read_window->bytes = 100;
  h.read_window->chunks = 3;
  seed("blank", std::nullopt);
  // The pair holds copies of the two counters, taken under the lock, so they can be compared after
  // it is released.
  const auto window = [&] {
    std::lock_guard lock(table->mutex);
    auto& w = *table->sessions.at("h").read_window;
    return std::pair{w.bytes, w.chunks};
  };
  // 100 - 60 leaves 40 bytes and 3 - 2 leaves 1 chunk.
  EXPECT_TRUE(run("lan_bridge_ack_reads", {{"sessionId", " h"}, {"bytes", 60}, {"chunks", 2}}).ok);
  EXPECT_EQ(window(), (std::pair<std::size_t, std::size_t>{40, 1}));
  // More is acknowledged than is outstanding: 500 against 40 bytes and 9 against 1 chunk. Both
  // must stop at 0, where a plain unsigned subtraction would wrap round to a huge number and make
  // the window look full.
  EXPECT_TRUE(run("lan_bridge_ack_reads", {{"sessionId", "h"}, {"bytes", 500}, {"chunks", 9}}).ok);
  EXPECT_EQ(window(), (std::pair<std::size_t, std::size_t>{0, 0}));
  {
    std::lock_guard lock(table->mutex);
    table->sessions.at("h").read_window->bytes = 70;
  }
  // A new pump's first acknowledgement forgets what was left unacknowledged.
  EXPECT_TRUE(run("lan_bridge_ack_reads", {{"sessionId", "h"}, {"bytes", 5}, {"chunks", 1}, {"fresh", true}}).ok);
  EXPECT_EQ(window(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(run("lan_bridge_ack_reads", {{"sessionId", "blank"}, {"bytes", 1}, {"chunks", 1}}).text,
            "lan bridge is not running (blank)");
  EXPECT_EQ(run("lan_bridge_ack_reads", {{"sessionId", "x"}, {"bytes", 1}, {"chunks", 1}}).text,
            "lan bridge is not running (x)");
}

TEST_F(LanBridgeCommandsTest, ArgumentsAreRefusedByTheDecoder) {
  // 70000 is above 65535, the largest port, so it fails while the arguments are decoded and the
  // text names the key and the command. Port 0 gets past this stage.
  auto port = run("lan_bridge_start_host", {{"sessionId", "h"}, {"lanPort", 70000}});
  EXPECT_FALSE(port.ok);
  EXPECT_TRUE(port.text.starts_with("invalid args `lanPort` for command `lan_bridge_start_host`: ")) << port.text;
  auto missing = run("lan_bridge_write", {{"sessionId", "h"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.text.starts_with("invalid args `dataB64`")) << missing.text;
  // Null is refused for this command, whereas lan_bridge_guest_port and lan_bridge_stop accept it.
  EXPECT_FALSE(run("lan_bridge_guest_allow_forward", {{"sessionId", nullptr}}).ok);
}

TEST_F(LanBridgeCommandsTest, PayloadsMustBeCanonicalBase64) {
  // An empty payload succeeds even though no such session exists, so it is answered before the
  // session is looked up.
  EXPECT_EQ(run("lan_bridge_write", {{"sessionId", "nobody"}, {"dataB64", ""}}).text, "null");
  // In turn: missing or short padding, the URL alphabet's "-" and "_", leftover bits that are not
  // zero, data after the padding, and a leading space. "YR==" carries the same byte as "YQ==", but
  // its last four bits are 0001 and not 0000. The session does not exist, so the payload error
  // must come before "not running".
  for (const char* bad : {"YQ", "YQ=", "-w==", "_w==", "YR==", "YQ==YQ==", " YQ=="}) {
    auto a = run("lan_bridge_write", {{"sessionId", "nobody"}, {"dataB64", bad}});
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_TRUE(a.text.starts_with("invalid bridge payload: ")) << bad << ": " << a.text;
    EXPECT_GT(a.text.size(), std::string_view("invalid bridge payload: ").size()) << bad;
  }
  const std::vector<std::pair<std::string, std::string>> good = {
      {"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"+/8=", "\xfb\xff"}};
  for (const auto& [text, bytes] : good) EXPECT_EQ(data_uri::base64_decode(text), bytes) << text;
}

TEST_F(LanBridgeCommandsTest, GuestWithoutGameBuffersWithinItsBounds) {
  seed("g", "guest", 5000);
  // One chunk more than the 512 that are kept. Each write still succeeds: overflow drops the
  // oldest chunk, here "chunk0", and is not reported to the caller.
  for (int i = 0; i < 513; ++i) ASSERT_TRUE(write("g", "chunk" + std::to_string(i)).ok);
  auto p = pending("g");
  ASSERT_EQ(p.size(), 512u);
  EXPECT_EQ(p.front(), "chunk1");
  EXPECT_EQ(p.back(), "chunk512");

  // A chunk over the byte bound empties the buffer and stays alone; the next one drops it.
  const std::string big(5u * 1024 * 1024, 'x');
  ASSERT_TRUE(write("g", big).ok);
  p = pending("g");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p.front().size(), big.size());
  ASSERT_TRUE(write("g", "after").ok);
  p = pending("g");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p.front(), "after");
  std::lock_guard lock(table->mutex);
  // "after" is 5 bytes long. The counter must have given up the 5 MiB of the dropped chunk, or
  // later writes would be measured against bytes no longer held.
  EXPECT_EQ(table->sessions.at("g").pending_bytes, 5u);
}

TEST_F(LanBridgeCommandsTest, StopLinesAndRemoval) {
  ::testing::internal::CaptureStderr();
  // Without an id the command stops all sessions, and with an empty table it still writes its line
  // with a count of 0.
  EXPECT_EQ(run("lan_bridge_stop").text, "null");
  auto& g = seed("g", "guest", 41234);
  // Subscribed before the stop, because the stop removes the session that g refers to. The
  // receiver is what lets the test see the final value afterwards; g must not be used after the
  // next command.
  auto running = g.running_tx->subscribe(io.get_executor());
  seed("h", "host");
  seed("blank", std::nullopt);
  EXPECT_EQ(run("lan_bridge_stop", {{"sessionId", " g "}}).text, "null");
  EXPECT_EQ(run("lan_bridge_stop", {{"sessionId", "h"}}).text, "null");
  EXPECT_EQ(run("lan_bridge_stop", {{"sessionId", "blank"}}).text, "null");
  EXPECT_EQ(run("lan_bridge_stop", {{"sessionId", "nobody"}}).text, "null");
  seed("a", "host");
  seed("b", "host");
  // Null means all sessions here, not the default one as in lan_bridge_guest_port.
  EXPECT_EQ(run("lan_bridge_stop", {{"sessionId", nullptr}}).text, "null");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The text is compared whole, so stopping "nobody" must write nothing. The last count is 2, for
  // a and b: g, h and blank were removed by their own stops.
  EXPECT_EQ(err,
            "[LanBridge] stop all requested (0 sessions)\n"
            "[LanBridge:g] stop requested (role=Some(\"guest\"), port=Some(41234))\n"
            "[LanBridge:h] stop requested (role=Some(\"host\"), port=None)\n"
            "[LanBridge:blank] stop requested (role=None, port=None)\n"
            "[LanBridge] stop all requested (2 sessions)\n");
  EXPECT_FALSE(running.value());
  std::lock_guard lock(table->mutex);
  EXPECT_TRUE(table->sessions.empty());
}

// "No usable address" and "the lookup failed" are separate outcomes. A loopback route is a success
// holding no value, so callers have to check both the result and the optional inside it.
TEST(LanBridgeLocalIp, LoopbackRouteAnswersNoneAndRefusedRouteFails) {
  auto loopback = lan_bridge::local_lan_ip("127.0.0.1");
  ASSERT_TRUE(loopback) << loopback.error();
  EXPECT_EQ(*loopback, std::nullopt);
  auto broadcast = lan_bridge::local_lan_ip("255.255.255.255");
  ASSERT_FALSE(broadcast);
  EXPECT_TRUE(broadcast.error().starts_with("local ip route failed: ")) << broadcast.error();
  // Something must follow the prefix, so that the failure states a reason.
  EXPECT_GT(broadcast.error().size(), std::string_view("local ip route failed: ").size());
}

}  // namespace
}  // namespace tarnwick::commands::lan_bridge_group
