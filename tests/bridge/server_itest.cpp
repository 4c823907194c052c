/*
 * Runs the bridge server on a local port and talks to it as a page would, over real WebSocket and
 * HTTP connections. The fixture's command handler echoes what it was given, so a test can read
 * from the answer what the server passed on, while a call counter and a collected log show what
 * was refused or dropped. Tests often send one more plain call after the case at hand: its answer
 * proves that the socket survived and that nothing else was sent before it. A test that needs
 * other options calls start again before it opens a connection, because the port may change.
 */
#include "bridge/server.hpp"

#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "bridge/app_config.hpp"
#include "bridge/embedded.hpp"
#include "core/json.hpp"
#include "bridge/ws_client.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick::bridge;
using namespace tarnwick::testing::ws_client;

// 64 characters long; the tests build wrong keys of the same length, and one of 63, so that a
// refusal cannot be put down to length alone.
constexpr const char* kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The handler and the log callback capture `this` and use these members, so the server is stopped
// in TearDown, while they still exist. `log` is guarded by log_mutex, and `calls` is atomic
// because the test reads it while the server is running.
struct ServerFixture : ::testing::Test {
  tarnwick::testing::TempDir roots{"bridge-roots"};
  tarnwick::testing::TempDir outside{"bridge-outside"};
  std::shared_ptr<Server> server;
  std::atomic<int> calls{0};
  std::uint16_t port = 0;
  std::mutex log_mutex;
  std::condition_variable log_changed;
  std::vector<std::string> log;

  // The served root is roots/data, not roots itself. link.txt lies inside that root but leads to a
  // file outside it, which the asset test uses to check that links are resolved before access is
  // granted.
  void SetUp() override {
    stdfs::create_directories(roots / "data");
    tarnwick::testing::write_file(roots / "data" / "bg.png", "PNGDATA");
    tarnwick::testing::write_file(outside / "secret.txt", "secret");
    stdfs::create_symlink(outside / "secret.txt", roots / "data" / "link.txt");
    start();
  }
  void TearDown() override { stop_server(*server); }

  // (Re)starts the server with the test's own options on top of the defaults.
  void start(const std::function<void(ServerOptions&)>& tweak = {}) {
    // The old server goes first, and `port` is read again below, so a host header or URL built
    // before a restart is out of date.
    if (server) stop_server(*server);
    ServerOptions o;
    o.key = kKey;
    o.files = embedded_ui();
    o.csp = std::string(content_security_policy());
    o.asset_roots = {roots / "data"};
    o.on_call = [this](tarnwick::commands::Call call) {
      // Counted before the answer is given, so a test that has read an answer also sees its call
      // in the count.
      ++calls;
      // Echo: the command name and its argument object, or a refusal for "fail"; a few answers
      // carry bytes that are not UTF-8.
      if (call.cmd == "fail") {
        call.respond.error("Ошибка \"кавычки\"");
      } else if (call.cmd == "bad_text") {
        // This text passes through the JSON writer, whereas bad_raw hands over ready JSON with
        // broken bytes in it and bad_error takes the error path, so three ways into an answer
        // frame are covered.
        call.respond.ok(tarnwick::json::to_compact(std::string("caf\xC3 \xED\xA0\x80!")));
      } else if (call.cmd == "bad_raw") {
        call.respond.ok("{\"name\":\"\xFF\xFE\"}");
      } else if (call.cmd == "bad_error") {
        call.respond.error("\xE2\x82 failed");
      } else if (call.cmd == "digest") {
        const auto& text = call.args["text"].get_ref<const std::string&>();
        // A hash keeps the answer short when the argument is almost as long as a frame may be. The
        // test runs in the same process, so its own std::hash gives the same number.
        call.respond.ok("\"" + std::to_string(std::hash<std::string>{}(text)) + "\"");
      } else if (call.bytes_payload) {
        // dump() throws on text that is not UTF-8, so a test that uploads bytes has to choose ones
        // that are also valid UTF-8.
        call.respond.ok(nlohmann::json({{"bytes", call.bytes}}).dump());
      } else {
        call.respond.ok(nlohmann::json({{"cmd", call.cmd}, {"args", call.args}, {"window", call.window}}).dump());
      }
    };
    o.log = [this](std::string_view line) {
      // wait_for_logged reads the log under the same mutex. The line arrives as a view, so it is
      // copied into a string of its own before the callback returns.
      std::lock_guard lock(log_mutex);
      log.emplace_back(line);
      log_changed.notify_all();
    };
    if (tweak) tweak(o);
    auto s = start_server(std::move(o));
    ASSERT_TRUE(s.has_value()) << s.error();
    server = *s;
    port = server_port(*server);
  }

