/*
 * Decides whether an address is matched by an allow pattern and by no deny pattern. For each
 * pattern the scheme is compared first; a wildcard pattern then settles the matter from the text
 * alone, while any other has the address parsed and its host, port and path compared in turn. For
 * such a pattern, an address that does not parse is no match. Nothing is kept between calls.
 */
#include "core/url_scope.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/text.hpp"

namespace tarnwick::core {
namespace {

std::optional<unsigned> parse_port(std::string_view s) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be digits: "80x" stops before its end and is refused. A number above 65535
  // passes here but then equals no port, as the other side is 16 bits wide.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// The port an address names, else its scheme's default.
std::optional<std::uint16_t> port_of(const boost::urls::url_view& u, std::string_view scheme) {
  if (u.has_port()) {
    if (u.port().empty()) return default_port(scheme);
    return u.port_number();
  }
  return default_port(scheme);
}

bool host_pattern_matches(std::string_view rest, const boost::urls::url_view& u, std::string_view scheme) {
  // rest: "//HOST[:PORT]PATH"
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  std::string_view port_part;
  // The last colon starts a port only when no "]" follows it: "[::1]:8080" gives port 8080, while
  // in "[::1]" that colon belongs to the IPv6 address.
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    port_part = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (!u.has_authority() || u.has_userinfo()) return false;
  if (text::ascii_lower(u.encoded_host()) != text::ascii_lower(authority)) return false;
  if (port_part != "*") {
    const auto have = port_of(u, scheme);
    if (port_part.empty()) {
      // Both sides may be empty: for a scheme without a known default, only an address that names
      // no port matches.
      if (have != default_port(scheme)) return false;
    } else {
      const auto want = parse_port(port_part);
      if (!want || !have || *want != *have) return false;
    }
  }
  if (path == "/**") return true;
  const std::string_view have_path = u.encoded_path().empty() ? std::string_view("/") : std::string_view(u.encoded_path());
  return have_path == path;
}

}  // namespace

bool url_matches(std::string_view pattern, std::string_view url) {
  const auto colon = pattern.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string scheme = text::ascii_lower(pattern.substr(0, colon));
  const std::string_view rest = pattern.substr(colon + 1);
  if (rest == "*" || rest == "//*") {
    // Any address of the scheme: only the scheme is read, the rest is handed on as it stands.
    const auto end = url.find(':');
    if (end == std::string_view::npos || text::ascii_lower(url.substr(0, end)) != scheme) return false;
    for (char c : scheme)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    return rest == "*" || url.substr(end + 1).starts_with("//");
  }
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return false;
  if (text::ascii_lower(parsed->scheme()) != scheme) return false;
  // The parser can end a host early ("127.0.0.1.example.com" read as the address 127.0.0.1 and a
  // path ".example.com"), where a transfer library reads the whole name: the authority must end
  // where a path, query or fragment begins, or the address matches no host pattern.
  if (parsed->has_authority()) {
    const std::string_view after = url.substr(parsed->scheme().size() + 3);
    const std::string_view authority = parsed->encoded_authority();
    if (!after.starts_with(authority)) return false;
    if (after.size() > authority.size() && std::string_view("/?#").find(after[authority.size()]) == std::string_view::npos)
      return false;
  }
  return host_pattern_matches(rest, *parsed, scheme);
}

bool scope_allows(const UrlScope& scope, std::string_view url) {
  bool allowed = false;
  for (const auto& p : scope.allow)
    if (url_matches(p, url)) allowed = true;
  // An empty allow list thus refuses every address.
  if (!allowed) return false;
  for (const auto& p : scope.deny)
    if (url_matches(p, url)) return false;
  return true;
}

}  // namespace tarnwick::core
