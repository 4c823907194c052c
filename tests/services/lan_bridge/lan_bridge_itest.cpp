// The LAN bridge's tasks on real loopback sockets: the guest listener with a game client, the host
// connector against a loopback LAN server, the socket pump between them and the page's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "lan_bridge_fixture.hpp"

namespace tarnwick::testing {
namespace {

using lan_bridge::lan_bridge_guest_allow_forward;
using lan_bridge::lan_bridge_guest_port;
using lan_bridge::lan_bridge_start_guest;
using lan_bridge::lan_bridge_start_host;
using lan_bridge::lan_bridge_stop;

// Drives the LAN bridge over real loopback sockets in both roles: as guest it accepts a game
// client, as host it connects to a world the test listens for. Bytes given to write come out of
// the socket, and bytes the socket sends come back as data events that the fixture decodes and
// joins per session. Waits go through the fixture's clock, so hold_sleeps and let_sleeps_through
// decide when a timeout or retry happens. Conditions given to wait_until run with the fixture's
// mutex held, so they use the _locked helpers and must not call those that lock it again.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

using GuestTest = LanBridgeFixture;

TEST_F(GuestTest, BufferedChunksReachTheGameFirstAndAnEarlyGateForwardsAtOnce) {
  // The id is trimmed: the session started as " g " is reached as "g" from here on.
  auto port = lan_bridge_start_guest(app, " g ");
  ASSERT_TRUE(port) << port.error();
  EXPECT_EQ(lan_bridge_guest_port(app, "g"), *port);
  write("g", "one,");
  write("g", "two,");
  // The gate may open before a game has connected; it then counts for the next connection, with no
  // wait for the timeout.
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  GameSocket game(*port);
  ASSERT_TRUE(wait_line("[LanBridge:g] guest forward allowed (tunnel:ready)"));
  // Written only once forwarding has begun, so it is not among the buffered chunks, whose count
  // must be exactly 2.
  write("g", "three");
  EXPECT_EQ(game.read(13), "one,two,three");
  EXPECT_TRUE(has_line("[LanBridge:g] guest flushing 2 buffered chunks after accept"));
  // 40,000 bytes at once leave as several events of at most 16,384 bytes, joined equal.
  const std::string sent = random_bytes(40'000, 1);
  // At least three reads are needed, for example 16,384 + 16,384 + 7,232; the size of each event
  // is checked while wait_data decodes it.
  game.send(sent);
  EXPECT_TRUE(wait_data("g", sent));
  auto s = statuses("g");
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0], (Status{"listening", "127.0.0.1:" + std::to_string(*port)}));
  EXPECT_EQ(s[1], (Status{"connected", game.local()}));
}

TEST_F(GuestTest, APacedSessionReadsOnlyAWindowAheadOfTheAcknowledgementsAndLosesNothing) {
  auto port = lan_bridge_start_guest(app, "g", true);
  ASSERT_TRUE(port) << port.error();
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  GameSocket game(*port);
  ASSERT_TRUE(wait_line("[LanBridge:g] guest forward allowed (tunnel:ready)"));
  // Far more than a window; nothing is acknowledged yet, so the reads stop at the window.
  const std::string sent = random_bytes(3 * lan_bridge::kReadWindowBytes, 5);
  // Sent from a thread of its own, because the blocking send stalls once the bridge stops reading
  // and the socket buffers are full.
  std::thread sender([&] { game.send(sent); });
  const auto data_events = [&] {
    return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.first == lan_bridge::kDataEvent; });
  };
  // The window is full when it holds its bytes or its chunks, whichever comes first.
  ASSERT_TRUE(wait_until([&] {
    return data_locked("g").size() >= lan_bridge::kReadWindowBytes ||
           static_cast<std::size_t>(data_events()) >= lan_bridge::kReadWindowChunks;
  }));
  // Gives a pump that ignored the window time to run past it before the sizes are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(mutex);
    // A read may start just below the window and still bring up to kReadSize bytes, hence the
    // allowance of less than one read here and of one chunk in the next check.
    EXPECT_LT(data_locked("g").size(), lan_bridge::kReadWindowBytes + lan_bridge::kReadSize);
    EXPECT_LE(static_cast<std::size_t>(data_events()), lan_bridge::kReadWindowChunks + 1);
  }
  // The page acknowledges what it took, a window at a time, until everything arrived.
  std::size_t acked = 0;
  while (acked < sent.size()) {
    std::size_t now = 0;
    ASSERT_TRUE(wait_until([&] { return (now = data_locked("g").size()) > acked; }));
    // Acknowledges only what arrived since the last round; without this the reads stay stopped and
    // the sender's join would not return.
    ASSERT_TRUE(lan_bridge_ack_reads(app, "g", now - acked, 1'000'000, std::nullopt));
    acked = now;
  }
  sender.join();
  std::lock_guard lock(mutex);
  EXPECT_TRUE(data_locked("g") == sent);
}


