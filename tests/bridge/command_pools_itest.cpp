// No command stalls another, through the real bridge with the launcher's own wiring: sixty-four head
// lookups held by a skin server that never answers leave the LAN bridge's tunnel and an install
// running, and nothing on the task pool ever waits.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/backend.hpp"
#include "bridge/ws_client.hpp"
#include "core/blocking.hpp"
#include "core/data_uri.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/version_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace asio = boost::asio;
namespace bridge = tarnwick::bridge;
using namespace tarnwick::testing::ws_client;
using tarnwick::testing::EnvGuard;
using tarnwick::testing::TempDir;
using Json = nlohmann::json;

// A server that takes every connection and never sends a byte, until it is closed.
struct SilentServer {
  // Members are destroyed in reverse order, so the context stands first: the acceptor and the held
  // sockets belong to it and must be gone before it is.
  asio::io_context io;
  // Port 0 lets the system pick a free port, which url() reads back. The acceptor listens as soon
  // as it is built, so a client that connects before the thread runs waits in the queue instead of
  // being refused.
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::mutex mutex;
  // Guarded by the mutex while the thread runs. The sockets are kept here because destroying one
  // would close its connection, and the client would then see an end instead of silence.
  std::vector<std::unique_ptr<tcp::socket>> held;
  std::atomic<int> accepted{0};
  std::thread thread;

