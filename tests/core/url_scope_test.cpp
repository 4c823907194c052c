// Address scopes: the opener's and the page HTTP client's patterns against real-looking addresses.
#include <gtest/gtest.h>

#include "core/url_scope.hpp"

namespace {

using tarnwick::core::scope_allows;
using tarnwick::core::url_matches;
using tarnwick::core::UrlScope;

TEST(UrlScope, PatternsMatchWholeAddresses) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  const Case cases[] = {
      {"https://*", "https://login.live.com/oauth20_authorize.srf?x=1", true},
      {"https://*", "HTTPS://Example.com", true},
      {"https://*", "http://example.com", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"tel:*", "tel:+4412345", true},
      {"http://127.0.0.1:*/**", "http://127.0.0.1:5123/v1/x?y=z", true},
      {"http://127.0.0.1:*/**", "http://127.0.0.1/", true},
      {"http://127.0.0.1:*/**", "https://127.0.0.1:5123/", false},
      {"http://127.0.0.1:*/**", "http://127.0.0.10:5123/", false},
      // A user part puts the real host after the "@".
      {"http://127.0.0.1:*/**", "http://127.0.0.1:80@evil.example/", false},
      // The address parser reads a name that begins like an IPv4 address as that address and the
      // rest as a path; the transfer would go to the whole name.
      {"http://127.0.0.1:*/**", "http://127.0.0.1.evil.example:80/x", false},
      {"http://127.0.0.1:*/**", "http://127.0.0.1.evil.example/", false},
      {"http://127.0.0.1:*/**", "http://127.0.0.1?q", true},
      {"http://localhost:*/**", "http://LOCALHOST:9/a", true},
      {"https://api.tarnwick.net/**", "https://api.tarnwick.net/friends", true},
      {"https://api.tarnwick.net/**", "https://api.tarnwick.net", true},
      {"https://api.tarnwick.net/**", "https://api.tarnwick.net:443/x", true},
      {"https://api.tarnwick.net/**", "https://api.tarnwick.net:8443/x", false},
      {"https://api.tarnwick.net/**", "http://api.tarnwick.net/x", false},
      {"https://api.tarnwick.net/**", "https://api.tarnwick.net.evil.example/x", false},
      {"https://api.tarnwick.net/**", "https://evil.example/https://api.tarnwick.net/", false},
      {"http://*", "/etc/passwd", false},
      {"http://*", "not a url", false},
      {"garbage", "http://x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_matches(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
}

TEST(UrlScope, DenyWinsOverAllow) {
  UrlScope scope{{"https://*"}, {"https://blocked.example/**"}};
  EXPECT_TRUE(scope_allows(scope, "https://ok.example/"));
  EXPECT_FALSE(scope_allows(scope, "https://blocked.example/a"));
  EXPECT_FALSE(scope_allows(UrlScope{}, "https://ok.example/"));
}

}  // namespace
