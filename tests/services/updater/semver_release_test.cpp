// Version order and release descriptions as the updater reads them.
#include <gtest/gtest.h>

#include "services/updater/semver.hpp"
#include "services/updater/updater.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::updater {
namespace {

// Compares two version texts and reduces the result to -1, 0 or 1, so tests can state it as a
// number. It uses EXPECT because a fatal ASSERT works only in functions that return nothing.
int order(std::string_view a, std::string_view b) {
  auto x = parse_semver(a);
  auto y = parse_semver(b);
  EXPECT_TRUE(x && y) << a << " " << b;
  // 99 is no possible order, so a text that cannot be parsed also fails the caller's comparison.
  if (!x || !y) return 99;
  auto c = compare_semver(*x, *y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// An update is offered by this order, so a mistake here would offer an old build or hide a new
// one.
TEST(UpdaterSemver, OrdersAgainstTheRunningVersion) {
  struct Case {
    std::string_view other;
    int against_current;  // order of `other` against 3.2.12
  };
  // The parts compare as numbers, so 3.2.9 is below 3.2.12. They decide before any suffix does:
  // 3.3.0-beta.1 is above 3.2.12, but 3.2.12-rc.1 is below it. A build suffix does not count, and
  // a leading "v" is accepted.
  for (const Case& c : {Case{"3.3.0", 1}, Case{"3.2.12", 0}, Case{"3.2.11", -1}, Case{"3.3.0-beta.1", 1},
                        Case{"10.0.0", 1}, Case{"3.2.12-rc.1", -1}, Case{"v3.2.13", 1}, Case{"3.2.12+build.7", 0},
                        Case{"3.2.9", -1}}) {
    EXPECT_EQ(order(c.other, "3.2.12"), c.against_current) << c.other;
  }
}

// Two steps a plain text comparison would get wrong are beta.2 below beta.11, and the last one,
// where the version without a suffix is the highest.
TEST(UpdaterSemver, PreReleasesRankBelowTheirRelease) {
  // semver.org's own chain, each below the next.
  const std::string_view chain[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                    "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) EXPECT_EQ(order(chain[i], chain[i + 1]), -1) << chain[i];
}

// Near misses are refused, not repaired: a missing or extra part, a leading zero in a number (03,
// or 01 in the suffix), an empty suffix after "-" or "+", and a leading blank.
TEST(UpdaterSemver, RefusesWhatIsNotASemanticVersion) {
  for (std::string_view bad : {"", "3.3", "3.3.0.1", "03.3.0", "3.3.x", "3.3.0-", "3.3.0-beta..1", "3.3.0-01",
                               " 3.3.0", "3.3.0+", "-3.3.0", "latest"}) {
    EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
  }
}

// The wanted entry is the second one, so it must be found by its key. The other entry's additional
// field does no harm.
TEST(UpdaterRelease, ReadsThisMachinesEntry) {
  auto d = read_release_description(
      R"({"version":"3.3.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z","platforms":{
          "windows-x86_64":{"url":"https://x/setup.zip","signature":"c2ln","with_elevated_task":false},
          "linux-x86_64":{"url":"https://x/tarnwick","signature":"c2ln"}}})",
      "linux-x86_64");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->version, "3.3.0");
  EXPECT_EQ(d->notes, "Fixes");
  EXPECT_EQ(d->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(d->entry.url, "https://x/tarnwick");
  EXPECT_EQ(d->entry.signature, "c2ln");

  // Notes and date are optional, and when missing they stay unset instead of becoming empty text.
  auto bare = read_release_description(R"({"version":"3.3.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
                                       "linux-x86_64");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->pub_date);
}

// Each body fails in one way, and the message must say which. A missing url makes the entry
// malformed, while an empty one gets its own reason, "no address".
TEST(UpdaterRelease, SaysWhyADescriptionIsNotValid) {
  struct Case {
    std::string_view body;
    std::string_view reason;
  };
  for (const Case& c : {
           Case{"<html><body>Not here</body></html>", "not a release description"},
           Case{R"({"platforms":{}})", "not a release description"},
           Case{R"({"version":"3.3","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
                "\"3.3\" is not a semantic version"},
           Case{R"({"version":"3.3.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                "no release for linux-x86_64"},
           Case{R"({"version":"3.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "is malformed"},
           Case{R"({"version":"3.3.0","platforms":{"linux-x86_64":{"url":"","signature":"s"}}})", "no address"},
       }) {
    auto d = read_release_description(c.body, "linux-x86_64");
    ASSERT_FALSE(d) << c.body;
    // Only a fragment is looked for, so the wording around it may change.
    EXPECT_NE(d.error().find(c.reason), std::string::npos) << d.error();
  }
}

// Plain http is accepted for this machine's own addresses only, on any port; other hosts need
// https.
TEST(UpdaterRelease, OnlyHttpsOrLoopbackTransports) {
  EXPECT_TRUE(transport_allowed("https://github.com/a/b/latest.json"));
  EXPECT_TRUE(transport_allowed("http://127.0.0.1:4312/latest.json"));
  EXPECT_TRUE(transport_allowed("http://localhost:80/x"));
  EXPECT_FALSE(transport_allowed("http://github.com/a/b/latest.json"));
  // The host merely begins with the loopback address, so the check has to compare the whole host
  // and not a prefix.
  EXPECT_FALSE(transport_allowed("http://127.0.0.1.evil.example/x"));
  EXPECT_FALSE(transport_allowed("file:///etc/passwd"));
  EXPECT_FALSE(transport_allowed("not an address"));
}

TEST(UpdaterRelease, FeedsFollowTheAddressesInForce) {
  // This base address ends in a slash and the next one does not. Both must be joined to their
  // paths with exactly one slash.
  testing::EnvGuard env("TARNWICK_CODE_HOST_URL", "http://127.0.0.1:7001/");
  env.set("PLATFORM_API_BASE_URL", "http://127.0.0.1:7002");
  // The order counts, because the updater asks the feeds in turn: the code host comes first.
  EXPECT_EQ(release_feeds(), (std::vector<std::string>{
                                 "http://127.0.0.1:7001/pellmore/tarnwick/releases/latest/download/latest.json",
                                 "http://127.0.0.1:7002/releases/latest.json"}));
  // The rest of the key depends on the machine's processor, so only the system part is fixed.
  EXPECT_EQ(platform_key().substr(0, 6), "linux-");
}

}  // namespace
}  // namespace tarnwick::updater
