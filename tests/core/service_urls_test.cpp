/*
 * Checks the table of service addresses and the environment variables that replace its entries.
 * The first test holds the rows to their rules. The other two set one variable per case through
 * EnvGuard and read the outcome back through service_url and stun_servers, so both functions have
 * to look at the environment on every call: an answer kept from an earlier case would fail the
 * next one.
 */
#include "core/service_urls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/env_guard.hpp"

namespace tarnwick::services {
namespace {

TEST(ServiceUrls, EveryRowHasItsOwnVariableAndAnHttpsDefault) {
  // The legacy name lookup shares the session server's variable; the OptiFine cape server has no TLS.
  std::set<std::string_view> variables;
  std::size_t index = 0;
  for (const ServiceRow& row : service_rows()) {
    // The enum value must equal the row's position, counted from 0, so a row that is inserted,
    // removed or moved without the same change in the enum fails here.
    EXPECT_EQ(static_cast<std::size_t>(row.service), index++) << row.variable;
    EXPECT_TRUE(row.variable.starts_with("TARNWICK_") && row.variable.ends_with("_URL")) << row.variable;
    if (row.service != Service::game_legacy_api) {
      EXPECT_TRUE(variables.insert(row.variable).second) << row.variable;
    }
    if (row.service != Service::optifine_capes && row.service != Service::stun) {
      EXPECT_TRUE(row.default_origin.starts_with("https://")) << row.default_origin;
    }
    EXPECT_FALSE(row.default_origin.ends_with("/")) << row.default_origin;
  }
  EXPECT_EQ(service_row(Service::game_meta).variable, "TARNWICK_GAME_META_URL");
  EXPECT_EQ(service_row(Service::modrinth_api).variable, "TARNWICK_MODRINTH_API_URL");
  EXPECT_EQ(service_row(Service::game_legacy_api).variable, service_row(Service::game_session).variable);
  EXPECT_NE(service_row(Service::game_legacy_api).default_origin, service_row(Service::game_session).default_origin);
  EXPECT_TRUE(service_row(Service::optifine_capes).default_origin.starts_with("http://"));
}

TEST(ServiceUrls, TheVariableReplacesTheDefault) {
  struct Case {
    std::optional<std::string_view> value;
    std::string expected;
  };
  const std::string builtin(service_row(Service::fabric_meta).default_origin);
  const Case cases[] = {
      {std::nullopt, builtin},
      {"", builtin},
      {"   ", builtin},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"http://127.0.0.1:5000//", "http://127.0.0.1:5000"},
      {" http://127.0.0.1:5000/mirror/ ", "http://127.0.0.1:5000/mirror"},
  };
  for (const Case& c : cases) {
    testing::EnvGuard env("TARNWICK_FABRIC_META_URL", c.value);
    EXPECT_EQ(service_url(Service::fabric_meta), c.expected) << c.value.value_or("<unset>");
  }
}

TEST(ServiceUrls, StunServersComeFromTheirVariable) {
  struct Case {
    std::optional<std::string_view> value;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> builtin = {"stun:stun.l.google.com:19302", "stun:stun1.l.google.com:19302"};
  // The value is split at commas and blanks, entries that are not "stun:" with something after it
  // are dropped, and the first two distinct ones are kept. "stun:a:1 stun:a:1,stun:b:2 stun:c:3"
  // therefore gives a:1 and b:2, without c:3. When nothing usable is left, the built-in pair is
  // returned.
  const Case cases[] = {
      {std::nullopt, builtin},
      {"  ", builtin},
      {"stun:127.0.0.1:3478", {"stun:127.0.0.1:3478"}},
      {" stun:127.0.0.1:3478, stun:127.0.0.1:3479 ", {"stun:127.0.0.1:3478", "stun:127.0.0.1:3479"}},
      {"stun:a:1 stun:a:1,stun:b:2 stun:c:3", {"stun:a:1", "stun:b:2"}},
      {"turn:127.0.0.1:3478 http://x stun:", builtin},
      {"turn:127.0.0.1:3478,stun:127.0.0.1:9", {"stun:127.0.0.1:9"}},
  };
  for (const Case& c : cases) {
    testing::EnvGuard env("TARNWICK_STUN_URL", c.value);
    EXPECT_EQ(stun_servers(), c.expected) << c.value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace tarnwick::services
