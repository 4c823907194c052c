/*
 * Runs the browser half of the Microsoft sign-in. Starting one creates a state and a verifier,
 * puts them in the single pending slot, binds the loopback port, starts a listener thread and
 * returns the address to open. The listener answers local requests until one carries the pending
 * state; that request takes the slot's content, and the code is exchanged before the browser gets
 * its page. The outcome reaches the launcher as an event, not as a return value. The pending slot
 * and the listener seat are shared between threads, each under its own mutex, and a new sign-in
 * stops the waiting listener before it replaces the pending values.
 */
#include "services/accounts/ms_oauth.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text.hpp"
#include "core/threads.hpp"
#include "services/accounts/store.hpp"
#include "services/settings/platform_address.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::accounts {


namespace {

using loopback::errno_text;
using loopback::log_line;

// ---- the pending slot ----

std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
// Holds at most one sign-in. Every access in this file is made under slot_mutex().
std::optional<PendingMsSignIn>& slot() {
  static std::optional<PendingMsSignIn> s;
  return s;
}

using text::percent_encode_component;

// ---- pages ----

struct PageTexts {
  std::string_view code, success_title, success_heading, success_message, success_hint, error_title, error_heading,
      error_message;
};

// The order is fixed by oauth_page_language_index, which returns positions in this table: 0 ru, 1
// en, 2 de, 3 es. The texts are matched to the fields by position too, so a new field needs a text
// in the same place in every row.
constexpr PageTexts kPageTexts[4] = {
    {"ru", "Tarnwick — вход выполнен", "Вход через Microsoft завершён", "Аккаунт успешно привязан к Tarnwick.",
     "Можно закрыть эту вкладку и вернуться в лаунчер.", "Tarnwick — ошибка входа", "Не удалось завершить вход",
     "Закройте вкладку и попробуйте снова в лаунчере."},
    {"en", "Tarnwick — sign-in complete", "Microsoft sign-in complete", "Your account has been linked to Tarnwick.",
     "You can close this tab and return to the launcher.", "Tarnwick — sign-in failed", "Could not complete sign-in",
     "Close this tab and try again in the launcher."},
    {"de", "Tarnwick — Anmeldung abgeschlossen", "Microsoft-Anmeldung abgeschlossen",
     "Ihr Konto wurde erfolgreich mit Tarnwick verknüpft.",
     "Sie können diesen Tab schließen und zum Launcher zurückkehren.", "Tarnwick — Anmeldung fehlgeschlagen",
     "Anmeldung konnte nicht abgeschlossen werden",
     "Schließen Sie diesen Tab und versuchen Sie es erneut im Launcher."},
    {"es", "Tarnwick — inicio de sesión completado", "Inicio de sesión con Microsoft completado",
     "La cuenta se ha vinculado correctamente a Tarnwick.", "Puede cerrar esta pestaña y volver al launcher.",
     "Tarnwick — error de inicio de sesión", "No se pudo completar el inicio de sesión",
     "Cierre esta pestaña e inténtelo de nuevo en el launcher."},
};

// Kept inline because the policy sent by http_html_response allows inline styles and blocks
// stylesheets, fonts and images loaded from elsewhere.
constexpr std::string_view kPageStyle =
    "*{box-sizing:border-box;margin:0;padding:0}"
    "body{min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;"
    "font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;color:#e8eaed;background:#07080a;"
    "background-image:radial-gradient(circle at 20% 15%,rgba(46,204,113,.12),transparent 45%),"
    "radial-gradient(circle at 80% 85%,rgba(59,130,246,.10),transparent 45%)}"
    ".card{width:100%;max-width:420px;padding:32px 28px;border-radius:18px;text-align:center;"
    "background:rgba(22,24,28,.78);border:1px solid rgba(255,255,255,.08);box-shadow:0 20px 60px rgba(0,0,0,.45)}"
    ".icon{width:56px;height:56px;margin:0 auto 18px;border-radius:50%;display:flex;align-items:center;"
    "justify-content:center;background:rgba(46,204,113,.14)}"
    ".icon-error{background:rgba(248,113,113,.14)}"
    "h1{font-size:20px;font-weight:600;margin-bottom:10px}"
    "p{font-size:14px;line-height:1.5;color:#b8bcc4}"
    ".hint{margin-top:16px;padding:10px 12px;border-radius:10px;color:#9fe6bd;background:rgba(46,204,113,.10);"
    "border:1px solid rgba(46,204,113,.25)}"
    ".hint-error{color:#fecaca;background:rgba(248,113,113,.10);border-color:rgba(248,113,113,.25)}"
    ".brand{margin-top:22px;font-size:11px;letter-spacing:.14em;text-transform:uppercase;color:#6b7078}";

// Title and content go in as they stand, without escaping, so they must be finished HTML. Both
// callers build them only from the fixed texts of the table, never from the request.
std::string page(std::string_view lang, std::string_view title, bool error, std::string_view content) {
  const std::string_view icon_class = error ? "icon icon-error" : "icon";
  const std::string_view svg =
      error ? "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#f87171\" "
              "stroke-width=\"2.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M18 6 6 18\"/>"
              "<path d=\"m6 6 12 12\"/></svg>"
            : "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#2ecc71\" "
              "stroke-width=\"2.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M20 6 9 17l-5-5\"/>"
              "</svg>";
  std::string out;
  out += "<!DOCTYPE html><html lang=\"";
  out += lang;
  out +=
      "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta name=\"robots\" content=\"noindex, nofollow\"><title>";
  out += title;
  out += "</title><style>";
  out += kPageStyle;
  out += "</style></head><body><main class=\"card\"><div class=\"";
  out += icon_class;
  out += "\" aria-hidden=\"true\">";
  out += svg;
  out += "</div>";
  out += content;
  out += "<p class=\"brand\">Tarnwick</p></main></body></html>";
  return out;
}

// An index outside the table gives the first row, so 7 reads the same texts as 0.
const PageTexts& texts_of(std::uint8_t language) { return kPageTexts[language < 4 ? language : 0]; }

// ---- the listener ----

using loopback::WaitingListener;

loopback::ListenerSeat& seat() {
  static loopback::ListenerSeat s;
  return s;
}

// The listeners' threads: joined as the back end stops, and at the latest at exit, after the one
// still waiting is told to stop (the seat is made before, so it is still there then).
struct ListenerThreads {
  threads::Owner owner;
  // This body runs before `owner` is destroyed, so the waiting listener has been told to stop by
  // the time its thread is joined. The other way round, exit could last until the listener's
  // lifetime ran out.
  ~ListenerThreads() {
    std::lock_guard lock(seat().lock);
    seat().stop_waiting();
  }
};
// Both users of this function call seat() beforehand. That makes the seat's static the older one,
// and statics are destroyed in reverse order, so the destructor above can still lock it.
threads::Owner& listener_threads() {
  static ListenerThreads t;
  return t.owner;
}

void emit(const MsSignInContext& context, std::string_view event, std::string_view payload_json) {
  if (context.emit) context.emit(event, payload_json);
}
void emit_failed(const MsSignInContext& context, std::string_view message) {
  // The payload is a JSON string, so quotes and line breaks in the message are escaped.
  emit(context, ms_login_failed_event, json::to_compact(std::string(message)));
}

// Closes the listening sockets: the port is free again from here on.
void end_listening(WaitingListener& slot, loopback::LocalhostSockets& sockets) {
  // The sockets close before the slot is marked ended, so whoever waits for that mark can bind the
  // port at once.
  sockets.close();
  slot.ended();
}

std::string peer_text(const sockaddr_storage& peer) {
  char host[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
  }
  const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
  ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(a.sin6_port));
}

