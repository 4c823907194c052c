#pragma once
// What the browser sign-ins' loopback listeners share: the random state values, the query reader of
// the redirect, and the socket steps (binding a loopback port, writing an answer whole).
#include <cstddef>
#include <cstdint>
#include <expected>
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
std::expected<void, std::string> set_nonblocking(int fd);

// Writes every byte unless the peer went away; a failed or empty write ends it silently.
void write_all(int fd, std::string_view bytes);

}  // namespace loopback
}  // namespace tarnwick::accounts