  // Waits until the log lines that end with "(WHY)" count `n` things in all; gives those lines.
  std::vector<std::string> wait_for_logged(std::string_view why, std::size_t n) {
    const std::string suffix = "(" + std::string(why) + ")";
    std::vector<std::string> lines;
    std::unique_lock lock(log_mutex);
    // The predicate runs again after each wake-up and starts from an empty list, so a line is not
    // counted twice. When kLimit passes first, the lines found so far are returned.
    log_changed.wait_for(lock, kLimit, [&] {
      lines.clear();
      std::size_t total = 0;
      for (const auto& l : log) {
        if (!l.ends_with(suffix)) continue;
        lines.push_back(l);
        // "[Tarnwick] bridge: <verb> <count> <noun> in the last second (<why>)"
        std::size_t digits = l.find_first_of("0123456789", l.find("bridge: "));
        // stoul stops at the first character after the number, so "refused 3 ..." adds 3. Lines
        // that count 2 and 1 reach the same total, which makes the wait independent of how the
        // server groups them.
        total += std::stoul(l.substr(digits));
      }
      return total >= n;
    });
    return lines;
  }

  std::string ipc() const { return std::string("/ipc?key=") + kKey; }

  // Connects with the key but without a label or an Origin. A failure is recorded without ending
  // the test and null is returned, so the caller must check the pointer before using it.
  std::unique_ptr<Ws> open_window(asio::io_context& ioc) {
    auto ws = connect_ws(ioc, port, ipc());
    EXPECT_TRUE(ws);
    return ws;
  }
};

TEST_F(ServerFixture, CommandFramesRoundTrip) {
  asio::io_context ioc;
  // The label in the query is what the handler later sees as the call's window.
  auto ws = connect_ws(ioc, port, ipc() + "&label=game-console", std::nullopt, "http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(ws);
  write_message(*ws, R"({"id":7,"cmd":"get_profile","args":{"a":[1,"x"]}})");
  auto answer = nlohmann::json::parse(read_text(*ws));
  EXPECT_EQ(answer["id"], 7);
  EXPECT_EQ(answer["ok"]["cmd"], "get_profile");
  EXPECT_EQ(answer["ok"]["args"], nlohmann::json::parse(R"({"a":[1,"x"]})"));
  EXPECT_EQ(answer["ok"]["window"], "game-console");

  write_message(*ws, R"({"id":8,"cmd":"fail","args":{}})");
  // Compared as raw text rather than parsed, so it also fixes the order of the fields and that
  // Cyrillic letters travel unescaped while the quotes are escaped.
  EXPECT_EQ(read_text(*ws), R"({"id":8,"err":"Ошибка \"кавычки\""})");

  // A binary frame carries a bytes payload after its header line.
  write_message(*ws, std::string("{\"id\":9,\"cmd\":\"upload\"}\n\x01\x02raw"), true);
  // The handler gets just the part after the newline. The two control bytes are escaped in the
  // echo and come back unchanged once it is parsed.
  auto bytes = nlohmann::json::parse(read_text(*ws));
  EXPECT_EQ(bytes["ok"]["bytes"], std::string("\x01\x02raw"));
}

TEST_F(ServerFixture, AWindowKeySpeaksForItsOwnWindowOnly) {
  auto key = make_window_key(*server, "game-console");
  ASSERT_TRUE(key);
  asio::io_context ioc;
  // Whatever label the page claims, its calls come from the window the key was made for.
  auto ws = connect_ws(ioc, port, "/ipc?key=" + *key + "&label=main");
  ASSERT_TRUE(ws);
  write_message(*ws, R"({"id":1,"cmd":"get_profile","args":{}})");
  EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["ok"]["window"], "game-console");
  std::string path;
  // The slashes are encoded so that the file's whole path travels as one part of the URL. A window
  // key opens the asset route as well as the command socket.
  for (char c : (roots / "data" / "bg.png").string()) path += c == '/' ? std::string("%2F") : std::string(1, c);
  EXPECT_EQ(get(port, "/asset/" + path + "?key=" + *key).status, 200);
  EXPECT_FALSE(connect_ws(ioc, port, "/ipc?key=" + std::string(64, 'a')));
}

