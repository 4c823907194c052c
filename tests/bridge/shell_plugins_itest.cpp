// The shell's plug-ins through the real bridge: the permission table per window key, the opener
// handing an address to `xdg-open`, dialogs that answer when they close without holding up other
// calls, and the page's HTTP client against a loopback server.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <malloc.h>

#include <map>
#include <mutex>
#include <thread>

#include "bridge/backend.hpp"
#include "bridge/ws_client.hpp"
#include "commands/shell_plugin_commands.hpp"
#include "core/data_uri.hpp"
#include "fakes/fake_server.hpp"
#include "../platform/recording_opener.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace bridge = tarnwick::bridge;
namespace commands = tarnwick::commands;
using namespace tarnwick::testing::ws_client;
using tarnwick::testing::EnvGuard;
using tarnwick::testing::TempDir;

// A dialog host whose dialogs stay open until the test closes them.
struct HeldDialogs : commands::DialogHost {
  // The test body reads these fields from its own thread while the bridge fills them from another,
  // so each holder of `m` sees `asked` and `pending` change together.
  std::mutex m;
  std::vector<commands::FileDialogRequest> asked;
  // Holds only the latest callback: a second dialog overwrites the first one's. It stays set after
  // it has been called, so a test that waits for another dialog has to clear it first.
  std::function<void(commands::DialogChoice)> pending;
  void choose_files(commands::FileDialogRequest r, std::function<void(commands::DialogChoice)> done) override {
    std::lock_guard lock(m);
    asked.push_back(std::move(r));
    pending = std::move(done);
  }
  // Answers yes inside the call itself, so unlike a file dialog it never waits for the test.
  void ask(commands::MessageDialogRequest, std::function<void(std::expected<bool, std::string>)> done) override {
    done(true);
  }
};

// Every test gets its own backend, served by real threads in this process, with `main_loop`
// standing for the application's main thread. The test body acts as the page and talks to it over
// a WebSocket.
struct PluginLauncher : ::testing::Test {
  TempDir data{"plugins-data"};
  // Declared after `data`, whose path it needs, and set up before `SetUp` runs, so the backend
  // starts with the temporary directory already in the environment.
  EnvGuard env{"XDG_DATA_HOME", data.path().string()};
  boost::asio::io_context main_loop;
  // Without this guard `run()` would return as soon as the queue was empty, and functions posted
  // later would never be executed.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(main_loop);
  std::thread main_thread;
  std::unique_ptr<bridge::Backend> backend;
  boost::asio::io_context ioc;

  void SetUp() override {
    bridge::BackendOptions o;
    // Functions handed over before `main_thread` starts wait in the queue of `main_loop` and run
    // once the thread is there.
    o.post_main = [this](std::function<void()> fn) { boost::asio::post(main_loop, std::move(fn)); };
    o.asset_roots = {data.path()};
    o.task_threads = 2;
    auto b = bridge::start_backend(bridge::build_generated_context(), std::move(o));
    // A failed start leaves `SetUp` here with no backend and no thread, which is why `TearDown`
    // tests both before using them.
    ASSERT_TRUE(b) << b.error();
    backend = std::move(*b);
    main_thread = std::thread([this] { main_loop.run(); });
  }
  void TearDown() override {
    // The guard goes first, then `stop()` ends the loop even if handlers are still queued, so the
    // join cannot hang. The backend is stopped after that. A test may have stopped it already, in
    // which case this is a second stop, or have destroyed it, in which case the null check skips
    // it.
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    if (backend) bridge::stop_backend(*backend);
  }

  // The key in the query tells the server which window is calling, and the permissions follow from
  // it. The tests check the result for null before they use it.
  std::unique_ptr<Ws> window(const std::string& key) {
    return connect_ws(ioc, bridge::server_port(*backend->server), "/ipc?key=" + key);
  }
  // Takes the next message as the answer without comparing ids, so it is right only when no other
  // answer can arrive first. Tests with overlapping calls write and read the messages themselves.
  static nlohmann::json call(Ws& ws, int id, const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    write_message(ws, nlohmann::json({{"id", id}, {"cmd", cmd}, {"args", args}}).dump());
    return nlohmann::json::parse(read_text(ws));
  }
};

