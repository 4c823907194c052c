#include "bridge/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/asset_route.hpp"
#include "bridge/invoke_key.hpp"
#include "core/text.hpp"

namespace tarnwick::bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kMaxQueuedBytes = 64u * 1024 * 1024;
// Time for an answer (a page file, a local file) to be written.
constexpr std::chrono::seconds kWriteTimeout{60};
// After a failed accept (out of file handles, say) the listener waits this long, doubling up to
// the cap while the failures go on.
constexpr std::chrono::milliseconds kFirstAcceptBackoff{50};
constexpr std::chrono::milliseconds kMaxAcceptBackoff{1000};

// What the bridge turns away. Each is logged as a count once a second, never one line each, so a
// flood of refusals cannot flood the log.
enum class Refusal : std::size_t {
  no_key,
  foreign_host,
  foreign_origin,
  outside_roots,
  too_many_keyless,
  slow_head,
  accept_failed,
  not_a_call,
};
constexpr std::size_t kRefusalKinds = 8;

// "[Tarnwick] bridge: <verb> <count> <noun> in the last second (<why>)"
struct RefusalText {
  const char* verb;
  const char* one;
  const char* many;
  const char* why;
};
constexpr std::array<RefusalText, kRefusalKinds> kRefusalTexts = {{
    {"refused", "request", "requests", "no key"},
    {"refused", "request", "requests", "foreign Host header"},
    {"refused", "request", "requests", "foreign origin"},
    {"refused", "request", "requests", "a local file outside the allowed folders"},
    {"refused", "connection", "connections", "too many connections without the key"},
    {"closed", "connection", "connections", "request not finished in time"},
    {"could not accept", "connection", "connections", "out of file handles or other resources"},
    {"dropped", "frame", "frames", "not a call"},
}};

struct WsSession;

}  // namespace

struct Server {
  ServerOptions opt;
  // Bridge thread only. Declared before the io_context: connections still open when it shuts down
  // give their places back as they are destroyed.
  std::size_t keyless = 0;
  std::array<std::size_t, kRefusalKinds> refused{};
  bool refusal_flush_armed = false;

  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer refusal_timer{ioc};
  std::thread thread;
  std::uint16_t port = 0;
  std::mutex sessions_mutex;
  std::vector<std::weak_ptr<WsSession>> sessions;
  std::atomic<bool> stopped{false};
  std::string host_ip, host_name, origin_ip, origin_name;
  // The keys of the windows opened after start-up, each bound to its window's label.
  std::mutex window_keys_mutex;
  std::vector<std::pair<std::string, std::string>> window_keys;  // key, label

  ~Server() { stop_server(*this); }
};