TEST_F(ServerFixture, FramesThatAreNotCallsAreAnsweredByIdOrDropped) {
  asio::io_context ioc;
  auto ws = open_window(ioc);
  ASSERT_TRUE(ws);
  // With an id, the page is told at once instead of waiting for ever.
  write_message(*ws, R"({"id":10,"args":{}})");
  EXPECT_EQ(read_text(*ws), R"({"id":10,"err":"invalid call frame: `cmd` is missing or not a string"})");
  write_message(*ws, R"({"id":11,"cmd":"x","args":[1,2]})");
  EXPECT_EQ(read_text(*ws), R"({"id":11,"err":"invalid call frame: `args` is not an object"})");
  // Without one there is nobody to answer: dropped (and counted in the log); the socket goes on.
  write_message(*ws, R"({"cmd":"x","args":{}})");
  write_message(*ws, "not json");
  write_message(*ws, R"({"id":"12","cmd":"x"})");
  write_message(*ws, R"({"id":13,"cmd":"x"})");
  // An answer to one of the three dropped frames would be read here in place of 13. The id "12" is
  // a string, so it does not count as an id, and frame 13 shows that `args` may be left out.
  EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["id"], 13);
  EXPECT_EQ(calls.load(), 1);
  auto lines = wait_for_logged("not a call", 3);
  ASSERT_FALSE(lines.empty());
  // Counts are logged by the second, so three drops in quick succession give one line, or two when
  // they fall on both sides of a tick.
  EXPECT_LE(lines.size(), 2u);
}

// Half of a split emoji, as the page's JSON.stringify writes it, wherever an argument holds it: the
// call is answered for its id and never reaches a command; the socket goes on.
TEST_F(ServerFixture, ALoneSurrogateInTheArgumentsIsAnsweredForItsId) {
  asio::io_context ioc;
  auto ws = open_window(ioc);
  ASSERT_TRUE(ws);
  struct Case {
    const char* what;
    const char* frame;
    const char* want;
  };
  // The column counts from the opening brace of `args`, not of the frame. In the first case the
  // escape's last digit is column 19 and the error points at the closing quote, column 20; in the
  // second a low half comes first and the error points at its last digit, column 26.
  const std::vector<Case> cases = {
      {"a text argument", R"({"id":20,"cmd":"rename_profile","args":{"newName":"a\ud83d"}})",
       R"({"id":20,"err":"invalid call frame: unexpected end of hex escape at line 1 column 20"})"},
      {"an optional text argument", R"({"id":21,"cmd":"x","args":{"id":null,"query":"\ude00"}})",
       R"({"id":21,"err":"invalid call frame: lone leading surrogate in hex escape at line 1 column 26"})"},
      {"a record's field", R"({"id":22,"cmd":"save_settings","args":{"settings":{"nickname":"\ud800"}}})",
       R"({"id":22,"err":"invalid call frame: unexpected end of hex escape at line 1 column 32"})"},
      {"a list of texts", R"({"id":23,"cmd":"x","args":{"ids":["ok","\udbff\u0041"]}})",
       R"({"id":23,"err":"invalid call frame: lone leading surrogate in hex escape at line 1 column 26"})"},
      {"a key no argument asks for", R"({"id":24,"cmd":"x","args":{"\ud800":1}})",
       R"({"id":24,"err":"invalid call frame: unexpected end of hex escape at line 1 column 9"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_message(*ws, c.frame);
    EXPECT_EQ(read_text(*ws), c.want);
  }
  EXPECT_EQ(calls.load(), 0);
  // A complete pair is valid: d83d and de00 together give U+1F600, which is the four UTF-8 bytes
  // expected below.
  write_message(*ws, R"({"id":25,"cmd":"x","args":{"s":"\ud83d\ude00"}})");
  EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["ok"]["args"]["s"], "\xF0\x9F\x98\x80");
}

