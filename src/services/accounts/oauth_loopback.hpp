#pragma once
// What the browser sign-ins' loopback listeners share: the random state values, the query reader of
// the redirect, and the socket steps (binding a loopback port, writing an answer whole).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::accounts {

// `length` characters from A-Z, a-z, 0-9, drawn by the system's cryptographic random source.
std::string secure_random_alphanumeric(std::size_t length);

// The value of `key` in a redirect's query: the pieces split at "&", the first piece "key=value"
// whose key matches byte for byte (pieces without "=" skipped), percent-decoded ("%" without two
// hexadecimal digits and "+" kept as they are). A value that does not decode to UTF-8 is skipped.
std::optional<std::string> oauth_query_param(std::string_view query, std::string_view key);

namespace loopback {

// One diagnostic line on standard error.
void log_line(std::string_view line);
std::string errno_text(int err);

enum class Family { ipv4, ipv6 };

// A listening TCP socket on 127.0.0.1 (or [::1]) at `port`, close-on-exec, with SO_REUSEADDR so
// that connections of an earlier sign-in lingering in TIME_WAIT never block the next one. The error
// is the system's text.
std::expected<int, std::string> bind_loopback(std::uint16_t port, Family family);

// A sign-in's listening sockets on both loopback addresses that "localhost" names: 127.0.0.1 and
// [::1] (-1 on a machine without IPv6 loopback). A browser tries [::1] first, so a sign-in that
// held 127.0.0.1 alone would hand its redirect to whoever holds [::1] at that port.
struct LocalhostSockets {
  int v4 = -1;
  int v6 = -1;
  void close();
};
// Binds `port` on both addresses, non-blocking. Either one taken (or any other failure but a
// missing IPv6 loopback) closes what was bound and answers the system's text.
std::expected<LocalhostSockets, std::string> bind_localhost(std::uint16_t port);
std::expected<void, std::string> set_nonblocking(int fd);

// Writes every byte unless the peer went away; a failed or empty write ends it silently.
void write_all(int fd, std::string_view bytes);

// A listener thread's hold on its port while it waits for its redirect. A newer sign-in stops it:
// `stop` wakes the thread through the pipe (its waits watch `wake_read`) and blocks until the
// thread has closed its sockets and called `ended`; at once when it has already.
struct WaitingListener {
  std::mutex m;
  std::condition_variable cv;
  bool listening = true;
  int wake_read = -1;
  int wake_write = -1;

  WaitingListener() = default;
  WaitingListener(const WaitingListener&) = delete;
  WaitingListener& operator=(const WaitingListener&) = delete;
  ~WaitingListener();
  void ended();
  void stop();
};
// A listener with its wake pipe; the system's text when the pipe cannot be made.
std::expected<std::shared_ptr<WaitingListener>, std::string> new_waiting_listener();

// The listener of a sign-in's newest start. A start holds `lock` from stopping the one that still
// waits until it has seated its own.
struct ListenerSeat {
  std::mutex lock;
  std::shared_ptr<WaitingListener> current;

  void stop_waiting() {
    if (current) current->stop();
  }
};

}  // namespace loopback
}  // namespace tarnwick::accounts
