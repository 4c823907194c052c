// One hundred 1 MB downloads from the loopback fake server through the shared client, against a
// baseline of the same run: the same requests written and read by hand over one keep-alive socket
// (no parsing beyond Content-Length, no timeouts, no callbacks).
//   build/bench/bench_http [count]
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "timing.hpp"
#include "core/http.hpp"
#include "fakes/fake_server.hpp"

namespace {

using tarnwick::bench::best_of;
namespace asio = boost::asio;


}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  tarnwick::fakes::FakeServer server;
  const std::string body(1 << 20, 'd');
  server.route_prefix("/file/", [&](const tarnwick::fakes::FakeRequest&) { return tarnwick::fakes::FakeResponse{.body = body}; });

  std::size_t bad = 0;
  double t_base = best_of([&] {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    s.set_option(asio::ip::tcp::no_delay(true));
    std::vector<char> buf(256 * 1024);
    std::string pending;
    for (int i = 0; i < count; ++i) {
      std::string req = "GET /file/" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      asio::write(s, asio::buffer(req));
      std::size_t head_end;
      while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        pending.append(buf.data(), s.read_some(asio::buffer(buf)));
      }
      auto cl = pending.find("Content-Length: ");
      std::size_t length = std::strtoull(pending.c_str() + cl + 16, nullptr, 10);
      std::size_t have = pending.size() - (head_end + 4);
      pending.clear();
      while (have < length) have += s.read_some(asio::buffer(buf.data(), std::min(buf.size(), length - have)));
      if (have != body.size()) ++bad;
    }
  });

  auto client = tarnwick::http::Client(tarnwick::http::shared_client_config());
  const std::size_t after_baseline = server.connections();
  double t_ours = best_of([&] {
    for (int i = 0; i < count; ++i) {
      std::size_t got = 0;
      auto req = tarnwick::http::get(server.url("/file/" + std::to_string(i)));
      req.on_chunk = [&](const tarnwick::http::Response&, std::string_view c) {
        got += c.size();
        return true;
      };
      auto r = tarnwick::http::send(client, req);
      if (!r || r->body_error || got != body.size()) ++bad;
    }
  });

  const std::size_t after_sequential = server.connections();
  double t_parallel = best_of([&] {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 12; ++w) {
      workers.emplace_back([&] {
        for (int i; (i = next++) < count;) {
          std::size_t got = 0;
          auto req = tarnwick::http::get(server.url("/file/" + std::to_string(i)));
          req.on_chunk = [&](const tarnwick::http::Response&, std::string_view c) {
            got += c.size();
            return true;
          };
          auto r = tarnwick::http::send(client, req);
          if (!r || r->body_error || got != body.size()) ++bad;
        }
      });
    }
    for (auto& t : workers) t.join();
  });

  std::printf("%d downloads of 1 MB from the loopback fake\n", count);
  std::printf("baseline (bare socket, one connection): %.3f s\n", t_base);
  std::printf("http::send, sequential:                %.3f s  ratio %.2f\n", t_ours, t_ours / t_base);
  std::printf("http::send, 12 at a time:              %.3f s  ratio %.2f\n", t_parallel, t_parallel / t_base);
  std::printf("connections: baseline %zu, sequential %zu, parallel %zu; failed transfers: %zu\n", after_baseline,
              after_sequential - after_baseline, server.connections() - after_sequential, bad);
  return bad ? 1 : 0;
}