namespace {

void log_line(const Server& server, const std::string& line) {
  if (server.opt.log) {
    server.opt.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void flush_refusals(Server& server) {
  for (std::size_t k = 0; k < kRefusalKinds; ++k) {
    const std::size_t n = std::exchange(server.refused[k], 0);
    if (n == 0) continue;
    const RefusalText& t = kRefusalTexts[k];
    log_line(server, std::string("[Tarnwick] bridge: ") + t.verb + " " + std::to_string(n) + " " +
                         (n == 1 ? t.one : t.many) + " in the last second (" + t.why + ")");
  }
}

// Counts a refusal; the counts go to the log a second after the first of them.
void note_refusal(Server& server, Refusal what) {
  ++server.refused[static_cast<std::size_t>(what)];
  if (server.refusal_flush_armed) return;
  server.refusal_flush_armed = true;
  server.refusal_timer.expires_after(std::chrono::seconds(1));
  server.refusal_timer.async_wait([&server](beast::error_code ec) {
    server.refusal_flush_armed = false;
    if (!ec) flush_refusals(server);
  });
}

// A place among the connections that have not shown the key; given back when the connection shows
// it or ends.
class KeylessSlot {
 public:
  explicit KeylessSlot(Server* server) : server_(server) { ++server_->keyless; }
  KeylessSlot(KeylessSlot&& other) noexcept : server_(std::exchange(other.server_, nullptr)) {}
  KeylessSlot& operator=(KeylessSlot&&) = delete;
  ~KeylessSlot() { release(); }
  void release() {
    if (server_ != nullptr) --std::exchange(server_, nullptr)->keyless;
  }

 private:
  Server* server_;
};

struct WsSession : std::enable_shared_from_this<WsSession> {
  explicit WsSession(beast::tcp_stream&& stream) : ws(std::move(stream)) {}

  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::shared_ptr<const std::string>> queue;
  std::size_t queued_bytes = 0;
  bool writing = false;
  bool closed = false;
  std::string label = "main";

  // Runs on the bridge thread.
  void send(std::shared_ptr<const std::string> frame) {
    if (closed) return;
    queued_bytes += frame->size();
    if (queued_bytes > kMaxQueuedBytes) {
      // A window that stopped reading is cut off rather than growing memory without bound.
      std::fprintf(stderr, "[Tarnwick] bridge: closing a window that does not read its messages\n");
      close();
      return;
    }
    queue.push_back(std::move(frame));
    if (!writing) write_next();
  }

  void write_next() {
    writing = true;
    ws.text(true);
    auto self = shared_from_this();
    ws.async_write(asio::buffer(*queue.front()), [self](beast::error_code ec, std::size_t) {
      self->queued_bytes -= self->queue.front()->size();
      self->queue.pop_front();
      if (ec) {
        self->closed = true;
        self->queue.clear();
        self->writing = false;
        return;
      }
      if (self->queue.empty()) {
        self->writing = false;
      } else {
        self->write_next();
      }
    });
  }

  void close() {
    if (closed) return;
    closed = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
  }
};

std::string_view header(const http::request<http::string_body>& req, http::field f) {
  auto it = req.find(f);
  if (it == req.end()) return {};
  return std::string_view(it->value().data(), it->value().size());
}

bool host_ok(const Server& s, const http::request<http::string_body>& req) {
  std::string_view host = header(req, http::field::host);
  return host == s.host_ip || text::ascii_iequals(host, s.host_name);
}

// A browser always sends Origin with a WebSocket upgrade and a cross-site fetch; a request from a
// local program without one is judged by the key alone.
bool origin_ok(const Server& s, const http::request<http::string_body>& req) {
  if (req.find(http::field::origin) == req.end()) return true;
  std::string_view origin = header(req, http::field::origin);
  return origin == s.origin_ip || text::ascii_iequals(origin, s.origin_name);
}

bool accepts_brotli(const http::request<http::string_body>& req) {
  std::string_view ae = header(req, http::field::accept_encoding);
  std::size_t pos = 0;
  while (pos < ae.size()) {
    std::size_t end = ae.find(',', pos);
    if (end == std::string_view::npos) end = ae.size();
    std::string_view item = ae.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    std::string_view coding = item.substr(0, item.find(';'));
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding == "br" && item.find("q=0") == std::string_view::npos) return true;
    pos = end + 1;
  }
  return false;
}

http::response<http::string_body> simple_response(const http::request<http::string_body>& req, http::status st,
                                                  std::string_view text) {
  http::response<http::string_body> res{st, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = std::string(text);
  res.prepare_payload();
  return res;
}

void set_common_headers(http::response_header<>& h) {
  h.set("X-Content-Type-Options", "nosniff");
  h.set("Referrer-Policy", "no-referrer");
  h.set(http::field::cache_control, "no-cache");
}

// One incoming message's bytes, gathered so that even a large one costs about its own size: a
// message sent as one frame (as a browser sends it) lands in a single piece of exactly its size,
// one sent in many fragments in pieces that are never moved while the message grows.
class MessageBytes {
 public:
  // Room for the next read; `need` is the reader's hint for the rest of the frame.
  asio::mutable_buffer prepare(std::size_t need) {
    need = std::max<std::size_t>(need, 1);
    if (pieces_.empty()) add(std::max(need, kFirstPiece));
    Piece* last = &pieces_.back();
    const std::size_t room = last->capacity - last->size;
    const bool small = pieces_.size() == 1 && last->size <= kSmallMessage;
    if (room == 0 || (small && room < need)) {
      if (small) {
        // Still small: one piece, grown to the size the frame announces.
        Piece bigger = make(last->size + need);
        std::memcpy(bigger.data.get(), last->data.get(), last->size);
        bigger.size = last->size;
        *last = std::move(bigger);
      } else {
        add(std::max(need, kPiece));
        last = &pieces_.back();
      }
    }
    return asio::buffer(last->data.get() + last->size, last->capacity - last->size);
  }

  void commit(std::size_t n) { pieces_.back().size += n; }

  // The whole message in one piece; the pieces are given back as they are copied.
  std::string_view text() {
    if (pieces_.empty()) return {};
    if (pieces_.size() == 1) return std::string_view(pieces_.front().data.get(), pieces_.front().size);
    std::size_t total = 0;
    for (const auto& p : pieces_) total += p.size;
    joined_.resize_and_overwrite(total, [this](char* out, std::size_t) {
      std::size_t done = 0;
      for (auto& p : pieces_) {
        std::memcpy(out + done, p.data.get(), p.size);
        done += p.size;
        p = Piece{};
      }
      return done;
    });
    pieces_.clear();
    return joined_;
  }

 private:
  static constexpr std::size_t kFirstPiece = 16 * 1024;
  static constexpr std::size_t kSmallMessage = 64 * 1024;
  static constexpr std::size_t kPiece = 256 * 1024;

  struct Piece {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  static Piece make(std::size_t capacity) {
    return Piece{std::make_unique_for_overwrite<char[]>(capacity), 0, capacity};
  }
  void add(std::size_t capacity) { pieces_.push_back(make(capacity)); }

  std::vector<Piece> pieces_;
  std::string joined_;
};

asio::awaitable<void> run_websocket(Server* server, std::shared_ptr<WsSession> session) {
  auto token = asio::as_tuple(asio::use_awaitable);
  {
    std::lock_guard lock(server->sessions_mutex);
    std::erase_if(server->sessions, [](const auto& w) { return w.expired(); });
    server->sessions.push_back(session);
  }
  for (;;) {
    std::optional<MessageBytes> message(std::in_place);
    beast::error_code ec;
    do {
      auto room = message->prepare(session->ws.read_size_hint(64 * 1024));
      auto [rec, n] = co_await session->ws.async_read_some(room, token);
      message->commit(n);
      ec = rec;
    } while (!ec && !session->ws.is_message_done());
    if (ec) break;
    auto frame = read_call_frame(message->text(), !session->ws.got_text());
    // The message's bytes go before the call runs: a large frame is held as text and as values
    // only while it is read.
    message.reset();
    if (!frame) {
      if (!frame.error().id_json.empty()) {
        // The page waits for an answer to every id it sent.
        session->send(std::make_shared<const std::string>(
            answer_frame(frame.error().id_json, false, invalid_frame_text(frame.error()))));
      } else {
        note_refusal(*server, Refusal::not_a_call);
      }
      continue;
    }
    std::weak_ptr<WsSession> weak = session;
    auto executor = session->ws.get_executor();
    frame->call.window = session->label;
    frame->call.local_page = true;
    frame->call.respond = commands::Responder([weak, executor, id = std::move(frame->id_json)](bool ok, std::string text) {
      if (weak.expired()) return;  // the window is gone (or the bridge has shut down)
      auto out = std::make_shared<const std::string>(answer_frame(id, ok, text));
      asio::post(executor, [weak, out] {
        if (auto s = weak.lock()) s->send(out);
      });
    });
    if (server->opt.on_call) server->opt.on_call(std::move(frame->call));
  }
  session->closed = true;
}

// The window a key belongs to: the run's key lets the page name its window; a window key made
// for one window speaks for that window alone, whatever label its page claims.
std::optional<std::string> label_of_key(Server& server, std::string_view given, const std::string& claimed) {
  if (key_matches(server.opt.key, given)) return claimed;
  std::lock_guard lock(server.window_keys_mutex);
  for (const auto& [key, label] : server.window_keys) {
    if (key_matches(key, given)) return label;
  }
  return std::nullopt;
}

asio::awaitable<void> serve_asset(Server* server, beast::tcp_stream& stream,
                                  const http::request<http::string_body>& req, std::string_view encoded,
                                  bool& keep_alive) {
  auto token = asio::as_tuple(asio::use_awaitable);
  auto resolved = resolve_asset_path(encoded, server->opt.asset_roots);
  if (!resolved) {
    auto st = resolved.error() == AssetRefusal::not_found ? http::status::not_found : http::status::forbidden;
    if (st == http::status::forbidden) note_refusal(*server, Refusal::outside_roots);
    auto res = simple_response(req, st, st == http::status::not_found ? "not found" : "forbidden");
    co_await http::async_write(stream, res, token);
    co_return;
  }
  http::file_body::value_type body;
  beast::error_code ec;
  body.open(resolved->c_str(), beast::file_mode::scan, ec);
  if (ec) {
    auto res = simple_response(req, http::status::not_found, "not found");
    co_await http::async_write(stream, res, token);
    co_return;
  }
  http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(body)),
                                      std::make_tuple(http::status::ok, req.version())};
  res.set(http::field::content_type, content_type_for(resolved->filename().string()));
  set_common_headers(res);
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  auto [wec, n] = co_await http::async_write(stream, res, token);
  if (wec) keep_alive = false;
}

asio::awaitable<void> run_http(Server* server, tcp::socket socket, KeylessSlot slot) {
  auto token = asio::as_tuple(asio::use_awaitable);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  bool answered_one = false;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024);
    // A request must arrive whole in good time, so a client that opens connections and never
    // finishes a request cannot hold them.
    stream.expires_after(server->opt.head_timeout);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, token);
    if (ec) {
      if (ec == beast::error::timeout && !answered_one) note_refusal(*server, Refusal::slow_head);
      co_return;
    }
    answered_one = true;
    stream.expires_after(kWriteTimeout);
    http::request<http::string_body> req = parser.release();
    bool keep_alive = req.keep_alive();