TEST_F(PluginLauncher, TheConsoleWindowReachesNoDialogOpenerHttpOrProcessControl) {
  // A key made for this label carries its own permissions, unlike `backend->key`, which the other
  // tests use and which may call the plug-ins.
  auto key = bridge::make_window_key(*backend->server, "game-console");
  ASSERT_TRUE(key);
  auto console = window(*key);
  ASSERT_TRUE(console);
  int id = 0;
  for (const char* op : {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|ask", "plugin:dialog|confirm",
                         "plugin:dialog|message", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                         "plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body",
                         "plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body", "plugin:process|exit",
                         "plugin:process|restart"}) {
    // The same arguments go to each command whether or not they suit it. The expected text is the
    // permission refusal, so a command that got as far as complaining about its arguments would
    // fail here.
    auto answer = call(*console, ++id, op, {{"url", "https://example.com"}, {"options", nlohmann::json::object()}});
    EXPECT_EQ(answer["err"], std::string("Command ") + op + " not allowed by ACL") << op;
  }
  // Application commands pass from either window.
  EXPECT_TRUE(call(*console, ++id, "plugin:app|version").contains("ok"));
}

TEST_F(PluginLauncher, TheOpenerHandsTheAddressToXdgOpenAsOneArgument) {
  TempDir dir("plugins-xdg");
  // The recorder has to be in place before the first `open_url`, since `wait_for_call` can only
  // report a launch that it caught.
  tarnwick::testing::RecordingXdgOpen xdg(dir.path());
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  EXPECT_EQ(call(*main, 1, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}})["err"],
            "Not allowed to open url file:///etc/passwd");
  // The address is full of characters a shell would act on: an unquoted `&` would cut it after
  // `client_id=a`, and `$(id)` would be replaced by a command's output. It also holds `%20`, which
  // must not be decoded on the way.
  const std::string address =
      "https://login.live.com/oauth20_authorize.srf?client_id=a&scope=XboxLive.signin%20offline_access"
      "&redirect_uri=http://localhost:1420&state=x;$(id)|y";
  EXPECT_EQ(call(*main, 2, "plugin:opener|open_url", {{"url", address}}), nlohmann::json({{"id", 2}, {"ok", nullptr}}));
  // The newline belongs to what the recorder returns; everything before it must equal the address
  // byte for byte.
  EXPECT_EQ(xdg.wait_for_call(), address + "\n");
}

TEST_F(PluginLauncher, HeadlessDialogsAnswerAnErrorNotACancel) {
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  // The fixture installs no dialog host. The page must be able to tell this from a user who
  // cancels, which is answered with `ok` and null, so an `err` is expected. Id 1 can serve twice
  // because each answer is read before the next call.
  for (const char* op : {"plugin:dialog|open", "plugin:dialog|save"})
    EXPECT_EQ(call(*main, 1, op, {{"options", nlohmann::json::object()}})["err"], std::string(commands::kNoDialogText)) << op;
  EXPECT_EQ(call(*main, 2, "plugin:dialog|ask", {{"message", "?"}})["err"], std::string(commands::kNoDialogText));
}

