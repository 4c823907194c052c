#include "fakes/fake_server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "core/http.hpp"

namespace tarnwick::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string FakeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

bool FakeRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

struct FakeServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread accept_thread;

  mutable std::mutex mu;  // routes, log, connections
  std::condition_variable stop_cv;
  bool stopping = false;

  struct Sequence {
    std::vector<FakeResponse> responses;
    std::size_t next = 0;
  };
  std::map<std::string, Handler, std::less<>> routes;
  std::map<std::string, std::shared_ptr<Sequence>, std::less<>> sequences;
  std::map<std::string, Handler, std::less<>> prefixes;
  std::vector<FakeRequest> log;
  std::size_t accepted = 0;

  struct Connection {
    tcp::socket socket;
    std::thread thread;
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  };
  std::list<Connection> connections;

  int in_flight = 0;
  int max_seen = 0;

  // Sleeps, but wakes early when the server stops. Returns false when stopping.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    return !stop_cv.wait_for(lock, d, [&] { return stopping; });
  }

  FakeResponse answer(const FakeRequest& req) {
    Handler handler;
    {
      std::lock_guard lock(mu);
      if (auto it = sequences.find(req.path); it != sequences.end()) {
        auto& seq = *it->second;
        if (seq.responses.empty()) return FakeResponse{.status = 500, .body = "empty sequence"};
        std::size_t i = std::min(seq.next, seq.responses.size() - 1);
        ++seq.next;
        return seq.responses[i];
      }
      if (auto it = routes.find(req.path); it != routes.end()) {
        handler = it->second;
      } else {
        std::size_t best = 0;
        for (const auto& [prefix, h] : prefixes) {
          if (req.path.starts_with(prefix) && prefix.size() >= best) {
            best = prefix.size();
            handler = h;
          }
        }
      }
    }
    if (!handler) return FakeResponse{.status = 404, .body = "no route"};
    return handler(req);
  }

  static bool write_all(tcp::socket& s, std::string_view bytes) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  // Returns false when the connection must close.
  bool respond(tcp::socket& s, const FakeRequest& req, const FakeResponse& r, bool keep_alive) {
    if (r.delay.count() > 0 && !pause(r.delay)) return false;
    if (r.raw) {
      write_all(s, *r.raw);
      return false;
    }
    std::string reason = r.reason;
    if (reason.empty()) reason = std::string(http::reason_phrase(r.status));
    if (reason.empty()) reason = "Unknown";
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason + "\r\n";
    bool has_length = false;
    for (const auto& [k, v] : r.headers) {
      head += k + ": " + v + "\r\n";
      if (iequals(k, "Content-Length") || iequals(k, "Transfer-Encoding")) has_length = true;
    }
    if (!has_length) head += "Content-Length: " + std::to_string(r.repeat_to.value_or(r.body.size())) + "\r\n";
    const bool close = r.close || r.cut_after || !keep_alive;
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!write_all(s, head)) return false;
    if (req.method == "HEAD") return !close;

    if (r.repeat_to) {
      for (std::uint64_t left = *r.repeat_to; left > 0 && !r.body.empty();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, r.body.size()));
        if (!write_all(s, std::string_view(r.body).substr(0, n))) return false;
        left -= n;
      }
      return !close;
    }
    std::string_view body = r.body;
    if (r.cut_after) body = body.substr(0, std::min(*r.cut_after, body.size()));
    if (r.trickle_bytes > 0) {
      while (!body.empty()) {
        std::size_t n = std::min(r.trickle_bytes, body.size());
        if (!write_all(s, body.substr(0, n))) return false;
        body.remove_prefix(n);
        if (!body.empty() && !pause(r.trickle_interval)) return false;
      }
    } else if (!write_all(s, body)) {
      return false;
    }
    return !close;
  }

  void serve(tcp::socket& s) {
    beast::flat_buffer buffer;
    for (;;) {
      beast::http::request_parser<beast::http::string_body> parser;
      parser.body_limit(512ull * 1024 * 1024);
      parser.header_limit(1024 * 1024);
      boost::system::error_code ec;
      beast::http::read(s, buffer, parser, ec);
      if (ec) return;
      const auto& msg = parser.get();
      FakeRequest req;
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      auto q = req.target.find('?');
      req.path = req.target.substr(0, q);
      if (q != std::string::npos) req.query = req.target.substr(q + 1);
      req.version = msg.version();
      for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      req.body = msg.body();
      bool keep_alive = parser.keep_alive();
      {
        std::lock_guard lock(mu);
        log.push_back(req);
        ++in_flight;
        max_seen = std::max(max_seen, in_flight);
      }
      FakeResponse r = answer(req);
      bool keep = respond(s, req, r, keep_alive);
      {
        std::lock_guard lock(mu);
        --in_flight;
      }
      if (!keep) {
        boost::system::error_code ignored;
        s.shutdown(tcp::socket::shutdown_both, ignored);
        return;
      }
    }
  }

  void accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      std::lock_guard lock(mu);
      if (stopping) return;
      if (ec) continue;
      socket.set_option(tcp::no_delay(true), ec);
      ++accepted;
      auto& conn = connections.emplace_back(std::move(socket));
      conn.thread = std::thread([this, &conn] { serve(conn.socket); });
    }
  }
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {
  auto& i = *impl_;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  i.acceptor.open(ep.protocol());
  i.acceptor.set_option(tcp::acceptor::reuse_address(true));
  i.acceptor.bind(ep);
  i.acceptor.listen(128);
  i.port = i.acceptor.local_endpoint().port();
  i.accept_thread = std::thread([&i] { i.accept_loop(); });
}

FakeServer::~FakeServer() {
  auto& i = *impl_;
  {
    std::lock_guard lock(i.mu);
    i.stopping = true;
    // Wake the blocking accept and every blocking read; the threads then see `stopping`.
    ::shutdown(i.acceptor.native_handle(), SHUT_RDWR);
    for (auto& c : i.connections) ::shutdown(c.socket.native_handle(), SHUT_RDWR);
  }
  i.stop_cv.notify_all();
  if (i.accept_thread.joinable()) i.accept_thread.join();
  for (auto& c : i.connections) {
    if (c.thread.joinable()) c.thread.join();
  }
}

std::uint16_t FakeServer::port() const { return impl_->port; }

std::string FakeServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void FakeServer::route(std::string path, FakeResponse response) {
  route(std::move(path), Handler([response](const FakeRequest&) { return response; }));
}

void FakeServer::route(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->sequences.erase(path);
  impl_->routes[std::move(path)] = std::move(handler);
}

void FakeServer::route_sequence(std::string path, std::vector<FakeResponse> responses) {
  auto seq = std::make_shared<Impl::Sequence>();
  seq->responses = std::move(responses);
  std::lock_guard lock(impl_->mu);
  impl_->routes.erase(path);
  impl_->sequences[std::move(path)] = std::move(seq);
}

void FakeServer::route_prefix(std::string prefix, Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->prefixes[std::move(prefix)] = std::move(handler);
}

std::vector<FakeRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::size_t FakeServer::count(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  return static_cast<std::size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(), [&](const FakeRequest& r) { return r.path == path; }));
}

std::size_t FakeServer::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}

int FakeServer::max_in_flight() const {
  std::lock_guard lock(impl_->mu);
  return impl_->max_seen;
}

void FakeServer::clear_log() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
  impl_->max_seen = impl_->in_flight;
}

}  // namespace tarnwick::fakes