  // The first accept is queued before the thread starts, because io.run() returns at once when the
  // context has no work.
  SilentServer() {
    accept_next();
    thread = std::thread([this] { io.run(); });
  }
  ~SilentServer() { close(); }
  // Each handler owns the socket it waits for and queues the next accept, so one accept is pending
  // at a time. The raw pointer is taken first because the order in which arguments are evaluated
  // is not fixed: the move into the lambda could empty the unique_ptr before it is dereferenced.
  void accept_next() {
    auto s = std::make_unique<tcp::socket>(io);
    auto* raw = s.get();
    acceptor.async_accept(*raw, [this, s = std::move(s)](boost::system::error_code ec) mutable {
      // An error ends the chain: no further accept is queued, and the socket dies with the
      // handler.
      if (ec) return;
      // Atomic, so that a test can poll the count from its own thread without the mutex.
      ++accepted;
      {
        std::lock_guard lock(mutex);
        held.push_back(std::move(s));
      }
      accept_next();
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()); }
  // Ends every held connection and refuses new ones.
  void close() {
    // A second call finds the thread already joined and returns. Tests rely on this: the teardown,
    // the destructor and, in the cancel test, the body itself each call close().
    if (!thread.joinable()) return;
    // The thread is stopped and joined before anything is closed. After the join no handler can
    // run, so the acceptor and the held list are used by one thread and need no lock.
    io.stop();
    thread.join();
    boost::system::error_code ec;
    acceptor.close(ec);
    // Closing is what wakes the clients: a request that waited for a reply now fails. The error
    // codes are taken and ignored so that a failed close does not throw out of a destructor.
    for (auto& s : held) s->close(ec);
  }
};

using Page = tarnwick::testing::ws_client::CommandPage;

// Blocks until n bytes have arrived, however TCP splits them. An error or an early end gives an
// empty string, not the part that was read, so a comparison with the expected text fails. It has
// no time limit of its own.
std::string read_exactly(tcp::socket& s, std::size_t n) {
  std::string out(n, '\0');
  boost::system::error_code ec;
  asio::read(s, asio::buffer(out), ec);
  return ec ? std::string() : out;
}

TEST(CommandPools, SixtyFourWaitingHeadsHoldUpNeitherATunnelNorAnInstall) {
  // These two outlive the reporter that refers to them: the teardown is declared later, so it runs
  // earlier and puts the previous reporter back while they still exist.
  std::mutex blocked_mutex;
  std::vector<std::string> blocked_on_tasks;
  // The report may come from any thread of the back end, hence the lock. The earlier reporter is
  // kept so that the teardown can restore it for the tests that follow.
  auto previous = tarnwick::blocking::set_blocking_report([&](std::string_view what) {
    std::lock_guard lock(blocked_mutex);
    blocked_on_tasks.emplace_back(what);
  });

  SilentServer skins;
  tarnwick::fakes::FakeServer meta;
  tarnwick::testing::VersionFixture version;
  // The files are built before the route is used, because the handler looks each request path up
  // in version.files. A path that is not there gets a 404, so a wrongly formed address shows as a
  // failed install.
  version.build(meta.url(), 40);
  meta.route_prefix("/", [&](const tarnwick::fakes::FakeRequest& r) {
    auto it = version.files.find(r.path);
    if (it == version.files.end()) return tarnwick::fakes::FakeResponse{.status = 404, .body = "missing"};
    return tarnwick::fakes::FakeResponse{.body = it->second};
  });
  TempDir home{"pools-home"};
  // The variables are set before start_backend, so whatever the back end reads while it starts
  // already points at the temporary home and the local servers.
  EnvGuard env;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  // These three hosts lead to the silent server, while the install's hosts below lead to the one
  // that answers. Mixing them up would make the install hang with the lookups.
  for (const char* var : {"TARNWICK_GAME_SESSION_URL", "TARNWICK_GAME_SERVICES_URL", "TARNWICK_SKIN_RENDER_URL"})
    env.set(var, skins.url());
  env.set("TARNWICK_GAME_META_URL", meta.url("/meta"));
  env.set("TARNWICK_GAME_ASSETS_URL", meta.url("/assets"));

  asio::io_context main_loop;
  // Without the guard main_loop.run() would return as soon as nothing is queued, and functions
  // posted later would never run.
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  options.task_threads = 2;  // a two-core machine
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  // Checked before the thread is started: a failed assertion returns from the test, and leaving
  // the scope with a joinable std::thread ends the process. For the same reason no assertion may
  // stand between the thread and the teardown.
  ASSERT_TRUE(backend) << backend.error();
  std::thread main_thread([&] { main_loop.run(); });
  // Ends everything also when an assertion returns early: the silent server first, so that the
  // waiting lookups end, then the main loop and the back end.
  struct Teardown {
    // Declared after what it uses and before the page, so on leaving the test the page goes first,
    // then this runs, then the locals above are destroyed.
    std::function<void()> fn;
    ~Teardown() { fn(); }
  } teardown{[&] {
    skins.close();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
    // Put back last, since tasks could still report until the back end has stopped.
    tarnwick::blocking::set_blocking_report(std::move(previous));
  }};

  Page page;
  // The page talks to the back end over a real WebSocket, on the port the server chose and with
  // the key of this back end in the query.
  page.ws = connect_ws(page.ioc, bridge::server_port(*(*backend)->server), "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);

  std::vector<int> heads;
  for (int i = 0; i < 64; ++i) {
    char uuid[33];
    // Thirty-two hex digits and the terminator fill the 33 bytes: i = 0 gives 31 zeros and a 1, i
    // = 63 ends in 40. The ids differ so that no lookup can be served by the result of another.
    // send() gives the call's id, which is kept to check later that no answer came.
    std::snprintf(uuid, sizeof uuid, "%032x", i + 1);
    heads.push_back(page.send("get_mc_avatar", {{"uuid", uuid}}));
  }
  // One accepted connection is enough, because how many of the 64 lookups run at once depends on
  // the pool. The deadline only turns a hang into a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (skins.accepted == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(skins.accepted, 0) << "no head lookup reached the skin server";

  // Sent now but awaited only after the tunnel's round trip, so that the install, the tunnel and
  // the lookups overlap.
  const int install = page.send("install_version", {{"versionId", version.id}, {"versionUrl", meta.url("/v/" + version.id + ".json")}});

  // A tunnel between a game on the guest port and a LAN world behind the host session.
  tcp::acceptor world_acceptor(page.ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // The answer's "ok" holds the port on which the guest session listens; the game connects to it
  // below.
  const Json guest = page.answer(page.send("lan_bridge_start_guest", {{"sessionId", "g"}}));
  ASSERT_TRUE(guest.contains("ok")) << guest.dump();
  const int host = page.send("lan_bridge_start_host", {{"sessionId", "h"}, {"lanPort", world_acceptor.local_endpoint().port()}});
  ASSERT_TRUE(page.answer(host).contains("ok"));
  tcp::socket world(page.ioc);
  // The host session connects to the world's port. Accepting after its answer is fine, since the
  // connection waits in the acceptor's queue until then.
  world_acceptor.accept(world);
  ASSERT_TRUE(page.answer(page.send("lan_bridge_guest_allow_forward", {{"sessionId", "g"}})).contains("ok"));
  tcp::socket game(page.ioc);
  game.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), guest["ok"].get<std::uint16_t>()));

