#pragma once
// A test client for the bridge: HTTP requests, command sockets and raw connections on loopback.
// Every operation has a deadline, so a server that does not answer fails a test instead of hanging it.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/data_uri.hpp"

namespace tarnwick::testing::ws_client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The deadline of one operation.
inline constexpr std::chrono::milliseconds kLimit{10000};

// Runs one asynchronous operation on `ioc` to its end and gives its result. The streams carry
// deadlines, so the operation always ends.
template <class Start>
beast::error_code run_op(asio::io_context& ioc, Start&& start) {
  beast::error_code result = asio::error::would_block;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  ioc.restart();
  ioc.run();
  return result;
}

inline tcp::endpoint loopback(std::uint16_t port) { return tcp::endpoint(asio::ip::make_address("127.0.0.1"), port); }

struct Reply {
  unsigned status = 0;
  http::response<http::string_body> res;
};

inline Reply get(std::uint16_t port, const std::string& target, std::optional<std::string> host = std::nullopt,
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(kLimit);
  EXPECT_FALSE(run_op(ioc, [&](auto h) { stream.async_connect(loopback(port), h); }));
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host.value_or("127.0.0.1:" + std::to_string(port)));
  for (auto& [k, v] : headers) req.set(k, v);
  EXPECT_FALSE(run_op(ioc, [&](auto h) { http::async_write(stream, req, h); }));
  beast::flat_buffer buf;
  Reply r;
  auto ec = run_op(ioc, [&](auto h) { http::async_read(stream, buf, r.res, h); });
  EXPECT_FALSE(ec) << target << ": " << ec.message();
  r.status = r.res.result_int();
  return r;
}

using Ws = websocket::stream<beast::tcp_stream>;

inline asio::io_context& context_of(Ws& ws) { return static_cast<asio::io_context&>(ws.get_executor().context()); }

// Opens the command socket; null when the server refuses the upgrade or closes the connection.
inline std::unique_ptr<Ws> connect_ws(asio::io_context& ioc, std::uint16_t port, const std::string& target,
                                      std::optional<std::string> host = std::nullopt,
                                      std::optional<std::string> origin = std::nullopt,
                                      std::chrono::milliseconds limit = kLimit) {
  auto ws = std::make_unique<Ws>(ioc);
  auto& tcp_layer = beast::get_lowest_layer(*ws);
  tcp_layer.expires_after(limit);
  if (run_op(ioc, [&](auto h) { tcp_layer.async_connect(loopback(port), h); })) return nullptr;
  if (origin) {
    ws->set_option(websocket::stream_base::decorator(
        [o = *origin](websocket::request_type& req) { req.set(http::field::origin, o); }));
  }
  const std::string h = host.value_or("127.0.0.1:" + std::to_string(port));
  if (run_op(ioc, [&](auto done) { ws->async_handshake(h, target, done); })) return nullptr;
  return ws;
}

// Reads one message; the error (a close, a timeout) when there is none.
inline beast::error_code read_message(Ws& ws, std::string& out, std::chrono::milliseconds limit = kLimit) {
  beast::get_lowest_layer(ws).expires_after(limit);
  beast::flat_buffer buf;
  auto ec = run_op(context_of(ws), [&](auto h) { ws.async_read(buf, h); });
  out = beast::buffers_to_string(buf.data());
  return ec;
}

// Reads one message, failing the test when there is none. The client checks that a text message is
// UTF-8, as a browser does: a frame that is not fails the read and closes the socket.
inline std::string read_text(Ws& ws) {
  std::string out;
  auto ec = read_message(ws, out);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(ws.got_text());
  return out;
}

inline void write_message(Ws& ws, const std::string& data, bool binary = false) {
  beast::get_lowest_layer(ws).expires_after(kLimit);
  ws.binary(binary);
  auto ec = run_op(context_of(ws), [&](auto h) { ws.async_write(asio::buffer(data), h); });
  EXPECT_FALSE(ec) << ec.message();
}

// A connection that sends `bytes` and no more.
inline std::unique_ptr<beast::tcp_stream> open_raw(asio::io_context& ioc, std::uint16_t port, const std::string& bytes) {
  auto s = std::make_unique<beast::tcp_stream>(ioc);
  s->expires_after(kLimit);
  EXPECT_FALSE(run_op(ioc, [&](auto h) { s->async_connect(loopback(port), h); }));
  if (!bytes.empty()) {
    EXPECT_FALSE(run_op(ioc, [&](auto h) { asio::async_write(*s, asio::buffer(bytes), h); }));
  }
  return s;
}

// True when the server closes the connection (end of stream) before the deadline, with nothing sent.
inline bool closed_by_server(asio::io_context& ioc, beast::tcp_stream& s) {
  s.expires_after(kLimit);
  char c;
  auto ec = run_op(ioc, [&](auto h) { s.async_read_some(asio::buffer(&c, 1), h); });
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

// The page's side of the command socket: calls by id, answers and events kept as they come.
struct CommandPage {
  asio::io_context ioc;
  std::unique_ptr<Ws> ws;
  std::map<int, nlohmann::json> answers;
  std::vector<nlohmann::json> events;
  int next_id = 1;

  int send(const std::string& cmd, nlohmann::json args) {
    const int id = next_id++;
    write_message(*ws, nlohmann::json({{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}).dump());
    return id;
  }
  bool read_one(std::chrono::milliseconds limit) {
    std::string text;
    if (read_message(*ws, text, limit)) return false;
    nlohmann::json frame = nlohmann::json::parse(text, nullptr, false);
    if (frame.is_object() && frame.contains("event")) events.push_back(std::move(frame));
    else if (frame.is_object() && frame.contains("id") && frame["id"].is_number()) {
      const int id = frame["id"].get<int>();
      answers[id] = std::move(frame);
    }
    else ADD_FAILURE() << "a frame that is neither an answer nor an event: " << text;
    return true;
  }
  // Reads until `done` holds, for at most `limit`.
  template <class Done>
  bool until(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_one(left)) return done();
    }
    return true;
  }
  nlohmann::json answer(int id) {
    EXPECT_TRUE(until([&] { return answers.contains(id); })) << "no answer to call " << id;
    return answers[id];
  }
  // The bytes of the session's data events so far.
  std::string data_of(const std::string& session) const {
    std::string out;
    for (const auto& e : events) {
      if (e["event"] != "lan-bridge-data" || e["payload"]["session_id"] != session) continue;
      out += *data_uri::base64_decode(e["payload"]["data_b64"].get<std::string>());
    }
    return out;
  }
};

// One call on a command socket and its answer's text; empty when none came in time.
inline std::string call(Ws& ws, const std::string& frame, std::chrono::milliseconds limit) {
  beast::get_lowest_layer(ws).expires_after(limit);
  ws.text(true);
  if (run_op(context_of(ws), [&](auto h) { ws.async_write(asio::buffer(frame), h); })) return {};
  std::string answer;
  if (read_message(ws, answer, limit)) return {};
  return answer;
}

// The page's own client: opens the command socket and makes one call, retrying until `deadline`.
// Gives the open socket, or null when it was not served in time.
inline std::unique_ptr<Ws> serve_valid_client(asio::io_context& ioc, std::uint16_t port, const std::string& key,
                                              std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  const std::string target = "/ipc?key=" + key;
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (auto ws = connect_ws(ioc, port, target, std::nullopt, origin, left)) {
      const std::string answer = call(*ws, R"({"id":1,"cmd":"get_settings","args":{}})", left);
      if (answer.starts_with(R"({"id":1,"ok":)")) return ws;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  return nullptr;
}

}  // namespace tarnwick::testing::ws_client