bool is_loopback(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    return IN6_IS_ADDR_LOOPBACK(&a.sin6_addr);
  }
  return false;
}

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.4 ms left gives 1 and poll does not return just short of the deadline. A
// deadline in the past gives 0; a negative number must not get through, because poll would take it
// as waiting without limit.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
}

// After `failed`, errno still holds the error of poll, and run_listener reads it from there.
enum class Wait { ready, woken, timed_out, failed };

// Waits until a connection waits on either listening socket (its socket in `ready_fd`), the wake
// pipe is written, or `ms` milliseconds have passed.
Wait wait_connection(const loopback::LocalhostSockets& sockets, int wake, int ms, int& ready_fd) {
  pollfd p[3] = {{wake, POLLIN, 0}, {sockets.v4, POLLIN, 0}, {sockets.v6, POLLIN, 0}};
  // The IPv6 socket is optional. When it is missing, its entry, the last one, is left out of the
  // count.
  const nfds_t count = sockets.v6 >= 0 ? 3 : 2;
  int ready;
  do {
    ready = ::poll(p, count, ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Wait::failed;
  // The wake pipe is looked at before the sockets, so a listener that was told to stop takes no
  // further connection even when one is already waiting.
  if (p[0].revents != 0) return Wait::woken;
  if (ready == 0) return Wait::timed_out;
  // When both sockets are ready, IPv4 is served first; the other connection stays queued and is
  // found by the next poll.
  ready_fd = p[1].revents != 0 ? sockets.v4 : sockets.v6;
  return Wait::ready;
}

// Waits until `fd` can be read, the wake pipe is written, or `ms` milliseconds have passed.
Wait wait_readable(int fd, int wake, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(p, 2, ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Wait::failed;
  if (p[1].revents != 0) return Wait::woken;
  if (ready == 0) return Wait::timed_out;
  // A peer that hung up also counts as ready. The read that follows then reports the end or the
  // error.
  return Wait::ready;
}

// Serves the sign-in's redirect: completes a code with the pending state (the answer waits for
// it), or passes on the error the redirect carried. Either way the sign-in ends here.
void finish_callback(const MsSignInContext& context, ServedCallback& served) {
  if (served.failure) {
    emit_failed(context, *served.failure);
    return;
  }
  if (!served.code || !served.pending) return;
  // This blocks for the length of the token request and the whole Xbox chain, and the browser
  // waits for its page meanwhile.
  auto signed_in =
      complete_ms_sign_in(context.folders, context.endpoints, *served.code, served.pending->code_verifier);
  if (signed_in) {
    emit(context, ms_login_complete_event, json::to_compact(active_account_summary(context.folders, *signed_in)));
    return;
  }
  log_line(text::fill("[MsAuth] Callback processing error: {}", signed_in.error()));
  emit_failed(context, signed_in.error());
  // The success answer was prepared when the state matched but has not been sent yet, so it can
  // still be exchanged for the error page.
  served.status_line = "HTTP/1.1 400 Bad Request";
  served.body = ms_oauth_error_page(served.pending->page_language);
}

// Runs on its own thread and owns the sockets. It ends on a served callback, a wake, the deadline
// or a failing socket, and each of these ways passes through end_listening exactly once. The
// shared slot keeps the wake pipe's owner alive even when the seat has moved on to a newer
// listener.
void run_listener(MsSignInContext context, loopback::LocalhostSockets sockets, std::shared_ptr<WaitingListener> slot,
                  MsListenerConfig config) {
  // Set once for the whole run, so stray requests do not prolong the wait.
  const auto deadline = Clock::now() + config.lifetime;
  for (;;) {
    int fd = -1;
    const Wait waited = wait_connection(sockets, slot->wake_read, remaining_ms(deadline), fd);
    if (waited == Wait::woken) break;  // a newer sign-in took over: it tells the page
    // The clock is checked as well as the result, because a steady flow of connections would keep
    // the wait from ever timing out.
    if (waited == Wait::timed_out || Clock::now() >= deadline) {
      log_line("[MsAuth] Server error: OAuth callback timeout");
      emit_failed(context, ms_timeout_error);
      break;
    }
    if (waited == Wait::failed) {
      const std::string error = errno_text(errno);
      log_line(text::fill("[MsAuth] Server error: {}", error));
      emit_failed(context, error);
      break;
    }
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int conn = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      const int err = errno;
      // The connection can vanish between poll and accept, and a signal can interrupt the call.
      // Neither says anything about the listening socket, so the loop goes on.
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) continue;
      log_line(text::fill("[MsAuth] Server error: {}", errno_text(err)));
      emit_failed(context, errno_text(err));
      break;
    }
    // A peer from elsewhere is dropped without an answer, before any byte of it is read, and the
    // pending sign-in stays as it was.
    if (!is_loopback(peer)) {
      log_line(text::fill("[MsAuth] Rejected non-local OAuth callback from {}", peer_text(peer)));
      ::close(conn);
      continue;
    }
    // The request: no longer than the read time-out, and never beyond the listener's own limit.
    const Wait request = wait_readable(conn, slot->wake_read, std::min<int>(static_cast<int>(config.read_timeout.count()),
                                                                            remaining_ms(deadline)));
    if (request == Wait::woken) {
      ::close(conn);
      break;
    }
    if (request != Wait::ready) {
      // A time-out sets no errno, so its error number is supplied here; for a failed poll the real
      // one is used.
      log_line(text::fill("[MsAuth] Ignored connection: {}", errno_text(request == Wait::timed_out ? ETIMEDOUT : errno)));
      ::close(conn);
      continue;
    }
    // Only the request line is evaluated, so a single read of up to 4096 bytes is made and headers
    // beyond that are not collected. If no line end is among the bytes, the request gets the 400
    // page.
    char buffer[4096] = {};
    ssize_t n;
    do {
      n = ::recv(conn, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      log_line(text::fill("[MsAuth] Ignored connection: {}", errno_text(errno)));
      ::close(conn);
      continue;
    }
    ServedCallback served =
        serve_ms_oauth_request(text::decode_utf8_lossy(std::string_view(buffer, static_cast<std::size_t>(n))));
    if (served.callback) {
      // The port is given back before the exchange, which makes several requests with long
      // time-outs. A new sign-in can therefore listen while this one is still being completed.
      end_listening(*slot, sockets);
      finish_callback(context, served);
    }
    // Requests that are not the callback are answered too. A browser asking for "/favicon.ico"
    // gets the 400 page, and the loop waits for the next connection.
    loopback::write_all(conn, http_html_response(served.status_line, served.body));
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
    // Returns instead of breaking out, because the sockets were already closed above and must not
    // be closed a second time.
    if (served.callback) return;
  }
  end_listening(*slot, sockets);
}

}  // namespace

// Gives the S256 challenge of PKCE: the SHA-256 of the verifier in the URL form of base64, without
// padding.
std::string pkce_code_challenge(std::string_view code_verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(code_verifier.data()), code_verifier.size(), digest);
  // The 32 digest bytes become 4 * 11 = 44 characters, and EVP_EncodeBlock adds a terminating
  // zero, hence 45. One of the 44 is a "=", so the finished challenge has 43.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  std::string out(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

// Blanks around the code and its case do not matter, so " DE " gives 2. A code with a region, such
// as "de-DE", is not matched and gives 0 like any unknown one.
std::uint8_t oauth_page_language_index(std::string_view code) {
  const std::string lowered = text::ascii_lower(text::trim(code));
  if (lowered == "en") return 1;
  if (lowered == "de") return 2;
  if (lowered == "es") return 3;
  return 0;
}

std::uint8_t ms_oauth_page_language(const Folders& folders, std::optional<std::string_view> language) {
  // A language passed in decides even when it is unknown; the settings are read only when none was
  // passed.
  if (language) return oauth_page_language_index(*language);
  return oauth_page_language_index(settings::get_settings(folders).interface_language);
}

void store_pending_ms_oauth(PendingMsSignIn pending) {
  std::lock_guard lock(slot_mutex());
  // Replaces whatever was pending, so a late redirect of the earlier sign-in no longer finds its
  // state.
  slot() = std::move(pending);
}

std::uint8_t pending_ms_oauth_page_language() {
  std::lock_guard lock(slot_mutex());
  return slot() ? slot()->page_language : 0;
}

std::optional<PendingMsSignIn> take_pending_ms_oauth(std::string_view state) {
  std::optional<PendingMsSignIn> taken;
  {
    std::lock_guard lock(slot_mutex());
    if (!slot()) return std::nullopt;
    // Comparing and removing happen under one lock, so a state can be redeemed only once. A wrong
    // state leaves the slot untouched, and the real redirect can still arrive.
    if (slot()->state == state) taken.swap(slot());
  }
  if (!taken) log_line("[MsAuth] OAuth state mismatch — possible CSRF attempt");
  return taken;
}

// Each value that varies is percent-encoded, so an "&" or "=" inside it cannot start another
// parameter. The origin is used as it stands and must not end in a slash. The method named at the
// end has to agree with pkce_code_challenge.
std::string build_ms_authorize_url(std::string_view authorize_origin, std::string_view client_id,
                                   std::string_view state, std::string_view code_challenge) {
  std::string url(authorize_origin);
  url += ms_authorize_path;
  url += "?client_id=" + percent_encode_component(client_id);
  url += "&redirect_uri=" + percent_encode_component(ms_redirect_uri);
  url += "&response_type=code&scope=" + percent_encode_component(ms_oauth_scope);
  url += "&state=" + percent_encode_component(state);
  url += "&code_challenge=" + percent_encode_component(code_challenge);
  url += "&code_challenge_method=S256&prompt=select_account";
  return url;
}

std::string http_html_response(std::string_view status_line, std::string_view body) {
  std::string out(status_line);
  out += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // The length counts bytes, not letters, which matters for the translated pages: "вход" has four
  // letters but takes eight bytes in UTF-8.
  out += std::to_string(body.size());
  out +=
      "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
      "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src 'none'; script-src 'none'"
      "\r\n\r\n";
  out += body;
  return out;
}

std::string ms_oauth_success_page(std::uint8_t language) {
  const PageTexts& t = texts_of(language);
  std::string content = "<h1>" + std::string(t.success_heading) + "</h1><p>" + std::string(t.success_message) +
                        "</p><p class=\"hint\">" + std::string(t.success_hint) + "</p>";
  return page(t.code, t.success_title, false, content);
}

// The page shows general advice only; the actual reason goes to the log or into the failure event.
std::string ms_oauth_error_page(std::uint8_t language) {
  const PageTexts& t = texts_of(language);
  std::string content =
      "<h1>" + std::string(t.error_heading) + "</h1><p class=\"hint hint-error\">" + std::string(t.error_message) + "</p>";
  return page(t.code, t.error_title, true, content);
}

// Starts from a refusal and returns it unchanged for anything unexpected. `callback` is set only
// after the pending sign-in was taken with a matching state, and that flag is what makes the
// listener stop.
ServedCallback serve_ms_oauth_request(std::string_view request) {
  // Read before anything is taken, because taking the pending sign-in empties the slot and its
  // language with it.
  const std::uint8_t language = pending_ms_oauth_page_language();
  ServedCallback out{"HTTP/1.1 400 Bad Request", ms_oauth_error_page(language)};

  const std::size_t lf = request.find('\n');
  if (lf == std::string_view::npos) return out;
  std::string_view line = request.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 4 || !line.starts_with("GET ")) return out;
  // "GET /?code=abc&state=xyz HTTP/1.1" gives the target "/?code=abc&state=xyz" and from it the
  // query "code=abc&state=xyz".
  std::string_view target = line.substr(4);
  target = target.substr(0, target.find(' '));
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  // A second "?" ends the query, so "a=1?b=2" is read as "a=1".
  query = query.substr(0, query.find('?'));

  const auto state = oauth_query_param(query, "state");
  // An error is looked for before a code, so a redirect carrying both counts as failed.
  if (const auto error = oauth_query_param(query, "error")) {
    // Only the redirect of the sign-in in progress ends it; any other is a stray request.
    if (!state) return out;
    auto pending = take_pending_ms_oauth(*state);
    if (!pending) return out;
    out.body = ms_oauth_error_page(pending->page_language);
    out.callback = true;
    // A form-encoded description arrives with "+" for its blanks.
    std::string description = oauth_query_param(query, "error_description").value_or("");
    std::ranges::replace(description, '+', ' ');
    out.failure = text::fill(ms_redirect_error, *error, description);
    return out;
  }
  const auto code = oauth_query_param(query, "code");
  // Both must be there before the slot is touched; a request with only one of them cannot use up
  // the pending sign-in.
  if (!code || !state) return out;
  auto pending = take_pending_ms_oauth(*state);
  if (!pending) {
    log_line("[MsAuth] Invalid or expired OAuth state");
    return out;
  }
  out.status_line = "HTTP/1.1 200 OK";
  out.body = ms_oauth_success_page(pending->page_language);
  out.callback = true;
  out.code = *code;
  // Moved last, since the page above still reads its language. The verifier travels with it to
  // finish_callback.
  out.pending = std::move(pending);
  return out;
}