TEST_F(PluginLauncher, AnOpenDialogHoldsUpNoOtherCall) {
  HeldDialogs dialogs;
  // Installed before the window connects, so no dialog call can come in ahead of it.
  backend->env.dialogs = &dialogs;
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  // Written without reading an answer: `call` would block here, because the answer to id 1 comes
  // only after the test has closed the dialog.
  write_message(*main, nlohmann::json({{"id", 1}, {"cmd", "plugin:dialog|open"},
                                       {"args", {{"options", {{"multiple", true},
                                                              {"title", "Моды"},
                                                              {"filters", {{{"name", "Mods"}, {"extensions", {"jar"}}}}}}}}}})
                          .dump());
  // Other calls are answered while the dialog is open.
  EXPECT_EQ(call(*main, 2, "plugin:app|name"), nlohmann::json({{"id", 2}, {"ok", "Tarnwick"}}));
  // The answer to id 2 does not prove that the dialog has reached the host yet, so the test polls
  // for the callback, for about 5 seconds at most (500 rounds of 10 ms).
  std::function<void(commands::DialogChoice)> close;
  for (int i = 0; i < 500 && !close; ++i) {
    {
      std::lock_guard lock(dialogs.m);
      // Copied under the lock and called later without it, so the bridge's callback does not run
      // while the host is locked.
      close = dialogs.pending;
    }
    if (!close) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(close);
  {
    std::lock_guard lock(dialogs.m);
    // Fatal on a mismatch, because the lines below index the first element.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].mode, commands::FileDialogRequest::Mode::open_files);
    EXPECT_EQ(dialogs.asked[0].title, "Моды");
    ASSERT_EQ(dialogs.asked[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].filters[0].extensions, std::vector<std::string>{"jar"});
  }
  // Runs on the test's thread, so the callback must accept being called from a thread other than
  // the one that opened the dialog.
  close(std::optional<std::vector<std::string>>(std::vector<std::string>{"/tmp/a.jar", "/tmp/b.jar"}));
  EXPECT_EQ(nlohmann::json::parse(read_text(*main)), nlohmann::json::parse(R"({"id":1,"ok":["/tmp/a.jar","/tmp/b.jar"]})"));

  // One file, or a cancel: a path, or null.
  dialogs.pending = nullptr;
  // `pending` was cleared just above because the closed dialog's callback was still in it, and the
  // loop below would have taken that for the new dialog.
  write_message(*main, R"({"id":3,"cmd":"plugin:dialog|save","args":{"options":{"defaultPath":"/tmp/pack.zip"}}})");
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(dialogs.m);
      if (dialogs.pending) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(dialogs.m);
    ASSERT_TRUE(dialogs.pending);
    // `asked` still holds the first dialog's request, so the new one is at the back.
    EXPECT_EQ(dialogs.asked.back().mode, commands::FileDialogRequest::Mode::save);
    EXPECT_EQ(dialogs.asked.back().default_path, "/tmp/pack.zip");
    // An empty choice is a cancel. The callback runs with `m` held here, so it must not lead back
    // into `choose_files` on this thread: a `std::mutex` cannot be locked twice by one owner.
    dialogs.pending(std::nullopt);
  }
  EXPECT_EQ(read_text(*main), R"({"id":3,"ok":null})");
  EXPECT_EQ(call(*main, 4, "plugin:dialog|confirm", {{"message", "Удалить?"}}), nlohmann::json({{"id", 4}, {"ok", true}}));
}

// ---- the page's HTTP client ----

using tarnwick::data_uri::base64_decode;
using tarnwick::data_uri::base64_encode;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Builds the arguments of `plugin:http|fetch`. The body travels as base64 because a JSON string
// must be valid UTF-8 and a body may be any bytes: `{}` becomes `e30=`. No body at all is sent as
// null.
nlohmann::json fetch_config(const std::string& method, const std::string& url, const HeaderList& headers = {},
                            std::optional<std::string> body = std::nullopt) {
  nlohmann::json pairs = nlohmann::json::array();
  // A list of pairs rather than an object keeps the order of the headers and lets a name occur
  // more than once.
  for (const auto& [name, value] : headers) pairs.push_back(nlohmann::json::array({name, value}));
  return {{"clientConfig", {{"method", method}, {"url", url}, {"headers", std::move(pairs)},
                            {"data", body ? nlohmann::json(base64_encode(*body)) : nlohmann::json()}}}};
}

