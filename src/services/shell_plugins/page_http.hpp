#pragma once
// The page's HTTP client: requests the page makes through the back end instead of the web view's own
// fetch (the platform service and loopback servers, as the grant's scope allows).
//
// A request lives in steps the page drives by id: `prepare` checks the request and the scope (an
// address outside it is refused before any connection), `send` starts the transfer and answers the
// head, `read_body` answers the body piece by piece until a piece says it is the last, and `cancel`
// stops the transfer at any step and frees its connection. The transfer runs on a thread of its own
// and stops pulling from the network while the page has not read what already arrived.
//
// A request marked `keepalive` starts at `prepare` and finishes without the page: a page that goes
// away (closing, reloading) right after handing it over still gets it to the service. Its answer
// waits a while for the page to ask for it and is dropped after that.
//
// A request given a `sendOnClose` slot is held, not sent: the back end sends it when the launcher
// closes (`finish_on_close`), for a page that cannot send it itself then. One request per slot; a new
// one replaces the old, and `cancel` withdraws it. The page may still send it itself (`send`), and
// any request of the page that goes out with the same method, address and body takes its place, so
// the service never gets it twice.
//
// Failure texts follow the form "error sending request for url (URL): REASON", REASON naming
// "connection refused", "operation timed out" or a DNS failure where that is what happened, so the
// page can tell a request that never reached the service. No header value ever appears in them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "core/threads.hpp"
#include "core/url_scope.hpp"

namespace tarnwick::shell_plugins {

// A request as the page sends it. `headers` is a list of [name, value] pairs; `data` the body in
// standard base64.
struct FetchConfig {
  std::string method = "GET";
  std::string url;
  std::vector<std::vector<std::string>> headers;
  std::optional<std::string> data;
  std::optional<std::uint32_t> connectTimeout;  // milliseconds
  std::optional<bool> keepalive;                // finish it even when the page goes away
  std::optional<std::string> sendOnClose;       // hold it for this slot until the launcher closes
};
TW_RECORD(FetchConfig, method, url, headers, data, connectTimeout, keepalive, sendOnClose)

struct FetchHead {
  int status = 0;
  std::string statusText;
  std::string url;
  std::vector<std::vector<std::string>> headers;
  std::uint64_t rid = 0;
};
TW_RECORD(FetchHead, status, statusText, url, headers, rid)

// One piece of the body, in standard base64; `done` on the last (which may be empty).
struct BodyChunk {
  std::string data;
  bool done = false;
};
TW_RECORD(BodyChunk, data, done)

using HeadResult = std::expected<FetchHead, std::string>;
using ChunkResult = std::expected<BodyChunk, std::string>;

struct PageHttpLimits {
  std::size_t buffered_bytes = 1 << 20;  // read ahead of the page at most this much
  std::size_t chunk_bytes = 256 << 10;   // the largest piece one read answers
  // A keepalive request (and one sent as the launcher closes) is given up after this long.
  std::chrono::milliseconds keepalive_timeout{std::chrono::seconds(5)};
  // A keepalive answer the page has not asked for is dropped after this long.
  std::chrono::milliseconds unclaimed_kept{std::chrono::seconds(30)};
};

// How long closing the launcher waits for the page's last requests.
inline constexpr std::chrono::milliseconds kCloseWait{std::chrono::seconds(3)};

inline constexpr std::string_view kClosingText = "the launcher is closing";

class PageHttp {
 public:
  explicit PageHttp(http::Client client, PageHttpLimits limits = {});
  ~PageHttp();  // cancels every transfer and waits for their threads
  PageHttp(const PageHttp&) = delete;
  PageHttp& operator=(const PageHttp&) = delete;

  std::expected<std::uint64_t, std::string> prepare(const core::UrlScope& scope, FetchConfig config);
  // `done` is called once, from any thread.
  void send(std::uint64_t rid, std::function<void(HeadResult)> done);
  void read_body(std::uint64_t rid, std::function<void(ChunkResult)> done);
  void cancel(std::uint64_t rid);

  // Sends the requests held for the close and waits, at most `wait`, until they and every
  // keepalive request under way have finished. Requests the page prepares from now on are refused.
  void finish_on_close(std::chrono::milliseconds wait);

  std::size_t live_requests() const;

  struct Transfer;

 private:
  std::shared_ptr<Transfer> find(std::uint64_t rid) const;
  void forget(std::uint64_t rid);
  void start(std::shared_ptr<Transfer> t);
  void run(std::shared_ptr<Transfer> t);
  // Drops the request held for the close that `t`, going out now, stands for. Called with `m_` held.
  void drop_held_like(const Transfer& t);

  http::Client client_;
  PageHttpLimits limits_;
  mutable std::mutex m_;
  std::condition_variable threads_done_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
  std::unordered_map<std::string, std::uint64_t> held_;  // slot -> the request held for the close
  std::uint64_t next_rid_ = 1;
  int threads_ = 0;
  int keepalive_running_ = 0;
  bool closing_ = false;
  // The requests' threads; last, so each is joined before anything it uses goes.
  threads::Owner threads_owner_;
};

// The client the page's requests go through: the shared client's limits, redirects not followed
// (a redirect could lead outside the scope; the page sees the 3xx answer).
http::ClientConfig page_http_client_config();
std::shared_ptr<PageHttp> new_page_http();

// "error sending request for url (URL): REASON" from the HTTP client's own failure text.
std::string sending_error_text(std::string_view url, std::string_view client_error);

}  // namespace tarnwick::shell_plugins
