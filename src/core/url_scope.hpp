#pragma once
// The address scopes of the shell's plug-ins: lists of allowed and denied address patterns that an
// operation applies to its own arguments (which addresses the opener may hand to the desktop, which
// the page's HTTP client may reach).
//
// A pattern is a scheme, a colon and either "*" (anything of that scheme: "mailto:*", "http://*") or
// "//HOST[:PORT]PATH", where PORT "*" stands for any port, no port for the scheme's default, and
// PATH "/**" for any path ("http://127.0.0.1:*/**", "https://api.example.net/**"). Schemes and hosts
// compare without regard to case. An address matches only as a whole, well-formed absolute URL;
// one with a user name or password never matches a host pattern.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core {

struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

bool url_matches(std::string_view pattern, std::string_view url);

// Allowed when an allow pattern matches and no deny pattern does.
bool scope_allows(const UrlScope& scope, std::string_view url);

}  // namespace tarnwick::core