    if (!host_ok(*server, req)) {
      note_refusal(*server, Refusal::foreign_host);
      auto res = simple_response(req, http::status::forbidden, "forbidden");
      res.keep_alive(false);
      co_await http::async_write(stream, res, token);
      co_return;
    }
    if (!origin_ok(*server, req)) {
      note_refusal(*server, Refusal::foreign_origin);
      auto res = simple_response(req, http::status::forbidden, "forbidden");
      res.keep_alive(false);
      co_await http::async_write(stream, res, token);
      co_return;
    }
    auto url = boost::urls::parse_origin_form(std::string_view(req.target().data(), req.target().size()));
    if (!url) {
      auto res = simple_response(req, http::status::bad_request, "bad request");
      co_await http::async_write(stream, res, token);
      co_return;
    }
    std::string given_key;
    std::string label = "main";
    for (auto p : url->params()) {
      if (p.key == "key") given_key = p.value;
      if (p.key == "label") label = p.value;
    }
    if (auto k = req.find("X-Tarnwick-Key"); k != req.end()) given_key = std::string(k->value());
    std::string path = url->path();
    std::string_view encoded_path(url->encoded_path().data(), url->encoded_path().size());

    if (path == "/ipc") {
      if (!websocket::is_upgrade(req)) {
        auto res = simple_response(req, http::status::bad_request, "websocket only");
        co_await http::async_write(stream, res, token);
        co_return;
      }
      auto bound = label_of_key(*server, given_key, label);
      if (!bound) {
        note_refusal(*server, Refusal::no_key);
        auto res = simple_response(req, http::status::forbidden, "forbidden");
        res.keep_alive(false);
        co_await http::async_write(stream, res, token);
        co_return;
      }
      label = std::move(*bound);
      stream.expires_never();
      auto session = std::make_shared<WsSession>(std::move(stream));
      session->label = label;
      auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
      timeouts.handshake_timeout = server->opt.head_timeout;
      session->ws.set_option(timeouts);
      // A bigger frame fails the read and closes the socket with "message too big" (1009).
      session->ws.read_message_max(kMaxFrameBytes);
      auto [aec] = co_await session->ws.async_accept(req, token);
      if (aec) co_return;
      slot.release();  // an open command socket has shown the key
      co_await run_websocket(server, session);
      co_return;
    }