TEST_F(GuestTest, WithoutTheGateForwardingStartsAfterTheTimeoutAndEachConnectionNeedsTheGateAgain) {
  hold_sleeps = true;
  auto port = lan_bridge_start_guest(app, "g");
  ASSERT_TRUE(port);
  {
    GameSocket game(*port);
    game.send("early");
    ASSERT_TRUE(wait_until([&] { return sleeps.size() == 1; }));
    {
      // The bridge's threads record beside the test: read under the fixture's lock.
      std::lock_guard lock(mutex);
      EXPECT_EQ(sleeps[0], 20'000);
      EXPECT_EQ(data_locked("g"), "");  // nothing is read before the wait is over
    }
    let_sleeps_through();
    ASSERT_TRUE(wait_line("[LanBridge:g] guest forward allow timeout \xE2\x80\x94 starting anyway"));
    EXPECT_TRUE(wait_data("g", "early"));
  }
  // The game leaves and comes back: "closed", "listening", "connected", and the gate is shut again.
  ASSERT_EQ(wait_statuses("g", 4).size(), 4u);
  GameSocket again(*port);
  auto s = wait_statuses("g", 5);
  const std::string listening = "127.0.0.1:" + std::to_string(*port);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[2], (Status{"closed", "tcp eof"}));
  EXPECT_EQ(s[3], (Status{"listening", listening}));
  EXPECT_EQ(s[4], (Status{"connected", again.local()}));
  // A second forward wait shows that the new connection starts with the gate shut. It stays held,
  // as only one wait was released, so the late bytes can come through the gate alone.
  ASSERT_TRUE(wait_until([&] { return sleeps.size() == 2; }));
  again.send("late");
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  EXPECT_TRUE(wait_data("g", "earlylate"));
}

TEST_F(GuestTest, ASecondGameWaitsUntilTheFirstEnds) {
  auto port = lan_bridge_start_guest(app, "g");
  ASSERT_TRUE(port);
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  auto first = std::make_unique<GameSocket>(*port);
  ASSERT_EQ(wait_statuses("g", 2).size(), 2u);
  GameSocket second(*port);  // the system's backlog takes it
  second.send("second");
  first->send("first");
  ASSERT_TRUE(wait_data("g", "first"));
  // The second game's connect has succeeded in the system's backlog, but the bridge reports a
  // connection only when it accepts it.
  EXPECT_EQ(count_state("g", "connected"), 1u);
  first.reset();
  ASSERT_TRUE(wait_until([&] { return statuses_locked("g").size() >= 5; }));
  EXPECT_EQ(statuses("g")[4], (Status{"connected", second.local()}));
  // The gate closed with the first connection.
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  EXPECT_TRUE(wait_data("g", "firstsecond"));
}