  asio::write(game, asio::buffer(std::string("hello, world")));
  // The page is the relay: bytes from the game reach it as data of session g, and it writes them
  // to session h itself. The whole text is waited for, because it may come in several pieces.
  ASSERT_TRUE(page.until([&] { return page.data_of("g") == "hello, world"; }));
  const int to_world = page.send("lan_bridge_write", {{"sessionId", "h"}, {"dataB64", tarnwick::data_uri::base64_encode("hello, world")}});
  EXPECT_TRUE(page.answer(to_world).contains("ok"));
  // The lengths are those of the texts: 12 for "hello, world", and 7 for "welcome" on the way
  // back.
  EXPECT_EQ(read_exactly(world, 12), "hello, world");
  asio::write(world, asio::buffer(std::string("welcome")));
  ASSERT_TRUE(page.until([&] { return page.data_of("h") == "welcome"; }));
  const int to_game = page.send("lan_bridge_write", {{"sessionId", "g"}, {"dataB64", tarnwick::data_uri::base64_encode("welcome")}});
  EXPECT_TRUE(page.answer(to_game).contains("ok"));
  EXPECT_EQ(read_exactly(game, 7), "welcome");

  const Json installed = page.answer(install);
  EXPECT_TRUE(installed.contains("ok")) << installed.dump();
  // A count of exactly one shows that the jar came from this server and was not fetched twice.
  EXPECT_EQ(meta.count("/v/client.jar"), 1u);

  // Every head lookup is still waiting for the silent server.
  for (int id : heads) EXPECT_FALSE(page.answers.contains(id)) << "call " << id << " answered";
  {
    // The back end is still running and could report at this moment, so the list is read under its
    // lock.
    std::lock_guard lock(blocked_mutex);
    // The message, and with it front(), is evaluated only when the check fails, so an empty list
    // is never asked for its first element.
    EXPECT_TRUE(blocked_on_tasks.empty()) << "a blocking call ran on the task pool: " << blocked_on_tasks.front();
  }

}