TEST_F(ServerFixture, AnswersAndEventsThatAreNotUtf8ArriveAsValidText) {
  asio::io_context ioc;
  auto ws = open_window(ioc);
  ASSERT_TRUE(ws);
  // U+FFFD, the replacement character. A cut-off but valid beginning becomes one of them, as with
  // C3 before a space or E2 82. Bytes that can begin no valid character are replaced one by one:
  // ED A0 80 (a surrogate) gives three, FF FE two and F4 90 80 80 (beyond U+10FFFF) four.
  const std::string fffd = "\xEF\xBF\xBD";
  write_message(*ws, R"({"id":1,"cmd":"bad_text"})");
  EXPECT_EQ(read_text(*ws), "{\"id\":1,\"ok\":\"caf" + fffd + " " + fffd + fffd + fffd + "!\"}");
  write_message(*ws, R"({"id":2,"cmd":"bad_raw"})");
  EXPECT_EQ(read_text(*ws), "{\"id\":2,\"ok\":{\"name\":\"" + fffd + fffd + "\"}}");
  write_message(*ws, R"({"id":3,"cmd":"bad_error"})");
  EXPECT_EQ(read_text(*ws), "{\"id\":3,\"err\":\"" + fffd + " failed\"}");
  emit_event(*server, "bad\xC0", "\"\xF4\x90\x80\x80\"");
  EXPECT_EQ(read_text(*ws), "{\"event\":\"bad" + fffd + "\",\"payload\":\"" + fffd + fffd + fffd + fffd + "\"}");
  // The socket is still open for the next call.
  write_message(*ws, R"({"id":4,"cmd":"x"})");
  EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["id"], 4);
}

TEST_F(ServerFixture, FramesUpToTheCapPassAndBiggerOnesCloseTheSocket) {
  asio::io_context ioc;
  auto ws = open_window(ioc);
  ASSERT_TRUE(ws);
  const std::string prefix = R"({"id":1,"cmd":"digest","args":{"text":")";
  const std::string suffix = R"("}})";
  std::string text;
  // Fills the text so that prefix, text and suffix together are exactly kMaxFrameBytes. Running
  // through the alphabet, instead of repeating one letter, lets a misplaced piece change the hash.
  for (std::size_t i = 0; text.size() < kMaxFrameBytes - prefix.size() - suffix.size(); ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  const std::string frame = prefix + text + suffix;
  ASSERT_EQ(frame.size(), kMaxFrameBytes);
  // Once as one frame (as a browser sends it), once in the client's small fragments.
  for (bool fragments : {false, true}) {
    SCOPED_TRACE(fragments ? "in fragments" : "one frame");
    // With this on, Beast splits the message into several WebSocket frames, so the cap has to hold
    // for the message put together and not for its pieces.
    ws->auto_fragment(fragments);
    write_message(*ws, frame);
    EXPECT_EQ(read_text(*ws), "{\"id\":1,\"ok\":\"" + std::to_string(std::hash<std::string>{}(text)) + "\"}");
  }

  // One byte over the cap. The spaces are no call either, but the close code checked below shows
  // that size was the reason.
  write_message(*ws, std::string(kMaxFrameBytes + 1, ' '));
  std::string ignored;
  EXPECT_EQ(read_message(*ws, ignored), websocket::error::closed);
  EXPECT_EQ(ws->reason().code, websocket::close_code::too_big);
}