TEST_F(GuestTest, StopDuringThePumpReportsStoppedTwiceAndDuringTheForwardWaitNone) {
  auto port = lan_bridge_start_guest(app, "g");
  ASSERT_TRUE(port);
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
  GameSocket game(*port);
  game.send("x");
  ASSERT_TRUE(wait_data("g", "x"));  // the pump runs
  lan_bridge_stop(app, "g");
  ASSERT_TRUE(wait_line("[LanBridge:g] guest task exited"));
  // One "stopped" comes from the pump, as the pump test shows, and one from outside it. Waiting
  // for the exit line first makes the count final.
  EXPECT_EQ(count_state("g", "stopped"), 2u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events.back().second, R"({"session_id":"g","state":"stopped"})");
  }
  EXPECT_EQ(game.read(1), "");  // the connection is closed
  EXPECT_EQ(lan_bridge_guest_port(app, "g"), std::nullopt);

  hold_sleeps = true;
  auto port2 = lan_bridge_start_guest(app, "w");
  ASSERT_TRUE(port2);
  GameSocket waiting(*port2);
  // The first session's forward wait began its timer too, and lost to the gate.
  ASSERT_TRUE(wait_until([&] { return sleeps.size() == 2; }));
  // Here the stop ends the forward wait at once although the clock is held; no pump ran, so
  // nothing reports "stopped".
  lan_bridge_stop(app, "w");
  ASSERT_TRUE(wait_line("[LanBridge:w] guest task exited"));
  EXPECT_EQ(count_state("w", "stopped"), 0u) << ::testing::PrintToString(statuses("w")) << ::testing::PrintToString(lines);
}

using HostTest = LanBridgeFixture;

TEST_F(HostTest, RetriesWithGrowingWaitsWhileNothingListens) {
  FreePort lan;
  ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
  ASSERT_TRUE(wait_until([&] { return sleeps.size() >= 4; }));
  lan_bridge_stop(app, "h");
  ASSERT_TRUE(wait_line("[LanBridge:h] host task exited"));
  const std::string target = "127.0.0.1:" + std::to_string(lan.port);
  auto s = statuses("h");
  // Each attempt gives a pair, "connecting" then "retrying": indexes 0 and 1 are attempt 1,
  // indexes 6 and 7 attempt 4. More may follow before the stop.
  ASSERT_GE(s.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(s[2 * i], (Status{"connecting", target + " attempt=" + n}));
    EXPECT_EQ(s[2 * i + 1].state, "retrying");
    EXPECT_TRUE(s[2 * i + 1].detail->starts_with(target + " attempt=" + n + " err=")) << *s[2 * i + 1].detail;
    EXPECT_GT(s[2 * i + 1].detail->size(), (target + " attempt=" + n + " err=").size());
  }
  std::lock_guard lock(mutex);
  // The waits begin with 250 ms twice and then grow to 300 and 400; only the first four are
  // compared, as a fifth may have begun.
  EXPECT_EQ(std::vector<long>(sleeps.begin(), sleeps.begin() + 4), (std::vector<long>{250, 250, 300, 400}));
}

TEST_F(HostTest, StopDuringARetryWaitTakesEffectAfterTheWait) {
  hold_sleeps = true;
  FreePort lan;
  ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
  ASSERT_TRUE(wait_until([&] { return sleeps.size() == 1; }));
  lan_bridge_stop(app, "h");
  // While the wait is held the task cannot act on the stop, so these two checks need no delay of
  // their own.
  EXPECT_EQ(count_state("h", "stopped"), 0u);
  EXPECT_FALSE(has_line("[LanBridge:h] host task exited"));
  let_sleeps_through();
  ASSERT_TRUE(wait_line("[LanBridge:h] host task exited"));
  EXPECT_EQ(statuses("h").back(), (Status{"stopped", std::nullopt}));
}