// Sixteen background lookups on hosts that accept and say nothing (heads and skins of four kinds,
// four of each, every kind's share of the pool) leave workers for the player: an install from a
// good host is answered.
TEST(CommandPools, SixteenSilentLookupsLeaveAnInstallFromAGoodHostAnswered) {
  SilentServer silent;
  tarnwick::fakes::FakeServer meta;
  tarnwick::testing::VersionFixture version;
  version.build(meta.url(), 4);
  meta.route_prefix("/", [&](const tarnwick::fakes::FakeRequest& r) {
    auto it = version.files.find(r.path);
    if (it == version.files.end()) return tarnwick::fakes::FakeResponse{.status = 404, .body = "missing"};
    return tarnwick::fakes::FakeResponse{.body = it->second};
  });
  TempDir home{"pools-silent-home"};
  EnvGuard env;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  // The four kinds of lookup use different hosts, so each of these variables has to lead to the
  // silent server; a kind that got an answer would give its thread back and prove nothing.
  for (const char* var : {"TARNWICK_GAME_SESSION_URL", "TARNWICK_GAME_SERVICES_URL", "TARNWICK_SKIN_RENDER_URL",
                          "TARNWICK_ELY_SKINS_URL"})
    env.set(var, silent.url());
  env.set("TARNWICK_GAME_META_URL", meta.url("/meta"));
  env.set("TARNWICK_GAME_ASSETS_URL", meta.url("/assets"));

  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  // Only the task threads are set. The blocking pool keeps its default size, so the test covers
  // the shares a normal start gives.
  options.task_threads = 2;
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  ASSERT_TRUE(backend) << backend.error();
  std::thread main_thread([&] { main_loop.run(); });
  struct SilentTeardown {
    std::function<void()> fn;
    ~SilentTeardown() { fn(); }
  } teardown{[&] {
    silent.close();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
  }};

  Page page;
  page.ws = connect_ws(page.ioc, bridge::server_port(*(*backend)->server), "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);
  std::vector<int> lookups;
  // Each round sends one lookup of each kind, so four rounds make sixteen. The uuid and the player
  // name change with i to keep the calls of one kind distinct.
  for (int i = 0; i < 4; ++i) {
    char uuid[33];
    std::snprintf(uuid, sizeof uuid, "%032x", i + 1);
    lookups.push_back(page.send("get_mc_avatar", {{"uuid", uuid}}));
    lookups.push_back(page.send("get_mc_skin", {{"uuid", uuid}}));
    lookups.push_back(page.send("get_mc_skin_by_username", {{"username", "player" + std::to_string(i)}}));
    lookups.push_back(page.send("get_ely_skin", {{"username", "player" + std::to_string(i)}}));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Twelve connections are enough to go on; the test does not insist on one for each of the
  // sixteen lookups.
  while (silent.accepted < 12 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(silent.accepted, 12) << "the lookups did not reach the silent host";

  const int install = page.send("install_version", {{"versionId", version.id}, {"versionUrl", meta.url("/v/" + version.id + ".json")}});
  // The answer is awaited with a limit of its own, so a starved install fails here with a clear
  // message. The lines below may then read the entry, which is known to exist.
  ASSERT_TRUE(page.until([&] { return page.answers.contains(install); }, std::chrono::seconds(15)))
      << "the install waited behind the silent lookups";
  EXPECT_TRUE(page.answers[install].contains("ok")) << page.answers[install].dump();
  // Checked after the install's answer: had a lookup ended earlier, the install might have run on
  // the thread it freed.
  for (int id : lookups) EXPECT_FALSE(page.answers.contains(id)) << "call " << id << " answered";
}

// A cancel sent while an install still waits for a thread of the blocking pool stops that install
// when it starts: the install clears only the cancels sent before it was asked for. Two installs
// held by a server that never answers take the command's share of the pool, so the third waits.
TEST(CommandPools, ACancelSentWhileAnInstallWaitsForItsThreadStopsIt) {
  SilentServer silent;
  tarnwick::fakes::FakeServer meta;
  tarnwick::testing::VersionFixture version;
  version.build(meta.url(), 4);
  meta.route_prefix("/", [&](const tarnwick::fakes::FakeRequest& r) {
    auto it = version.files.find(r.path);
    if (it == version.files.end()) return tarnwick::fakes::FakeResponse{.status = 404, .body = "missing"};
    return tarnwick::fakes::FakeResponse{.body = it->second};
  });
  TempDir home{"pools-cancel-home"};
  EnvGuard env;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  // Only the addresses of the good server are set. The held installs are led to the silent one by
  // the versionUrl in their own arguments.
  env.set("TARNWICK_GAME_META_URL", meta.url("/meta"));
  env.set("TARNWICK_GAME_ASSETS_URL", meta.url("/assets"));

  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  options.blocking_threads = 8;  // one command holds two of them
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  ASSERT_TRUE(backend) << backend.error();
  // The test depends on this number: with a share of three or more the last install would start at
  // once and never wait.
  ASSERT_EQ((*backend)->blocking->per_command(), 2u);
  std::thread main_thread([&] { main_loop.run(); });
  struct Teardown {
    std::function<void()> fn;
    ~Teardown() { fn(); }
  } teardown{[&] {
    silent.close();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
  }};

  Page page;
  page.ws = connect_ws(page.ioc, bridge::server_port(*(*backend)->server), "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);
  // Starts with no cancel pending, so that the two held installs go as far as their server.
  const Json reset = page.answer(page.send("reset_download_cancel", Json::object()));
  ASSERT_TRUE(reset.contains("ok")) << reset.dump();
  std::vector<int> held;
  for (const char* id : {"held-a", "held-b"})
    held.push_back(page.send("install_version", {{"versionId", id}, {"versionUrl", silent.url() + "/v/" + id + ".json"}}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (silent.accepted < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Both places of the command are now taken. Only then is the third install sent; earlier it
  // could have taken a place itself.
  ASSERT_EQ(silent.accepted, 2) << "the two held installs did not reach their server";

  const int waiting =
      page.send("install_version", {{"versionId", version.id}, {"versionUrl", meta.url("/v/" + version.id + ".json")}});
  // The cancel's answer is awaited before the silent server closes. In the other order the third
  // install could get its thread and finish before the cancel arrived.
  ASSERT_TRUE(page.answer(page.send("cancel_download", Json::object())).contains("ok"));
  silent.close();  // the held installs end, and the third gets its thread

  const Json answer = page.answer(waiting);
  ASSERT_TRUE(answer.contains("err")) << answer.dump();
  // The text tells a cancel from other failures, such as a missing file or a lost connection.
  EXPECT_EQ(answer["err"], "Загрузка отменена пользователем");
  // The install stopped before it fetched the jar, not after the work was done.
  EXPECT_EQ(meta.count("/v/client.jar"), 0u);
  // Only some error is asked for here, since a held install may end by the cancel or by its closed
  // connection.
  for (int id : held) EXPECT_TRUE(page.answer(id).contains("err"));

  // The next install, asked for after the cancel was reset, runs.
  ASSERT_TRUE(page.answer(page.send("reset_download_cancel", Json::object())).contains("ok"));
  // The same version is installed again with the same arguments, so the reset alone makes the
  // difference.
  const Json again = page.answer(
      page.send("install_version", {{"versionId", version.id}, {"versionUrl", meta.url("/v/" + version.id + ".json")}}));
  EXPECT_TRUE(again.contains("ok")) << again.dump();
}

}  // namespace