TEST_F(PluginLauncher, ThePageHttpClientSendsARequestAndStreamsItsAnswerInPieces) {
  tarnwick::fakes::FakeServer server;
  std::string big(600 * 1024, 'x');
  // A repeating alphabet shows lost or swapped pieces, which a run of equal letters would hide.
  // 256 KiB is not a multiple of 26, so a second piece of that size starts with `m`, not `a`.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  server.route("/api/items", [&](const tarnwick::fakes::FakeRequest&) {
    return tarnwick::fakes::FakeResponse{.status = 201, .headers = {{"X-Answer", "yes"}}, .body = big, .trickle_bytes = 64 * 1024,
                                         .trickle_interval = std::chrono::milliseconds(1)};
  });
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  // The length is given because the text holds a NUL: 7 characters of JSON, the NUL and 0xff make
  // 9. Built from the pointer alone, the string would end after 7.
  const std::string body("{\"a\":1}\0\xff", 9);
  // The exchange takes three steps: `fetch` registers the request and returns its id, `fetch_send`
  // returns status and headers, and `fetch_read_body` is repeated until it reports `done`.
  auto rid = call(*main, 1, "plugin:http|fetch",
                  fetch_config("POST", server.url("/api/items?x=1"),
                               {{"Authorization", "Bearer tok.en"}, {"Content-Type", "application/json"}}, body));
  ASSERT_TRUE(rid["ok"].is_number_unsigned()) << rid.dump();
  auto head = call(*main, 2, "plugin:http|fetch_send", {{"rid", rid["ok"]}});
  ASSERT_TRUE(head.contains("ok")) << head.dump();
  EXPECT_EQ(head["ok"]["status"], 201);
  EXPECT_EQ(head["ok"]["statusText"], "Created");
  EXPECT_EQ(head["ok"]["rid"], rid["ok"]);
  // Each header comes back as a two-element array. It is searched for, not indexed, since the
  // server may add headers of its own.
  EXPECT_NE(std::find(head["ok"]["headers"].begin(), head["ok"]["headers"].end(), nlohmann::json({"X-Answer", "yes"})),
            head["ok"]["headers"].end());

  std::string got;
  int pieces = 0;
  for (int id = 3;; ++id) {
    auto piece = call(*main, id, "plugin:http|fetch_read_body", {{"rid", rid["ok"]}});
    ASSERT_TRUE(piece.contains("ok")) << piece.dump();
    auto bytes = base64_decode(piece["ok"]["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    // Appended before `done` is looked at, so bytes that come with the last piece are counted too.
    got += *bytes;
    ++pieces;
    if (piece["ok"]["done"] == true) break;
    // Ends the test if `done` never comes, where the loop would otherwise go on forever.
    ASSERT_LT(pieces, 1000);
  }
  // The 600 KiB body cannot fit in two pieces of 256 KiB, hence the lower bound of three below.
  EXPECT_EQ(got, big);
  EXPECT_GE(pieces, 3);  // no piece is larger than 256 KiB
  // Reading to the end is enough to release the request; the page sends no cancel for it.
  EXPECT_EQ(backend->env.page_http->live_requests(), 0u);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/items?x=1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok.en");
  EXPECT_EQ(seen[0].body, body);
  // The finished request is gone.
  EXPECT_EQ(call(*main, 99, "plugin:http|fetch_read_body", {{"rid", rid["ok"]}})["err"],
            "no request with id " + rid["ok"].dump() + " is open");
}

// The bytes the allocator has handed out and not had back, small blocks and mapped ones alike.
std::size_t heap_in_use() {
  // Both figures are needed because glibc serves large blocks by mapping them, outside the
  // ordinary count, and moves the size limit for that as the program runs. A 256 KiB body can
  // therefore land in either. The fake server shares this process, so its memory is included.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_F(PluginLauncher, AFinishedPageRequestLeavesNothingOfItselfInMemory) {
  tarnwick::fakes::FakeServer server;
  const std::string answer(256 * 1024, 'a');
  server.route("/api/upload", [&](const tarnwick::fakes::FakeRequest&) {
    return tarnwick::fakes::FakeResponse{.status = 200, .body = answer};
  });
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  const std::string body(256 * 1024, 'b');
  int id = 0;
  // A fatal assertion in here leaves only the lambda; the test goes on after the call.
  auto batch = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto rid = call(*main, ++id, "plugin:http|fetch", fetch_config("POST", server.url("/api/upload"), {}, body));
      ASSERT_TRUE(rid.contains("ok")) << rid.dump();
      ASSERT_TRUE(call(*main, ++id, "plugin:http|fetch_send", {{"rid", rid["ok"]}}).contains("ok"));
      for (;;) {
        auto piece = call(*main, ++id, "plugin:http|fetch_read_body", {{"rid", rid["ok"]}});
        ASSERT_TRUE(piece.contains("ok")) << piece.dump();
        if (piece["ok"]["done"] == true) break;
      }
    }
    server.clear_log();  // the fake keeps every request's body in its log
  };
  // The first batch warms up what stays anyway (connections, the allocator's arenas, the pool).
  batch(50);
  const std::size_t before = heap_in_use();
  // The limit below is 8 MiB for these 200 requests, about 41 KiB each. A kept body of 256 KiB
  // goes far beyond it, while a leak of a few bytes per request would pass unnoticed.
  batch(200);
  const std::size_t after = heap_in_use();
  EXPECT_EQ(backend->env.page_http->live_requests(), 0u);
  // 200 requests of 512 KiB each between them: kept, they would be about 100 MiB.
  EXPECT_LT(after, before + (8u << 20)) << "in use before: " << before << ", after: " << after;
}

