#pragma once
// The one scriptable loopback HTTP server that every test of an outside service talks to.
//
//   tarnwick::fakes::FakeServer server;                       // 127.0.0.1, ephemeral port
//   server.route("/mc/game/version_manifest_v2.json", {.body = list.dump()});  // a real answer:
//                                                          // support/api_real.hpp, fakes/real_version_list.hpp
//   server.route_sequence("/flaky", {{.status = 503}, {.status = 503}, {.body = "ok"}});  // last repeats
//   server.route("/echo", [](const FakeRequest& r) { return FakeResponse{.body = r.body}; });
//   server.route_prefix("/files/", [](const FakeRequest& r) { ... r.path ... });
//   auto url = server.url("/flaky");                           // "http://127.0.0.1:PORT/flaky"
//   ... point the service's address setting at server.url() ...
//   server.requests();        // every request: method, target, path, query, headers, body, version
//   server.count("/flaky");   // requests seen for one path
//   server.max_in_flight();   // the largest number of requests handled at the same time
//
// A response can be delayed, sent in small pieces with pauses (trickled), cut off after some body
// bytes while announcing the full length, repeated to any length without being held, or replaced by
// raw bytes (malformed heads).
// Unknown paths get 404 "no route". The server stops and joins its threads when destroyed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::fakes {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::string query;   // after "?", without it
  unsigned version = 11;  // 10 or 11
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive), or an empty text.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct FakeResponse {
  int status = 200;
  std::string reason;  // empty: a standard phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before anything is sent
  // Trickle: the body goes out `trickle_bytes` at a time with `trickle_interval` between pieces.
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_interval{0};
  // Cut-off: Content-Length announces the whole body, only this many bytes are sent, then the
  // connection is closed.
  std::optional<std::size_t> cut_after;
  // A huge answer without holding it: the body is sent over and over until this many bytes went
  // out (Content-Length announces them), or until the client goes away.
  std::optional<std::uint64_t> repeat_to;
  // Written as is instead of a head and body (then the connection is closed).
  std::optional<std::string> raw;
  bool close = false;  // close the connection after this answer
};

using Handler = std::function<FakeResponse(const FakeRequest&)>;

class FakeServer {
 public:
  FakeServer();
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path = "") const;

  void route(std::string path, FakeResponse response);
  void route(std::string path, Handler handler);
  // One answer per request in order; the last one repeats.
  void route_sequence(std::string path, std::vector<FakeResponse> responses);
  // Every path that begins with `prefix` (longest prefix wins; exact routes win over prefixes).
  void route_prefix(std::string prefix, Handler handler);

  std::vector<FakeRequest> requests() const;
  std::size_t count(std::string_view path) const;
  std::size_t connections() const;  // connections accepted so far
  int max_in_flight() const;
  void clear_log();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick::fakes
