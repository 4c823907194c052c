#include "services/ely/browser_sign_in.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/threads.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/oauth_loopback.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/oauth_token.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::ely {

namespace {

using accounts::loopback::errno_text;
using accounts::loopback::log_line;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDonePage =
    "<h3>Авторизация завершена.</h3><p>Можно закрыть эту вкладку и вернуться в лаунчер.</p>";
// The answer to a redirect that does not belong to the sign-in in progress.
constexpr std::string_view kStrayPage =
    "<h3>Ошибка</h3><p>Этот запрос не относится ко входу, которого ждёт лаунчер.</p>";
constexpr std::string_view kUnexpectedState = "Unexpected state";

// ---- the pending state ----

std::mutex& state_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& pending_state() {
  static std::optional<std::string> s;
  return s;
}

// ---- the running listeners (for tests waiting on their end) ----

struct Running {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
};
Running& running() {
  static Running r;
  return r;
}
void listener_started() {
  std::lock_guard lock(running().m);
  ++running().count;
}
void listener_ended() {
  std::lock_guard lock(running().m);
  --running().count;
  running().cv.notify_all();
}

using accounts::loopback::WaitingListener;

accounts::loopback::ListenerSeat& seat() {
  static accounts::loopback::ListenerSeat s;
  return s;
}

// The listeners' threads: joined as the back end stops, and at the latest at exit, after the one
// still waiting is told to stop (the seat is made before, so it is still there then).
struct ListenerThreads {
  threads::Owner owner;
  ~ListenerThreads() {
    std::lock_guard lock(seat().lock);
    seat().stop_waiting();
  }
};
threads::Owner& listener_threads() {
  static ListenerThreads t;
  return t.owner;
}

void emit(const ElySignInContext& context, std::string_view event, std::string_view payload_json) {
  if (context.emit) context.emit(event, payload_json);
}
void emit_failed(const ElySignInContext& context, std::string_view message) {
  emit(context, ely_login_failed_event, json::to_compact(std::string(message)));
}

std::string without_dashes(std::string_view uuid) {
  std::string out(uuid);
  std::erase(out, '-');
  return out;
}

// ---- one connection ----

struct Handled {
  bool callback = false;
  std::optional<std::string> error;
};

// Waits for the peer's request (no longer than `wait`, and not after a newer start woke the
// listener), reads it once and serves it; `release_port` closes the listening sockets.
Handled handle_connection(const ElySignInContext& context, int conn, int wake, std::chrono::milliseconds wait,
                          const std::function<void()>& release_port, bool& woken) {
  pollfd p[2] = {{conn, POLLIN, 0}, {wake, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(p, 2, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return {false, errno_text(errno)};
  if (p[1].revents != 0) {
    woken = true;
    return {};
  }
  if (ready == 0) return {false, errno_text(ETIMEDOUT)};  // a client that stays silent
  char buffer[8192];
  ssize_t n;
  do {
    n = ::recv(conn, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {false, errno_text(errno)};
  if (n == 0) return {};  // opened and closed without a word: not the callback
  ServedElyRequest served = serve_ely_oauth_request(
      context, text::decode_utf8_lossy(std::string_view(buffer, static_cast<std::size_t>(n))), release_port);
  if (served.answer) accounts::loopback::write_all(conn, *served.answer);
  return {served.callback, std::move(served.error)};
}

std::chrono::milliseconds ceil_ms(Clock::duration d) { return std::chrono::ceil<std::chrono::milliseconds>(d); }

// How the pending state compares with a redirect's.
enum class StateCheck { none_pending, taken, other };

// Takes the pending state when it equals `state`; a different one stays for its own redirect.
StateCheck take_pending_state_if(std::string_view state) {
  std::lock_guard lock(state_mutex());
  if (!pending_state()) return StateCheck::none_pending;
  if (*pending_state() != state) return StateCheck::other;
  pending_state().reset();
  return StateCheck::taken;
}

// The completion after the state check: the exchange, the account info, the saved account and
// "ely-login-complete" with the account's list line (the page never receives its tokens).
std::expected<void, std::string> finish_ely_oauth_login(const ElySignInContext& context, std::string_view code) {
  // An answer may quote what it was sent: the code and the tokens never leave in an error text.
  auto tokens = exchange_ely_oauth_token(context.endpoints, "authorization_code", code, std::nullopt);
  if (!tokens) return std::unexpected(accounts::redact(std::move(tokens.error()), {code}));
  auto info = fetch_ely_account_info(context.endpoints, tokens->access_token);
  if (!info) {
    return std::unexpected(accounts::redact(std::move(info.error()),
                                            {code, tokens->access_token, tokens->refresh_token.value_or("")}));
  }

  accounts::Profile record;
  accounts::LauncherAccountListItem summary;
  {
    std::lock_guard lock(accounts::accounts_lock());
    if (auto active = accounts::load_active_profile(context.folders)) record = std::move(*active);
    record.ely_username = info->username;
    record.ely_uuid = without_dashes(info->uuid);
    record.ely_access_token = tokens->access_token;
    if (!record.ely_client_token) record.ely_client_token = random_alphanumeric(32);
    record.ely_refresh_token = tokens->refresh_token;
    accounts::clear_microsoft_sign_in(record);
    if (auto saved = accounts::save_active_profile(context.folders, record); !saved) return saved;
    summary = accounts::active_account_summary(context.folders, record);
  }
  emit(context, ely_login_complete_event, json::to_compact(summary));
  return {};
}

}  // namespace

std::string random_alphanumeric(std::size_t length) { return accounts::secure_random_alphanumeric(length); }

void store_pending_ely_oauth_state(std::string state) {
  std::lock_guard lock(state_mutex());
  pending_state() = std::move(state);
}

std::optional<std::string> take_pending_ely_oauth_state() {
  std::optional<std::string> taken;
  std::lock_guard lock(state_mutex());
  taken.swap(pending_state());
  return taken;
}

std::string build_ely_authorize_url(std::string_view account_origin, std::string_view client_id,
                                    std::string_view state) {
  using text::percent_encode_component;
  std::string url(account_origin);
  url += ely_authorize_path;
  url += "?client_id=" + percent_encode_component(client_id);
  url += "&redirect_uri=" + percent_encode_component(oauth_redirect_uri);
  url += "&response_type=code&scope=" + percent_encode_component(ely_oauth_scope);
  url += "&state=" + percent_encode_component(state);
  return url;
}

std::optional<std::string> ely_oauth_query_param(std::string_view query, std::string_view key) {
  return accounts::oauth_query_param(query, key);
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ely_html_answer(std::string_view title, std::string_view body_html) {
  const std::string page = text::fill(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{}</title></head><body>{}</body></html>",
      html_escape(title), body_html);
  return text::fill("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                    "Content-Length: {}\r\n\r\n{}",
                    std::to_string(page.size()), page);
}

ServedElyRequest serve_ely_oauth_request(const ElySignInContext& context, std::string_view request,
                                         const std::function<void()>& release_port) {
  std::string_view line = request.substr(0, request.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("GET ")) return {std::string(ely_method_not_allowed_answer), false, std::nullopt};

  std::string_view target = line.substr(4);
  target = target.substr(0, target.find(' '));
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {std::nullopt, false, "No Query"};
  std::string_view query = target.substr(q + 1);
  query = query.substr(0, query.find('?'));

  // Any page can send the browser here: only the redirect of the sign-in in progress ends it. A
  // state that differs from the pending one is a stray request, answered and ignored; the pending
  // state stays as it is.
  const ServedElyRequest stray{ely_html_answer("Ошибка", kStrayPage), false, std::string(kUnexpectedState)};
  const auto released = [&] {
    if (release_port) release_port();
  };
  if (auto error = ely_oauth_query_param(query, "error")) {
    // Ely.by's own error redirect carries the state it was given; one without it is a stray.
    const auto state = ely_oauth_query_param(query, "state");
    if (!state) return stray;
    {
      std::lock_guard lock(state_mutex());
      if (pending_state() != *state) return stray;
    }
    released();
    const std::string message =
        text::fill("Ely.by: {} \u2014 {}", *error, ely_oauth_query_param(query, "error_description").value_or(""));
    emit_failed(context, message);
    return {ely_html_answer("Ошибка", "<h3>Ошибка</h3><p>" + html_escape(message) + "</p>"), true, std::nullopt};
  }
  const auto code = ely_oauth_query_param(query, "code");
  if (!code) return {std::nullopt, false, "No code"};
  const auto state = ely_oauth_query_param(query, "state");
  if (!state) return {std::nullopt, false, "No state"};

  std::expected<void, std::string> done;
  switch (take_pending_state_if(*state)) {
    case StateCheck::other: return stray;
    case StateCheck::none_pending:
      released();
      done = std::unexpected(std::string(ely_state_not_found_error));
      break;
    case StateCheck::taken:
      // The port is free while the exchange runs: a newer start never waits for it.
      released();
      done = finish_ely_oauth_login(context, *code);
      break;
  }
  if (!done) {
    log_line("[ElyAuth] Callback error: " + done.error());
    emit_failed(context, done.error());
    return {ely_html_answer("Ошибка", "<h3>Ошибка входа</h3><p>" + html_escape(done.error()) + "</p>"), true,
            std::nullopt};
  }
  return {ely_html_answer("Готово", kDonePage), true, std::nullopt};
}

std::expected<void, std::string> complete_ely_oauth_login(const ElySignInContext& context, std::string_view code,
                                                          std::string_view state) {
  const std::optional<std::string> pending = take_pending_ely_oauth_state();
  if (!pending) return std::unexpected(std::string(ely_state_not_found_error));
  if (*pending != state) return std::unexpected(std::string(ely_state_mismatch_error));
  return finish_ely_oauth_login(context, code);
}

namespace {

using ListenerSockets = accounts::loopback::LocalhostSockets;

// Binds the port on both loopback addresses; a failure of either is reported to the page and ends
// the sign-in before its address goes out.
std::optional<ListenerSockets> bind_listener(const ElySignInContext& context) {
  auto sockets = accounts::loopback::bind_localhost(ely_oauth_port);
  if (!sockets) {
    const std::string message = text::fill("Порт 25568 занят: {}", sockets.error());
    log_line("[ElyAuth] " + message);
    emit_failed(context, message);
    return std::nullopt;
  }
  return *sockets;
}

// Serves connections one at a time until the callback came, the time is up or a newer start woke
// it; closes the sockets (before a completion, so that the port is free while it runs).
void serve_listener(const ElySignInContext& context, const ElyListenerConfig& config, ListenerSockets sockets,
                    const std::shared_ptr<WaitingListener>& slot) {
  pollfd listeners[3] = {{slot->wake_read, POLLIN, 0}, {sockets.v4, POLLIN, 0}, {sockets.v6, POLLIN, 0}};
  const nfds_t count = sockets.v6 >= 0 ? 3 : 2;
  bool open = true;
  const auto release = [&] {
    if (!open) return;
    open = false;
    sockets.close();
    slot->ended();
  };
  const Clock::time_point deadline = Clock::now() + config.lifetime;
  for (;;) {
    if (Clock::now() >= deadline) {
      emit_failed(context, "Время ожидания истекло.");
      break;
    }
    for (pollfd& l : listeners) l.revents = 0;
    const int ready = ::poll(listeners, count, static_cast<int>(ceil_ms(deadline - Clock::now()).count()));
    if (ready > 0 && listeners[0].revents != 0) break;  // a newer sign-in took over: it tells the page
    if (ready == 0) {
      emit_failed(context, "Таймаут");
      break;
    }
    int conn = -1;
    if (ready > 0) {
      const pollfd& from = (listeners[1].revents != 0) ? listeners[1] : listeners[2];
      conn = ::accept4(from.fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (conn < 0) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
      log_line("[ElyAuth] Accept: " + errno_text(err));
      // A lasting failure (no file descriptors left, say) must not turn into a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const auto wait = std::min(config.read_timeout, ceil_ms(deadline - Clock::now()));
    bool woken = false;
    Handled handled = handle_connection(context, conn, slot->wake_read, wait, release, woken);
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
    if (woken) break;
    if (handled.error) {
      log_line("[ElyAuth] Process: " + *handled.error);
      continue;
    }
    if (handled.callback) break;
  }
  release();
}

}  // namespace

std::string start_ely_oauth(const ElySignInContext& context, const ElyListenerConfig& config) {
  // The older sign-in's listener ends first: only the newest sign-in can complete.
  std::lock_guard lock(seat().lock);
  seat().stop_waiting();
  std::string state = random_alphanumeric(32);
  const std::string address = build_ely_authorize_url(context.endpoints.account, ely_oauth_client_id(), state);
  store_pending_ely_oauth_state(std::move(state));
  // Bound before the address is answered, so the browser never arrives ahead of the listener.
  const std::optional<ListenerSockets> sockets = bind_listener(context);
  if (!sockets) return address;
  const auto close_sockets = [&] {
    ListenerSockets held = *sockets;
    held.close();
  };
  auto made = accounts::loopback::new_waiting_listener();
  if (!made) {
    close_sockets();
    log_line("[ElyAuth] " + made.error());
    emit_failed(context, made.error());
    return address;
  }
  std::shared_ptr<WaitingListener> slot = *made;
  seat().current = slot;
  listener_started();
  try {
    listener_threads().start([context, config, sockets = *sockets, slot](const threads::Stop&) {
      serve_listener(context, config, sockets, slot);
      listener_ended();
    });
  } catch (const std::system_error& e) {
    close_sockets();
    slot->ended();
    listener_ended();
    log_line(std::string("[ElyAuth] ") + e.what());
    emit_failed(context, e.what());
  }
  return address;
}

void stop_ely_oauth_listener() {
  std::lock_guard lock(seat().lock);
  seat().stop_waiting();
}

void end_ely_oauth_listeners() {
  stop_ely_oauth_listener();
  listener_threads().join();
}

void wait_for_ely_listeners_end() {
  std::unique_lock lock(running().m);
  running().cv.wait(lock, [] { return running().count == 0; });
}

}  // namespace tarnwick::ely