TEST_F(PluginLauncher, ThePageHttpClientReachesNothingOutsideItsScope) {
  tarnwick::fakes::FakeServer server;
  // The route exists so that a request slipping through would get an answer and show up in the
  // server's count.
  server.route("/x", tarnwick::fakes::FakeResponse{.body = "no"});
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  const std::string port = std::to_string(server.port());
  int id = 0;
  // Each address breaks the scope in one way: the wrong scheme, a user name before the host,
  // another host, or a host name that merely begins with the loopback address and would pass a
  // plain prefix comparison.
  for (const std::string& url : std::vector<std::string>{"https://127.0.0.1:" + port + "/x", "http://user@127.0.0.1:" + port + "/x",
                                "ftp://127.0.0.1:" + port + "/x", "file:///etc/passwd", "http://example.com/x",
                                "http://127.0.0.1.example.com:" + port + "/x"}) {
    // The refusal is expected from `fetch` already, before there is an id to send.
    auto answer = call(*main, ++id, "plugin:http|fetch", fetch_config("GET", url));
    EXPECT_EQ(answer["err"], "url not allowed on the configured scope: " + url);
  }
  // A header that would split the request, or a method that is not one, is refused too.
  EXPECT_EQ(call(*main, ++id, "plugin:http|fetch", fetch_config("GET", server.url("/x"), {{"X-A", "1\r\nHost: evil"}}))["err"],
            "the value of the request header X-A holds a line break or NUL");
  // The address is an allowed one, so only the method can be the cause. Copied as it is, it would
  // write a request line of its own, for `/y`.
  EXPECT_EQ(call(*main, ++id, "plugin:http|fetch", fetch_config("GET /y HTTP/1.1", server.url("/x")))["err"],
            "the request method is not a valid HTTP method");
  // Counts connections, not requests, so even one that was opened and left unused would fail the
  // test.
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_EQ(backend->env.page_http->live_requests(), 0u);
}