// Returns the authorize address in every case. When the port, the slot or the thread cannot be
// had, the failure is reported through the event alone. The seat stays locked from stopping the
// old listener to starting the new one, so two starts at once run one after the other.
std::string start_ms_oauth(const MsSignInContext& context, std::optional<std::string_view> language,
                           const MsListenerConfig& config) {
  // The older sign-in ends first, so that its listener can never take the new state.
  std::lock_guard lock(seat().lock);
  seat().stop_waiting();
  // The verifier's 64 characters lie within the 43 to 128 that PKCE allows.
  PendingMsSignIn pending{secure_random_alphanumeric(32), secure_random_alphanumeric(64),
                          ms_oauth_page_language(context.folders, language)};
  const std::string challenge = pkce_code_challenge(pending.code_verifier);
  // Copied because `pending` is moved into the slot next, while the address still needs the state.
  // The slot is filled before the listener starts, so even the first request finds it.
  const std::string state = pending.state;
  store_pending_ms_oauth(std::move(pending));
  std::string address = build_ms_authorize_url(context.endpoints.ms_login, ms_oauth_client_id(), state, challenge);

  auto sockets = loopback::bind_localhost(config.port);
  if (!sockets) {
    log_line(text::fill("[MsAuth] Server error: {}", sockets.error()));
    emit_failed(context, text::fill(ms_port_busy_error, sockets.error()));
    return address;
  }
  auto made = loopback::new_waiting_listener();
  if (!made) {
    // No thread has taken the sockets over yet, so they are closed here.
    sockets->close();
    log_line(text::fill("[MsAuth] Server error: {}", made.error()));
    emit_failed(context, made.error());
    return address;
  }
  std::shared_ptr<WaitingListener> slot = *made;
  // Seated before the thread starts, so that a stop can reach the listener from its first moment.
  seat().current = slot;
  try {
    // The thread works on its own copies and does not depend on the caller's context. Once it has
    // started, closing the sockets is its job; this function closes them only when the start
    // throws.
    listener_threads().start([context, sockets = *sockets, slot, config](const threads::Stop&) {
      run_listener(context, sockets, slot, config);
    });
  } catch (const std::system_error& e) {
    // Ending the slot as well releases anyone in wait_for_ms_listener_end, since no thread will
    // run to do it.
    end_listening(*slot, *sockets);
    log_line(text::fill("[MsAuth] Server error: {}", e.what()));
    emit_failed(context, e.what());
  }
  return address;
}

void stop_ms_oauth_listener() {
  std::lock_guard lock(seat().lock);
  seat().stop_waiting();
}

void end_ms_oauth_listeners() {
  // The stop has to come first, or the join could last as long as the listener's lifetime. It also
  // releases the seat's lock before the join begins. A thread already exchanging a code is past
  // the wake pipe and finishes that work first.
  stop_ms_oauth_listener();
  listener_threads().join();
}

void wait_for_ms_listener_end() {
  std::shared_ptr<WaitingListener> slot;
  {
    std::lock_guard lock(seat().lock);
    // The pointer is copied and the seat released before waiting, so a start or a stop is not
    // blocked meanwhile.
    slot = seat().current;
  }
  if (!slot) return;
  std::unique_lock lock(slot->m);
  // Returns at once when the listening is already over. For a served callback this is before the
  // code has been exchanged, so the end of the wait does not mean that an account is stored.
  slot->cv.wait(lock, [&] { return !slot->listening; });
}

}  // namespace tarnwick::accounts