TEST_F(ServerFixture, CommandSocketNeedsKeyHostAndOrigin) {
  asio::io_context ioc;
  const std::string p = std::to_string(port);
  struct Case {
    const char* what;
    std::string target;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    bool accepted;
  };
  // A row that is refused has one thing wrong and the rest valid, so the refusal can be traced to
  // that thing. No host given means the client's usual one, and no origin means that the header is
  // not sent.
  const std::vector<Case> cases = {
      {"no key", "/ipc", std::nullopt, std::nullopt, false},
      {"wrong key", "/ipc?key=" + std::string(64, '0'), std::nullopt, std::nullopt, false},
      {"short key", std::string("/ipc?key=") + std::string(kKey).substr(0, 63), std::nullopt, std::nullopt, false},
      {"foreign host", ipc(), "evil.example:" + p, std::nullopt, false},
      {"rebinding host without port", ipc(), "127.0.0.1", std::nullopt, false},
      {"foreign origin", ipc(), std::nullopt, "http://evil.example", false},
      {"null origin", ipc(), std::nullopt, "null", false},
      {"origin of another local port", ipc(), std::nullopt, "http://127.0.0.1:1", false},
      {"own origin", ipc(), std::nullopt, "http://127.0.0.1:" + p, true},
      {"localhost names", ipc(), "localhost:" + p, "http://localhost:" + p, true},
      {"no origin (a local program)", ipc(), std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ws = connect_ws(ioc, port, c.target, c.host, c.origin);
    EXPECT_EQ(ws != nullptr, c.accepted);
    if (ws) {
      write_message(*ws, R"({"id":1,"cmd":"x"})");
      EXPECT_NE(read_text(*ws).find("\"ok\""), std::string::npos);
    }
  }
  EXPECT_EQ(calls.load(), 3);  // only the accepted sockets reached a command
  // The refusals reach the log as counts, not one line each.
  auto lines = wait_for_logged("no key", 3);
  ASSERT_FALSE(lines.empty());
  // The missing, wrong and short keys are refused within moments of each other, so their counts
  // fit in one line, or in two across a tick.
  EXPECT_LE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[Tarnwick] bridge: refused ")) << lines[0];
}

TEST_F(ServerFixture, EventsReachEveryWindow) {
  asio::io_context ioc;
  auto a = open_window(ioc);
  auto b = connect_ws(ioc, port, ipc() + "&label=game-console");
  ASSERT_TRUE(a && b);
  // An answer on each socket shows that both windows are registered for events.
  for (Ws* ws : {a.get(), b.get()}) {
    write_message(*ws, R"({"id":1,"cmd":"x"})");
    read_text(*ws);
  }
  EXPECT_EQ(connected_windows(*server), 2u);
  // The payload is ready JSON text and is placed in the frame as it is, which is why the frame can
  // be compared character by character.
  emit_event(*server, "download-progress", R"({"version_id":"1.20.1","percent":50})");
  const std::string frame = R"({"event":"download-progress","payload":{"version_id":"1.20.1","percent":50}})";
  EXPECT_EQ(read_text(*a), frame);
  EXPECT_EQ(read_text(*b), frame);
}

TEST_F(ServerFixture, UnfinishedRequestsAreClosedInTime) {
  // Restarted before `host` is built, since that string contains the port.
  start([](ServerOptions& o) { o.head_timeout = std::chrono::milliseconds(200); });
  asio::io_context ioc;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  auto silent = open_raw(ioc, port, "");
  auto half_head = open_raw(ioc, port, "GET / HTTP/1.1\r\n" + host);
  // This request has the right key, but its head has no closing blank line, so the time limit
  // still applies to it.
  auto half_upgrade = open_raw(ioc, port, "GET " + ipc() + " HTTP/1.1\r\n" + host + "Upgrade: websocket\r\n");
  EXPECT_TRUE(closed_by_server(ioc, *silent));
  EXPECT_TRUE(closed_by_server(ioc, *half_head));
  EXPECT_TRUE(closed_by_server(ioc, *half_upgrade));
  wait_for_logged("request not finished in time", 3);
  // An open command socket is not subject to the limit: it may stay quiet.
  auto ws = open_window(ioc);
  ASSERT_TRUE(ws);
  // Opened after the command socket, so once this one is closed for lateness the command socket
  // has been quiet for longer than the limit.
  auto late = open_raw(ioc, port, "GET / HTTP/1.1\r\n");
  EXPECT_TRUE(closed_by_server(ioc, *late));
  write_message(*ws, R"({"id":1,"cmd":"x"})");
  EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["id"], 1);
}