TEST_F(PluginLauncher, ThePageHttpClientNamesARefusedConnectionAndACancelWithoutHeaderValues) {
  std::uint16_t closed_port = 0;
  {
    // Lives only long enough to be given a port. Once it is destroyed nothing listens there, and a
    // connection is refused at once instead of timing out.
    tarnwick::fakes::FakeServer gone;
    closed_port = gone.port();
  }
  auto main = window(backend->key);
  ASSERT_TRUE(main);
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/auth/login";
  // Registering succeeds, since the address is in scope and nothing is connected yet; the failure
  // belongs to `fetch_send`.
  auto rid = call(*main, 1, "plugin:http|fetch", fetch_config("POST", url, {{"Authorization", "Bearer s3cr3t-token"}}, "{}"));
  auto failed = call(*main, 2, "plugin:http|fetch_send", {{"rid", rid["ok"]}});
  const std::string text = failed["err"].get<std::string>();
  // Only the beginning is compared, leaving room for further detail after it.
  EXPECT_TRUE(text.starts_with("error sending request for url (" + url + "): connection refused")) << text;
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  // A failed send releases the request by itself, with no cancel from the page.
  EXPECT_EQ(backend->env.page_http->live_requests(), 0u);

  // A cancel while the answer is awaited ends the send at once and frees the connection.
  tarnwick::fakes::FakeServer server;
  // One byte every 20 ms makes the 4096 bytes last about 82 seconds, so the body cannot be
  // finished before the cancel arrives.
  server.route("/slow", tarnwick::fakes::FakeResponse{.body = std::string(4096, 'z'), .trickle_bytes = 1,
                                                      .trickle_interval = std::chrono::milliseconds(20)});
  rid = call(*main, 3, "plugin:http|fetch", fetch_config("GET", server.url("/slow")));
  ASSERT_TRUE(call(*main, 4, "plugin:http|fetch_send", {{"rid", rid["ok"]}}).contains("ok"));
  ASSERT_TRUE(call(*main, 5, "plugin:http|fetch_read_body", {{"rid", rid["ok"]}}).contains("ok"));
  // Read and cancel are written back to back without waiting, so that the cancel meets a read that
  // may still be pending.
  write_message(*main, nlohmann::json({{"id", 6}, {"cmd", "plugin:http|fetch_read_body"}, {"args", {{"rid", rid["ok"]}}}}).dump());
  write_message(*main, nlohmann::json({{"id", 7}, {"cmd", "plugin:http|fetch_cancel_body"}, {"args", {{"rid", rid["ok"]}}}}).dump());
  std::map<int, nlohmann::json> answers;
  for (int i = 0; i < 2; ++i) {
    auto a = nlohmann::json::parse(read_text(*main));
    // The two answers may come in either order, so they are filed by id.
    answers[a["id"].get<int>()] = a;
  }
  EXPECT_EQ(answers[7], nlohmann::json({{"id", 7}, {"ok", nullptr}}));
  // The waiting read may have been answered with a piece just before; otherwise it is cancelled.
  if (answers[6].contains("err")) {
    EXPECT_EQ(answers[6]["err"], "the request was cancelled");
  }
  EXPECT_EQ(call(*main, 8, "plugin:http|fetch_read_body", {{"rid", rid["ok"]}})["err"],
            "no request with id " + rid["ok"].dump() + " is open");
  EXPECT_EQ(backend->env.page_http->live_requests(), 0u);
}