TEST_F(HostTest, ChunksWaitBetweenConnectionsAndReachTheNextInOrder) {
  FreePort lan;
  lan.listen();
  auto early = write_async("h", "x");  // no session yet: refused, not queued
  ASSERT_EQ(early.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(early.get(), std::unexpected(std::string("lan bridge is not running (h)")));
  ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
  write("h", "before,");
  write("h", "connect");
  {
    GameSocket world(lan.accept());
    EXPECT_EQ(world.read(14), "before,connect");
    const std::string sent = random_bytes(40'000, 2);
    world.send(sent);
    EXPECT_TRUE(wait_data("h", sent));
  }
  // The world dropped the connection: "closed", "reconnecting", then the next attempt at once.
  ASSERT_TRUE(wait_until([&] { return statuses_locked("h").size() >= 5; }));
  // Waiting for the fifth status first means the old connection is gone, so these chunks cannot be
  // lost to it.
  write("h", "between,");
  write("h", "connections");
  GameSocket next(lan.accept());
  EXPECT_EQ(next.read(19), "between,connections");
  const std::string target = "127.0.0.1:" + std::to_string(lan.port);
  auto s = statuses("h");
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(s[0], (Status{"connecting", target + " attempt=1"}));
  EXPECT_EQ(s[1], (Status{"connected", "attempt=1"}));
  EXPECT_EQ(s[2], (Status{"closed", "tcp eof"}));
  EXPECT_EQ(s[3], (Status{"reconnecting", target}));
  EXPECT_EQ(s[4], (Status{"connecting", target + " attempt=2"}));
  EXPECT_EQ(s[5], (Status{"connected", "attempt=2"}));
  // A dropped connection is retried without a wait, unlike a refused one, though the attempt
  // number goes on counting.
  EXPECT_EQ(sleep_count(), 0u);
}

TEST_F(HostTest, AFullChannelMakesTheWriteWaitUntilTheHostConnects) {
  struct Case {
    std::size_t chunks;
    std::size_t size;
  };
  // 1,024 chunks fill the count; a 12 MiB chunk and a second one pass the 16 MiB bound.
  for (const Case c : {Case{1024, 1}, Case{1, 12u << 20}}) {
    // Holds the host in its first retry wait, so nothing takes chunks from the channel while it
    // fills.
    hold_sleeps = true;
    FreePort lan;
    ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
    std::string expected;
    for (std::size_t i = 0; i < c.chunks; ++i) {
      const std::string chunk(c.size, static_cast<char>('a' + i % 26));
      // Each of these must finish, since write waits for the answer; only the one after them is
      // over a limit, as 12 MiB + 12 MiB = 24 MiB.
      write("h", chunk);
      expected += chunk;
    }
    const std::string last(c.size, 'Z');
    auto waiting = write_async("h", last);
    expected += last;
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << c.chunks;
    lan.listen();
    hold_sleeps = false;
    GameSocket world(lan.accept());
    EXPECT_EQ(world.read(expected.size()), expected);
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    lan_bridge_stop(app, "h");
    ASSERT_TRUE(wait_line("[LanBridge:h] host task exited"));
    std::lock_guard lock(mutex);
    // Otherwise the next round's wait for the exit line would find this round's.
    lines.clear();
  }
}

// A write waiting for room is answered when its session ends (stopped, or replaced by a start of
// the same id): it never keeps the page's one write in flight waiting for ever.
TEST_F(HostTest, AWriteWaitingForRoomEndsWithItsSession) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "stopped");
    hold_sleeps = true;
    FreePort lan;
    ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
    // Fills the channel by count while the host is stuck in its retry wait, so the next write has
    // to wait.
    for (std::size_t i = 0; i < lan_bridge::ChunkChannel::kMaxChunks; ++i) write("h", "x");
    auto waiting = write_async("h", "y");
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    if (replaced) {
      ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
    } else {
      lan_bridge_stop(app, "h");
    }
    ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready);
    auto answer = waiting.get();
    ASSERT_FALSE(answer);
    // A start of the same id ends the old session as a stop does: the waiting write gets an error
    // and does not move to the new one.
    EXPECT_EQ(answer.error(), "lan bridge is not accepting data");
    hold_sleeps = false;
    lan_bridge_stop(app, "h");
    ASSERT_TRUE(wait_until([&] {
      // A replaced session leaves two tasks to finish, the old and the new; a stopped one leaves
      // only its own.
      return std::count(lines.begin(), lines.end(), "[LanBridge:h] host task exited") == (replaced ? 2 : 1);
    }));
    std::lock_guard lock(mutex);
    lines.clear();
  }
}

using PumpTest = LanBridgeFixture;

