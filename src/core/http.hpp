#pragma once
// The launcher's HTTP client, on libcurl.
//
// A Client belongs to one operation (one command, one download, one sign-in step). Requests of one
// client share its connections, DNS cache and TLS sessions, also when several threads send through
// the same client at once. Copies of a Client share the same connections.
//
//   auto client = http::shared_http_client();
//   auto resp = http::send(client, http::get(base + "/v1/items"));     // body read whole
//   if (!resp) ...resp.error()...                                       // no answer at all
//   if (resp->body_error) ...                                           // answer broke off
//   std::string text = http::body_text(*resp);                          // charset-decoded
//
// Streaming (downloads): set Request::on_chunk. The body then goes to the callback chunk by chunk
// (the Response passed along already has the status and headers), is not kept, and the request
// is bounded by the stall limit (no byte for that long) instead of the total time limit. A body read
// whole is bounded by both: a document that receives nothing for the stall limit fails as a
// streamed file does.
//
// Attempts, waits and which answers are final are no business of this layer: see
// core/request_policy.hpp.
//
// Base addresses of services are settings of their callers; nothing here knows a host.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarnwick::http {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Tarnwick/1.0 "
    "Chrome/122.0.0.0 Safari/537.36";

// The most a body read whole may hold: far above any real answer of the services, far below what
// would hurt the machine. A longer one (an answer that never ends, say) breaks off with
// `body_error` "answer too large"; streamed bodies (downloads) keep their own limits.
inline constexpr std::size_t max_whole_body_bytes = std::size_t{32} << 20;
inline constexpr std::string_view answer_too_large_error = "answer too large";

struct ClientConfig {
  // Whole-body requests: from the start of connecting until the body has been read completely.
  std::optional<std::chrono::milliseconds> total_timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Every request: abort when no byte has moved for this long (before the head too).
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(30)};
  std::string user_agent;  // default User-Agent; empty sends none
  bool http1_only = false;
  long max_redirects = 10;
  std::string ca_file;  // extra trust roots in PEM (tests); empty uses the system's
};

class Client {
 public:
  explicit Client(ClientConfig config = {});
  const ClientConfig& config() const noexcept;

  struct State;
  State& state() const noexcept { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

// The general client (300 s total, 30 s connect, 30 s stall, the browser-like user agent, HTTP/2
// where the server offers it) and the same client restricted to HTTP/1.1. Both first load the
// nearest ".env" file above the current folder without replacing variables already set.
ClientConfig shared_client_config();
Client shared_http_client();
Client shared_http1_client();

struct Header {
  std::string name;
  std::string value;
};

struct Response;

// One part of a multipart/form-data body: a field, or a file when it has a file name.
struct FormPart {
  std::string name;
  std::string data;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // a "User-Agent" here replaces the client's default
  std::optional<std::string> body;
  // A multipart/form-data body, parts in order (instead of `body`): libcurl's form encoder writes it,
  // with a boundary of its own and the Content-Type header that names it.
  std::vector<FormPart> form_parts;
  // Streamed body: called per chunk with the response head; return false to stop the transfer.
  std::function<bool(const Response& head, std::string_view chunk)> on_chunk;
  // Called once the final answer's head has arrived (not a redirect that is followed), before any
  // of its body; a streamed answer that is slow to send its first byte is known this early.
  std::function<void(const Response& head)> on_head;
  // Polled while the transfer runs (at least once a second); a true value stops it.
  const std::atomic<bool>* cancel = nullptr;
  // The same for a road whose cancel is more than one bit (a token and the process flag, a task
  // group's abort).
  std::function<bool()> stop;
  // Overrides the client's limit for this request.
  std::optional<std::chrono::milliseconds> total_timeout;
};

Request get(std::string url);
Request post(std::string url);
void set_header(Request& r, std::string_view name, std::string_view value);
void set_bearer(Request& r, std::string_view token);
void set_json_body(Request& r, const nlohmann::json& body);
// application/x-www-form-urlencoded, pairs in order.
void set_form_body(Request& r, const std::vector<std::pair<std::string, std::string>>& fields);
std::string form_urlencode(std::string_view s);

struct Response {
  int status = 0;
  int http_version = 0;  // 10, 11, 20 ...
  std::vector<Header> headers;
  std::string body;  // empty for streamed requests
  std::string effective_url;
  // Set when the head arrived but the body could not be read to its end (cut off, stalled,
  // stopped by the receiver); `body` then holds what arrived.
  std::optional<std::string> body_error;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive, first
  // The Content-Length header's value; 0 when it is absent or not a plain decimal number.
  std::uint64_t content_length() const;
  bool success() const noexcept { return status >= 200 && status < 300; }
};

// Sends one request, following redirects (http and https only). The error text is the client's
// when no answer arrived (connection, TLS, time-out, bad address or answer head).
std::expected<Response, std::string> send(const Client& client, const Request& request);

// The standard reason phrase ("Not Found"), or an empty text for a code without one.
std::string_view reason_phrase(int status) noexcept;
// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_text(int status);

// Decodes a body by the charset of a Content-Type value (UTF-8 when none is given or the label is
// unknown); bytes that do not decode become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view content_type);
std::string body_text(const Response& r);

}  // namespace tarnwick::http