    if (req.method() != http::verb::get) {
      auto res = simple_response(req, http::status::method_not_allowed, "method not allowed");
      co_await http::async_write(stream, res, token);
      if (!keep_alive) co_return;
      continue;
    }

    if (encoded_path.starts_with("/asset/")) {
      if (!label_of_key(*server, given_key, label)) {
        note_refusal(*server, Refusal::no_key);
        auto res = simple_response(req, http::status::forbidden, "forbidden");
        co_await http::async_write(stream, res, token);
      } else {
        slot.release();
        co_await serve_asset(server, stream, req, encoded_path.substr(7), keep_alive);
      }
      if (!keep_alive) co_return;
      continue;
    }

    const EmbeddedFile* file = find_embedded(server->opt.files, path);
    if (file == nullptr) {
      auto res = simple_response(req, http::status::not_found, "not found");
      auto [wec, wn] = co_await http::async_write(stream, res, token);
      if (wec || !keep_alive) co_return;
      continue;
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_type, file->content_type);
    set_common_headers(res);
    if (file->content_type.starts_with("text/html")) res.set("Content-Security-Policy", server->opt.csp);
    res.set(http::field::vary, "Accept-Encoding");
    if (accepts_brotli(req)) {
      res.set(http::field::content_encoding, "br");
      res.body().assign(reinterpret_cast<const char*>(file->data), file->size);
    } else {
      auto body = decompress(*file);
      if (!body) {
        auto err = simple_response(req, http::status::internal_server_error, body.error());
        co_await http::async_write(stream, err, token);
        co_return;
      }
      res.body() = std::move(*body);
    }
    res.keep_alive(keep_alive);
    res.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, res, token);
    if (wec || !keep_alive) co_return;
  }
}