TEST_F(PumpTest, RunningTrueGoesOnFalseStopsAndTheGameClosingEnds) {
  FreePort lan;
  lan.listen();
  const std::string id = "p";
  lan_bridge::WatchTx running(true);
  // Channel, stop signal and pump all use this one strand, while the pool behind it has three
  // threads.
  auto strand = asio::make_strand(pool);
  auto channel = std::make_shared<lan_bridge::ChunkChannel>(strand);
  auto rx = running.subscribe(strand);
  auto run_pump = [&](tcp::socket s) {
    return asio::co_spawn(
        strand, [&, s = std::move(s)]() mutable { return lan_bridge::pump_lan_socket(app, id, std::move(s), *channel, rx); },
        asio::use_future);
  };
  for (bool stop_by_signal : {true, false}) {
    tcp::socket client(pool);
    client.connect(tcp::endpoint(asio::ip::address_v4::loopback(), lan.port));
    auto done = run_pump(std::move(client));
    GameSocket game(lan.accept());
    // Setting true again is a change the pump may see but must not stop for.
    running.set(true);
    game.send("still");
    ASSERT_TRUE(wait_data("p", stop_by_signal ? "still" : "stillstill")) << ::testing::PrintToString(statuses("p"));
    EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
    if (stop_by_signal) {
      running.set(false);
    } else {
      // Closes only the sending side, which the pump reads as the end of the stream.
      game.socket.shutdown(tcp::socket::shutdown_send);
    }
    ASSERT_EQ(done.wait_for(kDeadline), std::future_status::ready);
    done.get();
    EXPECT_EQ(statuses("p").back(), (stop_by_signal ? Status{"stopped", std::nullopt} : Status{"closed", "tcp eof"}));
    // The next round shares rx, so the stop has to be taken back first.
    running.set(true);
  }
}

// ---- a session replaced by a new start of the same id -------------------------------------------

using ReplacedTest = LanBridgeFixture;

TEST_F(ReplacedTest, TheNewGuestKeepsWorkingAfterTheOldTaskEnds) {
  for (bool during_pump : {false, true}) {
    SCOPED_TRACE(during_pump ? "during the pump" : "during the forward wait");
    hold_sleeps = !during_pump;
    auto old_port = lan_bridge_start_guest(app, "g");
    ASSERT_TRUE(old_port);
    if (during_pump) {
      ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
    }
    auto old_game = std::make_unique<GameSocket>(*old_port);
    if (during_pump) {
      old_game->send("o");
      ASSERT_TRUE(wait_data("g", "o"));
    } else {
      ASSERT_TRUE(wait_until([&] { return !sleeps.empty(); }));
    }

    // Starting the id again with no stop in between replaces the session and must end the old task
    // by itself.
    auto port = lan_bridge_start_guest(app, "g");
    ASSERT_TRUE(port);
    ASSERT_TRUE(wait_line("[LanBridge:g] guest task exited"));
    hold_sleeps = false;
    // The old task has logged its exit by now and must not have removed the new session's entry.
    EXPECT_EQ(lan_bridge_guest_port(app, "g"), *port);
    write("g", "kept");
    ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "g"));
    GameSocket game(*port);
    EXPECT_EQ(game.read(4), "kept");
    write("g", "-on");
    EXPECT_EQ(game.read(3), "-on");
    lan_bridge_stop(app, "g");
    ASSERT_TRUE(wait_until([&] {
      return std::count(lines.begin(), lines.end(), "[LanBridge:g] guest task exited") == 2;
    }));
    std::lock_guard lock(mutex);
    lines.clear();
    // Waits are numbered by the size of this list and compared with released, so both go back to
    // zero together.
    sleeps.clear();
    clear_events_locked();
    released = 0;
  }
}

TEST_F(ReplacedTest, TheNewHostKeepsWorkingAfterTheOldTaskEnds) {
  hold_sleeps = true;
  FreePort nothing;
  ASSERT_TRUE(lan_bridge_start_host(app, "h", nothing.port));
  ASSERT_TRUE(wait_until([&] { return sleeps.size() == 1; }));
  FreePort lan;
  lan.listen();
  ASSERT_TRUE(lan_bridge_start_host(app, "h", lan.port));
  write("h", "new");
  GameSocket world(lan.accept());
  EXPECT_EQ(world.read(3), "new");
  let_sleeps_through();  // the old task's wait ends; it finds itself stopped and leaves
  ASSERT_TRUE(wait_line("[LanBridge:h] host task exited"));
  // Written after the old task left: its end must not close the new session's channel.
  write("h", "still");
  EXPECT_EQ(world.read(5), "still");
  world.send("back");
  EXPECT_TRUE(wait_data("h", "back"));
}

