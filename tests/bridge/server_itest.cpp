#include "bridge/server.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <brotli/decode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "bridge/app_config.hpp"
#include "bridge/embedded.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace stdfs = std::filesystem;
using namespace tarnwick::bridge;

constexpr const char* kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct Reply {
  unsigned status = 0;
  http::response<http::string_body> res;
};

Reply get(std::uint16_t port, const std::string& target, std::optional<std::string> host = std::nullopt,
          std::vector<std::pair<std::string, std::string>> headers = {}) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host.value_or("127.0.0.1:" + std::to_string(port)));
  for (auto& [k, v] : headers) req.set(k, v);
  http::write(stream, req);
  beast::flat_buffer buf;
  Reply r;
  http::read(stream, buf, r.res);
  r.status = r.res.result_int();
  return r;
}

using Ws = websocket::stream<tcp::socket>;

// Opens the command socket; null when the server refuses the upgrade.
std::unique_ptr<Ws> connect_ws(asio::io_context& ioc, std::uint16_t port, const std::string& target,
                               std::optional<std::string> host = std::nullopt,
                               std::optional<std::string> origin = std::nullopt) {
  auto ws = std::make_unique<Ws>(ioc);
  ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  if (origin) {
    ws->set_option(websocket::stream_base::decorator(
        [o = *origin](websocket::request_type& req) { req.set(http::field::origin, o); }));
  }
  beast::error_code ec;
  ws->handshake(host.value_or("127.0.0.1:" + std::to_string(port)), target, ec);
  if (ec) return nullptr;
  return ws;
}

std::string read_text(Ws& ws) {
  beast::flat_buffer buf;
  ws.read(buf);
  return beast::buffers_to_string(buf.data());
}

struct ServerFixture : ::testing::Test {
  tarnwick::testing::TempDir roots{"bridge-roots"};
  tarnwick::testing::TempDir outside{"bridge-outside"};
  std::shared_ptr<Server> server;
  std::atomic<int> calls{0};
  std::mutex m;
  std::vector<tarnwick::commands::Call> received;
  std::uint16_t port = 0;

  void SetUp() override {
    stdfs::create_directories(roots / "data");
    tarnwick::testing::write_file(roots / "data" / "bg.png", "PNGDATA");
    tarnwick::testing::write_file(outside / "secret.txt", "secret");
    stdfs::create_symlink(outside / "secret.txt", roots / "data" / "link.txt");
    ServerOptions o;
    o.key = kKey;
    o.files = embedded_ui();
    o.csp = std::string(content_security_policy());
    o.asset_roots = {roots / "data"};
    o.on_call = [this](tarnwick::commands::Call call) {
      ++calls;
      // Echo: the command name and its argument object, or a refusal for "fail".
      if (call.cmd == "fail") {
        call.respond.error("Ошибка \"кавычки\"");
      } else if (call.bytes_payload) {
        call.respond.ok(nlohmann::json({{"bytes", call.bytes}}).dump());
      } else {
        call.respond.ok(nlohmann::json({{"cmd", call.cmd}, {"args", call.args}, {"window", call.window}}).dump());
      }
    };
    auto s = start_server(std::move(o));
    ASSERT_TRUE(s.has_value()) << s.error();
    server = *s;
    port = server_port(*server);
  }
  void TearDown() override { stop_server(*server); }

  std::string ipc() const { return std::string("/ipc?key=") + kKey; }
};

TEST_F(ServerFixture, CommandFramesRoundTrip) {
  asio::io_context ioc;
  auto ws = connect_ws(ioc, port, ipc() + "&label=game-console", std::nullopt, "http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(ws);
  ws->write(asio::buffer(std::string(R"({"id":7,"cmd":"get_profile","args":{"a":[1,"x"]}})")));
  auto answer = nlohmann::json::parse(read_text(*ws));
  EXPECT_EQ(answer["id"], 7);
  EXPECT_EQ(answer["ok"]["cmd"], "get_profile");
  EXPECT_EQ(answer["ok"]["args"], nlohmann::json::parse(R"({"a":[1,"x"]})"));
  EXPECT_EQ(answer["ok"]["window"], "game-console");

  ws->write(asio::buffer(std::string(R"({"id":8,"cmd":"fail","args":{}})")));
  EXPECT_EQ(read_text(*ws), R"({"id":8,"err":"Ошибка \"кавычки\""})");

  // A binary frame carries a bytes payload after its header line.
  ws->binary(true);
  ws->write(asio::buffer(std::string("{\"id\":9,\"cmd\":\"upload\"}\n\x01\x02raw")));
  auto bytes = nlohmann::json::parse(read_text(*ws));
  EXPECT_EQ(bytes["ok"]["bytes"], std::string("\x01\x02raw"));

  // A frame without a usable id or name is not a call.
  ws->binary(false);
  ws->write(asio::buffer(std::string(R"({"id":10,"args":{}})")));
  EXPECT_EQ(read_text(*ws), R"({"id":10,"err":"invalid IPC frame"})");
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
      ws->write(asio::buffer(std::string(R"({"id":1,"cmd":"x"})")));
      EXPECT_NE(read_text(*ws).find("\"ok\""), std::string::npos);
    }
  }
  EXPECT_EQ(calls.load(), 3);  // only the accepted sockets reached a command
}

TEST_F(ServerFixture, EventsReachEveryWindow) {
  asio::io_context ioc;
  auto a = connect_ws(ioc, port, ipc());
  auto b = connect_ws(ioc, port, ipc() + "&label=game-console");
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 100 && connected_windows(*server) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  emit_event(*server, "download-progress", R"({"version_id":"1.20.1","percent":50})");
  const std::string frame = R"({"event":"download-progress","payload":{"version_id":"1.20.1","percent":50}})";
  EXPECT_EQ(read_text(*a), frame);
  EXPECT_EQ(read_text(*b), frame);
}

TEST_F(ServerFixture, AssetRouteStaysInsideItsRootsAndNeedsTheKey) {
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
    EXPECT_EQ(plain.res["Content-Security-Policy"], html ? content_security_policy() : "");
    EXPECT_EQ(plain.res["X-Content-Type-Options"], "nosniff");
    // The body is the build output's file, byte for byte.
    if (source != nullptr) {
      stdfs::path built = stdfs::path(source) / "ui" / "dist" / std::string(f.path.substr(1));
      if (stdfs::exists(built)) {
        EXPECT_EQ(plain.res.body(), tarnwick::testing::read_file(built).value_or("<unreadable>"));
      }
    }
    auto br = get(port, target, std::nullopt, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_EQ(br.status, 200u);
    EXPECT_EQ(br.res[http::field::content_encoding], "br");
    EXPECT_EQ(brotli_decode(br.res.body(), f.raw_size + 16), plain.res.body());
  }
  EXPECT_EQ(get(port, "/").res[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(get(port, "/index.html?view=game-console").status, 200u);
  EXPECT_EQ(get(port, "/no-such-file.js").status, 404u);
  EXPECT_EQ(get(port, "/", "evil.example").status, 403u);
}

}  // namespace