asio::awaitable<void> accept_loop(Server* server) {
  auto token = asio::as_tuple(asio::use_awaitable);
  asio::steady_timer pause(server->ioc);
  std::chrono::milliseconds backoff{0};
  for (;;) {
    auto [ec, socket] = co_await server->acceptor.async_accept(token);
    if (ec) {
      if (ec == asio::error::operation_aborted || server->stopped) co_return;
      // A connection that went away before it was taken costs nothing; try the next one.
      if (ec == asio::error::connection_aborted) continue;
      // Out of file handles (or memory): the listener stays readable, so trying again at once would
      // spin. Wait, longer while it goes on; the connections already open keep being served.
      note_refusal(*server, Refusal::accept_failed);
      backoff = backoff.count() == 0 ? kFirstAcceptBackoff : std::min(backoff * 2, kMaxAcceptBackoff);
      pause.expires_after(backoff);
      auto [wec] = co_await pause.async_wait(token);
      if (wec || server->stopped) co_return;
      continue;
    }
    backoff = std::chrono::milliseconds(0);
    if (server->keyless >= server->opt.max_keyless_connections) {
      note_refusal(*server, Refusal::too_many_keyless);
      beast::error_code ignored;
      socket.close(ignored);
      continue;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    asio::co_spawn(server->ioc, run_http(server, std::move(socket), KeylessSlot(server)),
                   [server](std::exception_ptr e) {
                     if (!e) return;
                     try {
                       std::rethrow_exception(e);
                     } catch (const std::exception& ex) {
                       log_line(*server, std::string("[Tarnwick] bridge: connection failed: ") + ex.what());
                     } catch (...) {
                     }
                   });
  }
}

// Opens the listener on 127.0.0.1:`port` (0: any free port).
beast::error_code open_listener(tcp::acceptor& acceptor, std::uint16_t port) {
  beast::error_code ec;
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor.open(ep.protocol(), ec);
  // The kept port of the page is bound again right after the last run ended, while that run's
  // closed connections still wait out their time; only a listener holds the port, never two.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  // Programs this process starts must not keep the page's port listening after it is gone.
  if (!ec && ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC) != 0)
    ec = beast::error_code(errno, boost::system::system_category());
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

}  // namespace