TEST_F(ServerFixture, ConnectionsWithoutTheKeyAreLimited) {
  start([](ServerOptions& o) { o.max_keyless_connections = 3; });
  asio::io_context ioc;
  // Open command sockets have shown the key and do not count.
  std::vector<std::unique_ptr<Ws>> windows;
  for (int i = 0; i < 4; ++i) windows.push_back(open_window(ioc));
  // A local file request with the key frees its place too.
  auto with_key = get(port, "/asset/x?key=" + std::string(kKey));
  // The key was accepted; 403 comes from the path, which lies outside the served root.
  EXPECT_EQ(with_key.status, 403u);
  std::vector<std::unique_ptr<beast::tcp_stream>> held;
  for (int i = 0; i < 3; ++i) held.push_back(open_raw(ioc, port, "GET / HTTP/1.1\r\n"));
  // The places are taken: one more connection is closed at once, a command socket as well.
  auto extra = open_raw(ioc, port, "");
  EXPECT_TRUE(closed_by_server(ioc, *extra));
  // The valid key does not help here, because the connection is closed before its request is read.
  EXPECT_EQ(connect_ws(ioc, port, ipc()), nullptr);
  wait_for_logged("too many connections without the key", 2);
  // The windows keep working.
  for (auto& ws : windows) {
    ASSERT_TRUE(ws);
    write_message(*ws, R"({"id":2,"cmd":"x"})");
    EXPECT_EQ(nlohmann::json::parse(read_text(*ws))["id"], 2);
  }
  // Places come back when connections end.
  held.clear();
  std::unique_ptr<Ws> next;
  for (auto deadline = std::chrono::steady_clock::now() + kLimit; !next && std::chrono::steady_clock::now() < deadline;) {
    next = connect_ws(ioc, port, ipc());
    if (!next) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(next);
}

TEST_F(ServerFixture, AssetRouteStaysInsideItsRootsAndNeedsTheKey) {
  // Escapes everything but letters, digits and three marks, slashes included. The byte is unsigned
  // because isalnum is undefined for negative values, and four characters hold "%XX" with its
  // terminator.
  auto enc = [](std::string s) {
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out += static_cast<char>(c);
      } else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      }
    }
    return out;
  };
  const std::string data = (roots / "data").string();
  const std::string key = std::string("?key=") + kKey;
  struct Case {
    const char* what;
    std::string target;
    unsigned status;
  };
  // 404 is given just for a missing file inside the root with a valid key. Paths that lead
  // outside, or to the root itself, get 403 whether or not something exists there, and an escape
  // that cannot be decoded gets 400.
  const std::vector<Case> cases = {
      {"file inside", "/asset/" + enc(data + "/bg.png") + key, 200},
      {"without key", "/asset/" + enc(data + "/bg.png"), 403},
      {"wrong key", "/asset/" + enc(data + "/bg.png") + "?key=" + std::string(64, 'a'), 403},
      {"missing file", "/asset/" + enc(data + "/none.png") + key, 404},
      {"dot dot", "/asset/" + enc(data + "/../../" + outside.path().filename().string() + "/secret.txt") + key, 403},
      {"encoded dots", "/asset/" + enc(data) + "%2F%2e%2e%2F%2E%2E%2Fetc%2Fpasswd" + key, 403},
      {"raw dots in the path", "/asset/" + data + "/../../etc/passwd" + key, 403},
      {"symlink out of the root", "/asset/" + enc(data + "/link.txt") + key, 403},
      {"outside entirely", "/asset/" + enc((outside / "secret.txt").string()) + key, 403},
      {"root itself", "/asset/" + enc(data) + key, 403},
      {"relative path", "/asset/" + enc("bg.png") + key, 403},
      {"bad escape", "/asset/%zz" + key, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = get(port, c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(r.res.body(), "PNGDATA");
      EXPECT_EQ(r.res[http::field::content_type], "image/png");
    } else {
      // Applies to the refusals and the error pages alike: neither the file's content nor its name
      // may appear in the body.
      EXPECT_EQ(r.res.body().find("secret"), std::string::npos);
    }
  }
  // The key may also come as a header.
  auto h = get(port, "/asset/" + enc(data + "/bg.png"), std::nullopt, {{"X-Tarnwick-Key", kKey}});
  EXPECT_EQ(h.status, 200u);
  // A foreign page cannot read a local file even with the key.
  auto o = get(port, "/asset/" + enc(data + "/bg.png") + key, std::nullopt, {{"Origin", "http://evil.example"}});
  EXPECT_EQ(o.status, 403u);
}

// `size` is the room for the output; `n` goes in as that room and comes back as the number of
// bytes written. Too little room makes decoding fail.
std::string brotli_decode(const std::string& in, std::size_t size) {
  std::string out(size, '\0');
  std::size_t n = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(n);
  return out;
}

