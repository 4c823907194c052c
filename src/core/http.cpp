/*
 * Builds HTTP requests, sends them with libcurl and turns the answers into text. A send borrows a
 * pooled easy handle from the client's state, sets every option anew and blocks while callbacks
 * fill one transfer record on its stack; that record then decides between an answer, an answer
 * with a body error and a plain error. The handle goes back to the pool once everything needed
 * from it is copied. Text decoding is a separate step that picks the charset from a byte-order
 * mark or the Content-Type.
 */
#include "core/http.hpp"

#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/blocking.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "core/url_encode.hpp"

namespace tarnwick::http {

namespace {

void global_init() {
  // The flag is shared by all clients, so libcurl's global setup runs once even when several
  // threads create their first client together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns a view into the argument, so the result is valid only as long as the trimmed text.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Client

struct Client::State {
  // State behind a client: its settings, the idle handles and the caches these share. One mutex
  // guards the pool; the lock array has one mutex for each kind of data libcurl shares, so work on
  // DNS entries does not wait for TLS sessions.
  ClientConfig config;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex pool_mutex;
  std::vector<CURL*> pool;  // idle easy handles; their connection caches stay warm

  explicit State(ClientConfig c) : config(std::move(c)) {
    global_init();
    // A failed share is tolerated: the pointer stays null, and handles then run with their own
    // caches.
    share = curl_share_init();
    if (share) {
      curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
      // libcurl hands this pointer back to the lock callbacks, so the state must stay at one
      // address; copying is deleted below.
      curl_share_setopt(share, CURLSHOPT_USERDATA, this);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }
  ~State() {
    // Handles go first: libcurl refuses to free a share that an easy handle still uses.
    for (CURL* h : pool) curl_easy_cleanup(h);
    if (share) curl_share_cleanup(share);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<State*>(self)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<State*>(self)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
  }

  CURL* acquire() {
    {
      std::lock_guard g(pool_mutex);
      if (!pool.empty()) {
        // Takes the handle returned last. The reset happens before reuse, since the options of the
        // earlier request still point at that request's own buffers and callbacks; live
        // connections survive it.
        CURL* h = pool.back();
        pool.pop_back();
        curl_easy_reset(h);
        return h;
      }
    }
    // Reached with an empty pool and outside its lock. The pool has no upper limit here, so it
    // grows to the largest number of transfers that ran at once.
    return curl_easy_init();
  }
  void release(CURL* h) {
    std::lock_guard g(pool_mutex);
    pool.push_back(h);
  }
};

Client::Client(ClientConfig config) : state_(std::make_shared<State>(std::move(config))) {}
const ClientConfig& Client::config() const noexcept { return state_->config; }

ClientConfig shared_client_config() {
  ClientConfig c;
  // Bounds answers that are read whole; a streamed request without its own limit ignores it and
  // relies on the stall limit.
  c.total_timeout = std::chrono::seconds(300);
  c.connect_timeout = std::chrono::seconds(30);
  c.stall_timeout = std::chrono::seconds(30);
  c.user_agent = std::string(kBrowserUserAgent);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Requests

Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

Request post(std::string url) {
  Request r;
  r.method = "POST";
  r.url = std::move(url);
  return r;
}

void set_header(Request& r, std::string_view name, std::string_view value) {
  // Names compare without regard to case, so setting "content-type" replaces "Content-Type" and
  // one header of that name remains. The new one goes to the end of the list.
  std::erase_if(r.headers, [&](const Header& h) { return text::ascii_iequals(h.name, name); });
  r.headers.push_back({std::string(name), std::string(value)});
}

void set_bearer(Request& r, std::string_view token) { set_header(r, "Authorization", str_cat("Bearer ", token)); }

void set_json_body(Request& r, const nlohmann::json& body) {
  // dump throws when a string in the JSON is not valid UTF-8; the request is then still unchanged,
  // as the header is set afterwards.
  r.body = body.dump();
  set_header(r, "Content-Type", "application/json");
}

std::string form_urlencode(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Works on bytes, so each byte of a UTF-8 character is escaped: "a b&é" becomes "a+b%26%C3%A9".
  // The unsigned type keeps isalnum defined for bytes above 127 and the shift below from going
  // negative.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void set_form_body(Request& r, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    // A pair adds at least "=", so an empty body here means the first pair, even when its key and
    // value are empty. No fields at all give an empty body that is still set, unlike a request
    // without a body.
    if (!body.empty()) body += '&';
    body += form_urlencode(k);
    body += '=';
    body += form_urlencode(v);
  }
  r.body = std::move(body);
  set_header(r, "Content-Type", "application/x-www-form-urlencoded");
}

// The first header of that name wins when the answer repeats it.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (text::ascii_iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

// Zero stands for a missing header, a real length of zero and a value that is not a plain number
// alike. "12, 12" stops at the comma and gives 0, as does a number too large for 64 bits.
std::uint64_t Response::content_length() const {
  auto v = header("Content-Length");
  if (!v) return 0;
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  return ec == std::errc() && p == v->data() + v->size() ? n : 0;
}

// ---------------------------------------------------------------------------------------------
// Sending

namespace {

struct Transfer {
  // What the callbacks and the sender share during one transfer. Request and config are borrowed
  // and must outlive it. The flags record why a callback stopped libcurl, because its return code
  // alone does not tell these cases apart.
  const Request* request = nullptr;
  const ClientConfig* config = nullptr;
  bool streaming = false;
  Response response;
  bool head_complete = false;  // the current response's head has ended
  bool receiver_stopped = false;
  bool too_large = false;  // a whole body went past its ceiling
  std::optional<std::string> abort_reason;
  std::chrono::steady_clock::time_point last_move;
  // No real counter is negative, so the first progress call always counts as movement and restarts
  // the stall clock.
  curl_off_t last_down = -1;
  curl_off_t last_up = -1;
};

// Called by libcurl with one header line at a time. A status line starts a new head, a blank line
// ends it, and lines with a colon in between are stored trimmed. For "HTTP/1.1 404 Not Found" the
// digits after the first space build up 4, 40, 404.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer: after a redirect or an interim 1xx, the previous head is dropped.
    t->response.headers.clear();
    t->head_complete = false;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      int code = 0;
      for (std::size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        code = code * 10 + (line[i] - '0');
      }
      t->response.status = code;
    }
  } else if (trim_ascii(line).empty()) {
    t->head_complete = true;
    const int st = t->response.status;
    // A redirect that libcurl will follow is not the answer the caller asked for, so its head is
    // not reported. With redirects turned off, or without a Location, the 3xx answer is final and
    // is reported. The sender repeats this test after a failure, and both must agree.
    const bool followed = st >= 300 && st < 400 && t->config->max_redirects > 0 && t->response.header("Location");
    if (t->request->on_head && st >= 200 && !followed) t->request->on_head(t->response);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.push_back(
        {std::string(trim_ascii(line.substr(0, colon))), std::string(trim_ascii(line.substr(colon + 1)))});
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  if (t->streaming) {
    if (!t->request->on_chunk(t->response, chunk)) {
      // Returning a count other than the chunk's size makes libcurl stop with a write error; the
      // flag lets the sender name the receiver as the cause.
      t->receiver_stopped = true;
      return 0;
    }
  } else {
    // Checked before appending, so the body never grows past the ceiling; one of exactly that size
    // is accepted.
    if (t->response.body.size() + chunk.size() > max_whole_body_bytes) {
      t->too_large = true;
      return 0;
    }
    t->response.body.append(chunk);
  }
  return chunk.size();
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  // Cancellation is looked at before the stall clock, so a cancelled idle transfer reports the
  // cancel. libcurl calls this about once a second even when nothing moves, which bounds how long
  // a cancel may take to be noticed.
  if ((t->request->cancel && t->request->cancel->load()) || (t->request->stop && t->request->stop())) {
    t->abort_reason = "transfer cancelled";
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  // Progress in either direction counts, so a slow upload does not look stalled while the answer
  // is still empty.
  if (dlnow != t->last_down || ulnow != t->last_up) {
    t->last_down = dlnow;
    t->last_up = ulnow;
    t->last_move = now;
    return 0;
  }
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - t->last_move);
  // The time is only compared on a progress call, so the reported idle time can be somewhat above
  // the limit.
  if (idle >= t->config->stall_timeout) {
    t->abort_reason = str_cat("no data received for ", idle.count(), " ms");
    return 1;
  }
  return 0;
}

struct SlistGuard {
  // Frees the header list on every way out of the sender; libcurl only borrows the list and does
  // not free it with the handle.
  curl_slist* list = nullptr;
  ~SlistGuard() { curl_slist_free_all(list); }
};

struct MimeGuard {
  curl_mime* mime = nullptr;
  ~MimeGuard() { curl_mime_free(mime); }
};

// The multipart body of `parts` on handle `h`, owned by `out`.
bool set_form_parts(CURL* h, const std::vector<FormPart>& parts, MimeGuard& out) {
  // The guard takes the body at once, so a failure on any part below still frees it. Part data is
  // copied with its length, which lets it hold zero bytes. The handle merely refers to the body,
  // so the guard has to live until the transfer ends.
  out.mime = curl_mime_init(h);
  if (!out.mime) return false;
  for (const FormPart& p : parts) {
    curl_mimepart* part = curl_mime_addpart(out.mime);
    if (!part || curl_mime_name(part, p.name.c_str()) != CURLE_OK || curl_mime_data(part, p.data.data(), p.data.size()) != CURLE_OK)
      return false;
    if (p.filename && curl_mime_filename(part, p.filename->c_str()) != CURLE_OK) return false;
    if (p.content_type && curl_mime_type(part, p.content_type->c_str()) != CURLE_OK) return false;
  }
  return curl_easy_setopt(h, CURLOPT_MIMEPOST, out.mime) == CURLE_OK;
}

}  // namespace

// Runs one request to its end on the calling thread, callbacks included. An error status such as
// 404 is still a normal result; the error side is for transfers that brought no final head. A
// failure after that head returns the answer with body_error set, so callers have to look at that
// field too.
std::expected<Response, std::string> send(const Client& client, const Request& request) {
  Client::State& state = client.state();
  const ClientConfig& cfg = state.config;
  CURL* h = state.acquire();
  if (!h) return std::unexpected(std::string("cannot create an HTTP transfer"));

  Transfer t;
  t.request = &request;
  t.config = &cfg;
  t.streaming = static_cast<bool>(request.on_chunk);
  t.last_move = std::chrono::steady_clock::now();

  char errbuf[CURL_ERROR_SIZE] = {};
  SlistGuard headers;
  MimeGuard mime;
  for (const auto& hd : request.headers) {
    headers.list = curl_slist_append(headers.list, str_cat(hd.name, ": ", hd.value).c_str());
  }
  const bool form = !request.form_parts.empty();
  // A header without a value removes the one libcurl would add: here "Expect: 100-continue", which
  // can delay a larger upload while it waits for the server's consent.
  if (request.body || form) headers.list = curl_slist_append(headers.list, "Expect:");
  // A POST without a body is sent as an empty POST (libcurl would make it a GET), and without the
  // form content type libcurl adds to one, as a browser sends it.
  const bool empty_post = request.method == "POST" && !request.body && !form;
  const bool typed = std::ranges::any_of(request.headers, [](const Header& hd) { return text::ascii_iequals(hd.name, "Content-Type"); });
  if (empty_post && !typed) headers.list = curl_slist_append(headers.list, "Content-Type:");

  // Addresses from servers and packs carry names as uploaded ("Pack Name-1.2.zip"), which libcurl
  // refuses before sending anything: what a URL may not hold is escaped here, for every request.
  const std::string url = text::percent_encode_url(request.url);
  // libcurl copies the string options, but not the body pointer set further down; the request's
  // body must stay unchanged until the transfer returns.
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Limits both the first address and redirect targets to HTTP, so an answer cannot lead to
  // another protocol libcurl knows, such as file.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, cfg.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, cfg.max_redirects);
  // Keeps libcurl from using signals for timeouts, which would affect the whole process when
  // transfers run on several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Room in the shared pool for every connection of a parallel download set (libcurl keeps 5).
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 64L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  if (state.share) curl_easy_setopt(h, CURLOPT_SHARE, state.share);
  if (!cfg.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, cfg.user_agent.c_str());
  if (headers.list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  if (!cfg.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, cfg.ca_file.c_str());
  // HTTP/2 is offered on https addresses only; plain http stays at 1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                   cfg.http1_only ? static_cast<long>(CURL_HTTP_VERSION_1_1) : static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (cfg.connect_timeout) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.connect_timeout->count()));
  // A body read whole is bounded as a whole; a streamed one only by its stall limit, so a large
  // download on a slow link is not cut off while bytes still arrive.
  auto total = request.total_timeout ? request.total_timeout : (t.streaming ? std::nullopt : cfg.total_timeout);
  if (total) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total->count()));
  // Compression is left to libcurl for whole bodies only; a chunk receiver gets the bytes as the
  // server sent them, so their count can be compared with Content-Length.
  if (!t.streaming) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body || form) {
    // Form parts win when a plain body is set as well.
    if (form) {
      if (!set_form_parts(h, request.form_parts, mime)) {
        state.release(h);
        return std::unexpected(std::string("cannot build the multipart body"));
      }
    } else if (request.body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (empty_post) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    // Setting a body already makes the request a POST, so other methods replace just the method
    // word: a PUT with a body is sent like a POST named PUT, a DELETE without one like a GET named
    // DELETE.
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  blocking::note_blocking_call("http request");
  CURLcode rc = curl_easy_perform(h);

  long version = 0;
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  switch (version) {
    case CURL_HTTP_VERSION_1_0: t.response.http_version = 10; break;
    case CURL_HTTP_VERSION_1_1: t.response.http_version = 11; break;
    case CURL_HTTP_VERSION_2_0: t.response.http_version = 20; break;
    case CURL_HTTP_VERSION_3: t.response.http_version = 30; break;
    default: break;
  }
  // The text belongs to the handle, so it is copied before the handle goes back to the pool.
  if (effective) t.response.effective_url = effective;

  std::string error;
  if (rc != CURLE_OK) {
    // Our own reasons come first, each only with the return code it causes; a flag left by a
    // callback cannot hide an unrelated failure. After them libcurl's detailed message is
    // preferred to the general one.
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.abort_reason) {
      error = *t.abort_reason;
    } else if (rc == CURLE_WRITE_ERROR && t.too_large) {
      error = answer_too_large_error;
    } else if (rc == CURLE_WRITE_ERROR && t.receiver_stopped) {
      error = "transfer stopped by the receiver";
    } else if (errbuf[0]) {
      error = str_cat(errbuf, " (", curl_easy_strerror(rc), ")");
    } else {
      error = curl_easy_strerror(rc);
    }
  }
  // From here another thread may take the handle, so nothing below may touch it.
  state.release(h);

  if (rc == CURLE_OK) return std::move(t.response);
  // Did the final answer's head arrive before the failure? A redirect's head does not count.
  const int st = t.response.status;
  const bool followed_redirect = st >= 300 && st < 400 && cfg.max_redirects > 0 && t.response.header("Location");
  // A 200 whose body breaks off halfway ends here: the caller gets the status, the headers and the
  // bytes so far. A cancel or an oversized body after the head takes this way too. A refused
  // connection never completed a head and becomes a plain error.
  if (t.head_complete && st >= 200 && !followed_redirect && rc != CURLE_TOO_MANY_REDIRECTS) {
    t.response.body_error = std::move(error);
    return std::move(t.response);
  }
  return std::unexpected(std::move(error));
}

// ---------------------------------------------------------------------------------------------
// Status texts

std::string_view reason_phrase(int status) noexcept {
  // Phrases are string literals, so the view stays valid for good. An unlisted code gives an empty
  // view, which the caller below relies on.
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::string status_text(int status) {
  auto phrase = reason_phrase(status);
  // 404 gives "404 Not Found", 299 gives "299 <unknown status code>".
  return str_cat(status, " ", phrase.empty() ? std::string_view("<unknown status code>") : phrase);
}

// ---------------------------------------------------------------------------------------------
// Charsets

namespace {

// ICU calls this for bytes it cannot convert. Clearing the error marks them as handled, and one
// U+FFFD takes their place, so decoding goes on instead of stopping at the first bad sequence.
void to_unicode_replace(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                        UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kFFFD[] = {0xFFFD};
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, kFFFD, 1, 0, err);
}

// Converts in two steps, charset to UTF-16 and UTF-16 to UTF-8. Gives nullopt when ICU does not
// know the label or a step fails, and the caller chooses the fallback.
std::optional<std::string> decode_with_icu(std::string_view bytes, const std::string& label) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(label.c_str(), &err);
  if (U_FAILURE(err) || !conv) return std::nullopt;
  ucnv_setToUCallBack(conv, &to_unicode_replace, nullptr, nullptr, nullptr, &err);
  std::u16string wide(bytes.size() * 2 + 16, u'\0');
  const char* src = bytes.data();
  UChar* dst = reinterpret_cast<UChar*>(wide.data());
  err = U_ZERO_ERROR;
  // The whole input is given in one call with flush set, so a character cut off at the end is
  // reported to the callback rather than kept for later. An output buffer that is too small counts
  // as failure.
  ucnv_toUnicode(conv, &dst, dst + wide.size(), &src, src + bytes.size(), nullptr, true, &err);
  ucnv_close(conv);
  if (U_FAILURE(err)) return std::nullopt;
  // The converter moved dst past the last unit written, so the difference is the real length.
  wide.resize(static_cast<std::size_t>(dst - reinterpret_cast<UChar*>(wide.data())));
  // A UTF-16 unit needs at most 3 UTF-8 bytes; a surrogate pair needs 4 for its two units. The
  // extra byte leaves room for the terminator.
  std::string out(wide.size() * 3 + 1, '\0');
  int32_t len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const UChar*>(wide.data()),
                     static_cast<int32_t>(wide.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::nullopt;
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string charset_of(std::string_view content_type) {
  std::size_t pos = 0;
  // Starts after the first ";", so the media type itself is skipped. For text/html;
  // Charset="UTF-8" the parameter is trimmed, its name compared without case, and the quotes
  // removed, which gives utf-8. The first charset parameter decides.
  while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
    ++pos;
    auto end = content_type.find(';', pos);
    auto param = trim_ascii(content_type.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    auto eq = param.find('=');
    if (eq != std::string_view::npos && text::ascii_iequals(trim_ascii(param.substr(0, eq)), "charset")) {
      auto value = trim_ascii(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return text::ascii_lower(value);
    }
  }
  return {};
}

}  // namespace

std::string decode_text(std::string_view bytes, std::string_view content_type) {
  // A byte-order mark decides over the declared charset, as browsers do.
  if (bytes.starts_with("\xEF\xBB\xBF")) return text::decode_utf8_lossy(bytes.substr(3));
  // The mark is cut off so that it does not show up as a character in the text. A failed
  // conversion gives an empty string here, without trying UTF-8.
  if (bytes.starts_with("\xFF\xFE")) return decode_with_icu(bytes.substr(2), "UTF-16LE").value_or(std::string());
  if (bytes.starts_with("\xFE\xFF")) return decode_with_icu(bytes.substr(2), "UTF-16BE").value_or(std::string());
  std::string label = charset_of(content_type);
  // Checked before ICU is involved, so the common case needs no converter.
  if (label.empty() || label == "utf-8" || label == "utf8") return text::decode_utf8_lossy(bytes);
  // Browsers read these Latin labels as windows-1252.
  if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii" || label == "l1") label = "windows-1252";
  // An unknown or misspelt label falls through to UTF-8 with replacements, so the caller gets text
  // anyway.
  if (auto s = decode_with_icu(bytes, label)) return std::move(*s);
  return text::decode_utf8_lossy(bytes);
}

// The temporary header value lives until the call returns, so passing a view of it is fine.
// Without the header, the text is read as UTF-8 unless a byte-order mark says otherwise.
std::string body_text(const Response& r) { return decode_text(r.body, r.header("Content-Type").value_or("")); }

}  // namespace tarnwick::http