// Waits, within a bound, until `done` holds.
template <class Pred>
bool eventually(Pred done) {
  // Waits about 10 seconds at most. The condition is tested once more after the loop, so it must
  // bear being called again, and one that comes true during the last sleep still counts.
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// What a page hands over as it goes: a keepalive request reaches the service although the page is
// gone before it asked for the answer; the requests held for the close go out when the launcher
// closes, the latest of each slot once, none that the page took back or sent itself.
TEST_F(PluginLauncher, ThePagesLastRequestsReachTheServiceOnceEachWhenThePageOrTheLauncherGoes) {
  tarnwick::fakes::FakeServer server;
  for (const char* path : {"/stats/report", "/presence/offline", "/rooms/leave", "/launcher/sessions/s1/close", "/friends"})
    server.route(path, tarnwick::fakes::FakeResponse{.status = 204});
  auto page = window(backend->key);
  ASSERT_TRUE(page);
  int id = 0;
  // Registers a request and returns its id without sending it; `extra` adds the field that decides
  // when it goes out. The check is a non-fatal one because a fatal assertion cannot be used in a
  // lambda that returns a value.
  auto request = [&](const std::string& path, std::optional<std::string> body, nlohmann::json extra) {
    auto config = fetch_config("POST", server.url(path), {{"Authorization", "Bearer t0ken"}}, std::move(body));
    config["clientConfig"].update(extra);
    auto rid = call(*page, ++id, "plugin:http|fetch", config);
    EXPECT_TRUE(rid["ok"].is_number_unsigned()) << rid.dump();
    return rid["ok"];
  };
  const nlohmann::json keepalive = {{"keepalive", true}};
  // Requests with the same slot name replace each other, and whichever is left waits for the
  // backend to stop.
  auto held = [](const char* slot) { return nlohmann::json({{"sendOnClose", slot}}); };

  // A keepalive request the page still reads: its answer waits for it.
  auto read_later = request("/stats/report", "{\"launched\":true}", keepalive);
  // The post arrives before `fetch_send` is called, so a keepalive request starts with `fetch`
  // itself. `fetch_send` then only collects the answer: the final count of 2 for this path leaves
  // no room for a second post.
  ASSERT_TRUE(eventually([&] { return server.count("/stats/report") == 1; }));
  auto head = call(*page, ++id, "plugin:http|fetch_send", {{"rid", read_later}});
  EXPECT_EQ(head["ok"]["status"], 204) << head.dump();

  request("/rooms/leave", "{\"room_id\":\"r1\"}", held("room-leave"));
  request("/rooms/leave", "{\"room_id\":\"r2\"}", held("room-leave"));  // replaces the first
  request("/presence/offline", std::nullopt, held("presence-offline"));
  request("/launcher/sessions/s1/close", std::nullopt, held("launcher-session-close"));
  auto taken_back = request("/friends", std::nullopt, held("friends"));
  auto cancelled = call(*page, ++id, "plugin:http|fetch_cancel", {{"rid", taken_back}});
  EXPECT_TRUE(cancelled.contains("ok")) << cancelled.dump();
  // The page sends the offline post itself, as it does when it unloads, and is gone before any
  // answer comes back.
  request("/presence/offline", std::nullopt, keepalive);
  auto last = fetch_config("POST", server.url("/stats/report"), {}, "{\"playtime_seconds_delta\":5}");
  last["clientConfig"].update(keepalive);
  // Sent without reading the answer, and the socket is closed right after, so the request must not
  // depend on the page's connection.
  write_message(*page, nlohmann::json({{"id", ++id}, {"cmd", "plugin:http|fetch"}, {"args", last}}).dump());
  page.reset();
  // The one offline post so far is the keepalive one. The count is still 1 after the close, so the
  // held request for the same address was dropped and not sent again.
  ASSERT_TRUE(eventually([&] { return server.count("/stats/report") == 2 && server.count("/presence/offline") == 1; }));
  EXPECT_EQ(server.count("/rooms/leave"), 0u) << "held requests wait for the close";

  // The held requests must have arrived when this returns, because the server's log is read
  // straight away with no further waiting.
  bridge::stop_backend(*backend);
  std::map<std::string, std::vector<tarnwick::fakes::FakeRequest>> got;
  // Grouped by path, since the order of arrival is not fixed. Looking up a path that never came
  // yields an empty list, which the check on `/friends` relies on.
  for (auto& r : server.requests()) got[r.path].push_back(r);
  ASSERT_EQ(got["/rooms/leave"].size(), 1u);
  EXPECT_EQ(got["/rooms/leave"][0].body, "{\"room_id\":\"r2\"}");
  EXPECT_EQ(got["/rooms/leave"][0].header("Authorization"), "Bearer t0ken");
  EXPECT_EQ(got["/presence/offline"].size(), 1u);
  EXPECT_EQ(got["/launcher/sessions/s1/close"].size(), 1u);
  EXPECT_EQ(got["/friends"].size(), 0u);
  EXPECT_EQ(got["/stats/report"].size(), 2u);
}

// A service that takes the connection and never answers holds the close a few seconds, no longer.
TEST_F(PluginLauncher, AServiceThatNeverAnswersHoldsTheCloseOnlyBriefly) {
  boost::asio::io_context silent_ioc;
  // Port 0 lets the system choose a free one. Nothing accepts, but the system completes
  // connections to a listening socket by itself, so the client connects and then waits for an
  // answer that never comes.
  boost::asio::ip::tcp::acceptor silent(silent_ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/presence/offline";
  auto page = window(backend->key);
  ASSERT_TRUE(page);
  auto config = fetch_config("POST", url, {{"Authorization", "Bearer t0ken"}});
  config["clientConfig"]["sendOnClose"] = "presence-offline";
  ASSERT_TRUE(call(*page, 1, "plugin:http|fetch", config).contains("ok"));
  // The same configuration is reused: null empties the slot, and `keepalive` makes this second
  // request start at once instead of waiting for the close.
  config["clientConfig"]["sendOnClose"] = nullptr;
  config["clientConfig"]["keepalive"] = true;
  ASSERT_TRUE(call(*page, 2, "plugin:http|fetch", config).contains("ok"));
  page.reset();
  const auto start = std::chrono::steady_clock::now();
  bridge::stop_backend(*backend);
  // Destroyed inside the measured time, so that waiting for its threads counts too. `TearDown`
  // then finds null and skips its own stop.
  backend.reset();  // cancels what is left and waits for its threads
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
}  // namespace