TEST_F(ServerFixture, EmbeddedFilesCarryTypesAndPolicy) {
  auto table = embedded_ui();
  ASSERT_FALSE(table.empty());
  // Optional: without this variable, or without a built copy of the file, the comparison with the
  // build output is skipped and the other checks still run.
  const char* source = std::getenv("TARNWICK_SOURCE_DIR");
  for (const auto& f : table) {
    SCOPED_TRACE(std::string(f.path));
    // Request targets carry no spaces: file names such as "tab switch.mp3" travel percent-encoded.
    std::string target;
    for (char c : f.path) target += c == ' ' ? std::string("%20") : std::string(1, c);
    auto plain = get(port, target);
    ASSERT_EQ(plain.status, 200u);
    EXPECT_EQ(plain.res[http::field::content_type], f.content_type);
    EXPECT_EQ(plain.res.find(http::field::content_encoding), plain.res.end());
    EXPECT_EQ(plain.res.body().size(), f.raw_size);
    bool html = f.content_type.starts_with("text/html");
    // Looking up an absent header gives an empty string, so for files that are not HTML this
    // checks that no policy is sent.
    EXPECT_EQ(plain.res["Content-Security-Policy"], html ? content_security_policy() : "");
    EXPECT_EQ(plain.res["X-Content-Type-Options"], "nosniff");
    // The body is the build output's file, byte for byte.
    if (source != nullptr) {
      // The leading slash is cut off because joining an absolute path would replace everything
      // before it.
      stdfs::path built = stdfs::path(source) / "ui" / "dist" / std::string(f.path.substr(1));
      if (stdfs::exists(built)) {
        EXPECT_EQ(plain.res.body(), tarnwick::testing::read_file(built).value_or("<unreadable>"));
      }
    }
    auto br = get(port, target, std::nullopt, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_EQ(br.status, 200u);
    EXPECT_EQ(br.res[http::field::content_encoding], "br");
    // The 16 spare bytes let a result that is slightly too long be decoded and then fail the
    // comparison, instead of failing for lack of room.
    EXPECT_EQ(brotli_decode(br.res.body(), f.raw_size + 16), plain.res.body());
  }
  EXPECT_EQ(get(port, "/").res[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(get(port, "/index.html?view=game-console").status, 200u);
  EXPECT_EQ(get(port, "/no-such-file.js").status, 404u);
  // These files need no key, but the Host header is still checked.
  EXPECT_EQ(get(port, "/", "evil.example").status, 403u);
}

}  // namespace

namespace {

TEST_F(ServerFixture, ACountedEventWaitsInTheBacklogUntilEveryWindowHasWrittenIt) {
  auto nobody = std::make_shared<tarnwick::EventBacklog>();
  emit_event(*server, "lan-bridge-data", "1", nobody);
  EXPECT_EQ(nobody->bytes(), 0u);  // no window: dropped at once

  asio::io_context ioc;
  auto a = open_window(ioc);
  auto b = connect_ws(ioc, port, ipc() + "&label=game-console");
  ASSERT_TRUE(a && b);
  // Waiting for an answer on both sockets makes sure that the two windows are registered before
  // events are sent; an event sent earlier could miss one.
  for (Ws* ws : {a.get(), b.get()}) {
    write_message(*ws, R"({"id":1,"cmd":"x"})");
    read_text(*ws);
  }
  auto backlog = std::make_shared<tarnwick::EventBacklog>();
  std::atomic<int> releases{0};
  backlog->on_release([&] { ++releases; });
  // 32 MiB: more than the system's socket buffers hold for a window that does not read.
  const std::string payload = "\"" + std::string(512 * 1024, 'd') + "\"";
  constexpr int kFrames = 64;
  for (int i = 0; i < kFrames; ++i) emit_event(*server, "lan-bridge-data", payload, backlog);
  // 38 is the length of the frame around the payload: 37 characters up to and including "payload":
  // and the closing brace. The payload has 524290 with its quotes, so a frame has 524328.
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(read_text(*a).size(), payload.size() + 38);
  EXPECT_GT(backlog->bytes(), 0u);  // the second window still holds some
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(read_text(*b).size(), payload.size() + 38);
  // The client can read the last frame before the server has noted that its write is finished, so
  // the count is polled rather than checked at once.
  const auto until = std::chrono::steady_clock::now() + kLimit;
  while (backlog->bytes() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(backlog->bytes(), 0u);
  // One release for each event and not for each window: 64, although 128 frames were written.
  EXPECT_EQ(releases.load(), kFrames);
}

}  // namespace