std::expected<std::shared_ptr<Server>, std::string> start_server(ServerOptions options) {
  auto server = std::make_shared<Server>();
  server->opt = std::move(options);
  if (beast::error_code ec = open_listener(server->acceptor, server->opt.port))
    return std::unexpected("cannot listen on 127.0.0.1: " + ec.message());
  server->port = server->acceptor.local_endpoint().port();
  std::string p = std::to_string(server->port);
  server->host_ip = "127.0.0.1:" + p;
  server->host_name = "localhost:" + p;
  server->origin_ip = "http://127.0.0.1:" + p;
  server->origin_name = "http://localhost:" + p;
  Server* raw = server.get();
  asio::co_spawn(server->ioc, accept_loop(raw), asio::detached);
  server->thread = std::thread([raw] { raw->ioc.run(); });
  return server;
}

std::uint16_t server_port(const Server& server) { return server.port; }

std::string base_url(const Server& server) { return "http://127.0.0.1:" + std::to_string(server.port) + "/"; }

std::string page_url(const Server& server) { return base_url(server) + "#key=" + server.opt.key; }

namespace {

void send_to_windows(Server& server, std::shared_ptr<const std::string> frame) {
  std::vector<std::shared_ptr<WsSession>> targets;
  {
    std::lock_guard lock(server.sessions_mutex);
    for (auto& w : server.sessions) {
      if (auto s = w.lock()) targets.push_back(std::move(s));
    }
  }
  if (targets.empty()) return;
  asio::post(server.ioc, [targets = std::move(targets), frame] {
    for (const auto& s : targets) s->send(frame);
  });
}

}  // namespace

void emit_event(Server& server, std::string_view event, std::string_view payload_json) {
  send_to_windows(server, std::make_shared<const std::string>(event_frame(event, payload_json)));
}

void emit_event(Server& server, std::string_view event, std::string_view payload_json,
                std::shared_ptr<EventBacklog> backlog) {
  auto* text = new std::string(event_frame(event, payload_json));
  const std::size_t n = text->size();
  backlog->add(n);
  send_to_windows(server, std::shared_ptr<const std::string>(text, [backlog = std::move(backlog), n](const std::string* t) {
                    delete t;
                    backlog->release(n);
                  }));
}

std::size_t connected_windows(const Server& server) {
  std::lock_guard lock(const_cast<Server&>(server).sessions_mutex);
  std::size_t n = 0;
  for (const auto& w : server.sessions) {
    if (auto s = w.lock(); s && !s->closed) ++n;
  }
  return n;
}

namespace {

// Runs `fn` on the bridge's thread and waits for it.
void run_on_bridge(Server& server, std::function<void()> fn) {
  std::promise<void> done;
  auto finished = done.get_future();
  asio::post(server.ioc, [&fn, &done] {
    fn();
    done.set_value();
  });
  finished.wait();
}

}  // namespace

void release_port(Server& server) {
  if (server.stopped) return;
  run_on_bridge(server, [&server] {
    beast::error_code ec;
    server.acceptor.close(ec);
  });
}

std::expected<void, std::string> retake_port(Server& server) {
  if (server.stopped) return std::unexpected(std::string("the bridge has stopped"));
  beast::error_code ec;
  run_on_bridge(server, [&server, &ec] {
    if (server.acceptor.is_open()) return;
    ec = open_listener(server.acceptor, server.port);
    if (!ec) asio::co_spawn(server.ioc, accept_loop(&server), asio::detached);
  });
  if (ec) return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(server.port) + ": " + ec.message());
  return {};
}

void stop_server(Server& server) {
  if (server.stopped.exchange(true)) return;
  asio::post(server.ioc, [&server] {
    beast::error_code ec;
    server.acceptor.close(ec);
    server.refusal_timer.cancel();
    flush_refusals(server);
    std::lock_guard lock(server.sessions_mutex);
    for (auto& w : server.sessions) {
      if (auto s = w.lock()) s->close();
    }
  });
  // Give the closes a moment to run, then stop whatever is left.
  asio::post(server.ioc, [&server] { server.ioc.stop(); });
  if (server.thread.joinable()) server.thread.join();
}

std::expected<std::string, std::string> make_window_key(Server& server, std::string_view label) {
  auto key = make_invoke_key();
  if (!key) return key;
  std::lock_guard lock(server.window_keys_mutex);
  server.window_keys.emplace_back(*key, std::string(label));
  return key;
}

}  // namespace tarnwick::bridge
