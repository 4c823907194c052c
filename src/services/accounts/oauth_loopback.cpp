/*
 * Gives browser sign-ins the low-level steps of a local redirect listener: random text, reading
 * one value from a query, opening loopback sockets, sending an answer and stopping a listener that
 * still waits. The bind functions hand the caller open descriptors to close, or the system's error
 * text. A listener thread and the thread stopping it share a WaitingListener: the stopper writes
 * to its pipe, then sleeps until the listener calls ended().
 */
#include "services/accounts/oauth_loopback.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/text.hpp"

namespace tarnwick::accounts {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". For "%4a" the digits are 4 and 10, and
// 4 * 16 + 10 = 74 is "J".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string secure_random_alphanumeric(std::size_t length) {
  std::string out;
  out.reserve(length);
  unsigned char buffer[64];
  // A round can yield fewer than 64 characters because bytes from 248 up are dropped. Byte 247
  // gives 247 % 62 = 61, the "9"; 248 to 255 would give "A" to "H" an extra chance.
  while (out.size() < length) {
    if (RAND_bytes(buffer, sizeof buffer) != 1) std::abort();  // no secure source: never fall back to a weak one
    for (unsigned char b : buffer) {
      // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
      if (b < 248 && out.size() < length) out += kAlphabet[b % 62];
    }
  }
  return out;
}

std::optional<std::string> oauth_query_param(std::string_view query, std::string_view key) {
  std::size_t start = 0;
  // In "code=a&state=b" the pieces start at 0 and 7. After the last piece, start is size + 1,
  // which ends the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == key) {
      std::string value = percent_decode(piece.substr(eq + 1));
      // A value that fails this check does not end the search: a later piece with the same key can
      // still answer.
      if (text::is_valid_utf8(value)) return value;
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace loopback {

void log_line(std::string_view line) {
  std::string out(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::string errno_text(int err) { return std::error_code(err, std::system_category()).message(); }

namespace {

// The listening socket, or -1 with the system's error number in `err`.
int bind_loopback_fd(std::uint16_t port, Family family, int& err) {
  const int domain = family == Family::ipv4 ? AF_INET : AF_INET6;
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  const int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int bound;
  if (family == Family::ipv4) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  if (bound != 0 || ::listen(fd, 8) != 0) {
    // Saved before close, which may set errno itself.
    err = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::expected<int, std::string> bind_loopback(std::uint16_t port, Family family) {
  int err = 0;
  const int fd = bind_loopback_fd(port, family, err);
  if (fd < 0) return std::unexpected(errno_text(err));
  return fd;
}

// The struct has no destructor, so its holder must call this. The reset to -1 makes a second call
// do nothing.
void LocalhostSockets::close() {
  if (v4 >= 0) ::close(v4);
  if (v6 >= 0) ::close(v6);
  v4 = v6 = -1;
}

std::expected<LocalhostSockets, std::string> bind_localhost(std::uint16_t port) {
  LocalhostSockets sockets;
  int err = 0;
  sockets.v4 = bind_loopback_fd(port, Family::ipv4, err);
  if (sockets.v4 < 0) return std::unexpected(errno_text(err));
  sockets.v6 = bind_loopback_fd(port, Family::ipv6, err);
  // No IPv6 on this machine (or no ::1 on its loopback): "localhost" names 127.0.0.1 alone.
  const bool no_ipv6_loopback = err == EAFNOSUPPORT || err == EADDRNOTAVAIL;
  if (sockets.v6 < 0 && !no_ipv6_loopback) {
    sockets.close();
    return std::unexpected(errno_text(err));
  }
  for (const int fd : {sockets.v4, sockets.v6}) {
    if (fd < 0) continue;
    if (auto made = set_nonblocking(fd); !made) {
      sockets.close();
      return std::unexpected(made.error());
    }
  }
  return sockets;
}

std::expected<void, std::string> set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(errno_text(errno));
  return {};
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part: of 1000 bytes it may accept 600, and the next round offers the
    // other 400. MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away; nothing to tell it
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

WaitingListener::~WaitingListener() {
  if (wake_read >= 0) ::close(wake_read);
  if (wake_write >= 0) ::close(wake_write);
}

void WaitingListener::ended() {
  // The flag changes under the mutex, so stop cannot miss the wake-up between its check and its
  // wait.
  std::lock_guard lock(m);
  listening = false;
  cv.notify_all();
}

void WaitingListener::stop() {
  // Must not run on the listener's own thread, which would then wait for its own ended(). The wait
  // releases the mutex so that ended() can take it.
  std::unique_lock lock(m);
  if (!listening) return;
  const char byte = 1;
  (void)!::write(wake_write, &byte, 1);
  cv.wait(lock, [this] { return !listening; });
}

std::expected<std::shared_ptr<WaitingListener>, std::string> new_waiting_listener() {
  int wake[2];
  // Non-blocking, so stop, which writes while holding the mutex, cannot hang on a full pipe.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno_text(errno));
  auto listener = std::make_shared<WaitingListener>();
  listener->wake_read = wake[0];
  listener->wake_write = wake[1];
  return listener;
}

}  // namespace loopback
}  // namespace tarnwick::accounts