// ---- a write racing the accept -----------------------------------------------------------------

TEST_F(GuestTest, AWriteRacingTheAcceptReachesTheAcceptedConnection) {
  std::mt19937 gen(45);
  for (int round = 0; round < 40; ++round) {
    const std::string id = "r" + std::to_string(round);
    auto port = lan_bridge_start_guest(app, id);
    ASSERT_TRUE(port);
    ASSERT_TRUE(lan_bridge_guest_allow_forward(app, id));
    // 0 to 399 microseconds, from a fixed seed, so that the write can fall before, during or after
    // the accept.
    const auto delay = std::chrono::microseconds(gen() % 400);
    std::thread writer([&] {
      std::this_thread::sleep_for(delay);
      write(id, "raced");
    });
    GameSocket game(*port);
    writer.join();
    EXPECT_EQ(game.read(5), "raced") << "round " << round;
    lan_bridge_stop(app, id);
  }
}

// ---- a page that stops reading -----------------------------------------------------------------

TEST_F(PumpTest, ASlowPageSlowsTheGameReadsAndLosesNothing) {
  // The hub holds every data frame until the test lets the page read again.
  std::mutex held_mutex;
  std::vector<std::pair<std::string, std::shared_ptr<EventBacklog>>> held;
  std::atomic<bool> reading{false};
  std::atomic<std::size_t> peak{0};
  std::string received;
  auto deliver = [&](std::string payload) {
    auto j = nlohmann::json::parse(payload);
    received += *data_uri::base64_decode(j["data_b64"].get<std::string>());
  };
  app.send_counted_event = [&](std::string_view, std::string_view payload, std::shared_ptr<EventBacklog> backlog) {
    std::lock_guard lock(held_mutex);
    // The flag and the held list change under one lock, so no new frame overtakes the held ones.
    if (reading) {
      deliver(std::string(payload));
      return;
    }
    backlog->add(payload.size());
    held.emplace_back(std::string(payload), backlog);
    std::size_t b = backlog->bytes();
    std::size_t p = peak.load();
    // Raises the peak; a failed exchange loads the current value into p and the comparison is made
    // again.
    while (b > p && !peak.compare_exchange_weak(p, b)) {
    }
  };
  app.max_event_backlog = 1u << 20;
  auto port = lan_bridge_start_guest(app, "s");
  ASSERT_TRUE(port);
  ASSERT_TRUE(lan_bridge_guest_allow_forward(app, "s"));
  GameSocket game(*port);
  // Eight times the 1 MiB bound, so the reads must stop long before the end.
  const std::string sent = random_bytes(8u << 20, 3);
  std::thread sender([&] { game.send(sent); });
  // The pump stops reading at the bound; the sender stays blocked on the full socket.
  ASSERT_TRUE(wait_until([&] {
    // wait_until already holds the fixture's mutex, so held_mutex is taken second here; the event
    // callback takes held_mutex and not the other, which keeps the two from blocking each other.
    std::lock_guard lock(held_mutex);
    return !held.empty() && held.front().second->bytes() >= app.max_event_backlog;
  }));
  std::this_thread::sleep_for(100ms);
  // The bound may be passed by a read already under way: 16,384 bytes become 21,848 base64
  // characters plus the JSON around them, which fits in 2 * 16,384 + 64 = 32,832.
  EXPECT_LT(peak.load(), app.max_event_backlog + 2 * lan_bridge::kReadSize + 64);
  {
    std::lock_guard lock(held_mutex);
    reading = true;
    for (auto& [payload, backlog] : held) {
      deliver(payload);
      // Bringing the counter down lets the pump read again, which in turn frees the blocked
      // sender.
      backlog->release(payload.size());
    }
    held.clear();
  }
  sender.join();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(held_mutex);
    return received.size() >= sent.size();
  }));
  std::lock_guard lock(held_mutex);
  EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace tarnwick::testing
