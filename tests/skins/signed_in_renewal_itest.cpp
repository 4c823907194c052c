// The one renewal of a refused token, through the whole Microsoft sign-in chain on the loopback fake,
// and no token in any log line or failure text.
#include <gtest/gtest.h>

#include "services/accounts/ms_fake.hpp"
#include "services/accounts/store.hpp"
#include "services/skins/signed_in.hpp"
#include "skins/skins_fake.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::skins {
namespace {

using namespace testing_skins;
using accounts::testing_ms::kProfilePath;
using accounts::testing_ms::kTokenPath;
using fakes::FakeResponse;

// The profile as the sign-in chain reads it. The chain asks the same path as the skin and cape
// lists, so a queue of answers must leave a place for it.
const FakeResponse kChainProfile{.body = R"({"id":"0a1b2c3d","name":"Steve"})"};

struct Renewal : ::testing::Test {
  accounts::testing_ms::MsFake ms;
  Recorder rec;
  testing::TempDir dir;
  SignedIn s{fake_context(ms.server, rec), testing::folders_under(dir.path()), ms.endpoints()};
  std::vector<std::string> failures;

  // The refresh token is what makes a renewal possible; the access token is the one the fakes
  // refuse.
  void SetUp() override {
    accounts::Profile p;
    p.nickname = "Steve";
    p.mc_access_token = "OLD-MC-TOKEN";
    p.ms_refresh_token = "MS-RT-0";
    ASSERT_TRUE(accounts::save_active_profile(s.folders, p));
  }
  void TearDown() override {
    // No token, stored or renewed, in a log line or a failure text.
    for (std::string_view token : {"OLD-MC-TOKEN", "MC-AT", "MS-RT", "MS-AT", "XBL-T", "XSTS-T"}) {
      for (const std::string& line : rec.lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
      for (const std::string& text : failures) EXPECT_EQ(text.find(token), std::string::npos) << text;
    }
  }
  // Leaves out GETs without an Authorization header, so the expected lists hold only requests that
  // carried a token or changed something.
  std::vector<std::string> bearers(std::string_view path) const {
    std::vector<std::string> out;
    for (auto& r : ms.requests_to(path))
      if (r.method != "GET" || r.has_header("Authorization")) out.push_back(r.method + " " + r.header("Authorization"));
    return out;
  }
  // Hands the result through unchanged and notes its failure text, which TearDown then searches
  // for tokens; a command called without it escapes that check.
  template <class R>
  R keep(R r) {
    if (!r) failures.push_back(r.error());
    return r;
  }
};

TEST_F(Renewal, OneRenewalAndOneRepeatWithTheNewTokenWhichIsStored) {
  ms.queue(kProfilePath, {{.status = 401}});
  auto capes = keep(list_mc_capes(s));
  ASSERT_TRUE(capes) << capes.error();
  // The three GETs are the refused list, the chain's own profile read with the new token, and the
  // repeated list.
  EXPECT_EQ(bearers(kProfilePath), (std::vector<std::string>{"GET Bearer OLD-MC-TOKEN", "GET Bearer MC-AT", "GET Bearer MC-AT"}));
  EXPECT_EQ(ms.requests_to(kTokenPath).size(), 1u);
  EXPECT_EQ(accounts::load_active_profile(s.folders)->mc_access_token, "MC-AT");
}

TEST_F(Renewal, ASecond401IsFinal) {
  // The answers go in order to the list, the chain's profile read and the repeated list. Without
  // the middle one the second 401 would hit the chain instead of the repeat.
  ms.queue(kProfilePath, {{.status = 401}, kChainProfile, {.status = 401}});
  EXPECT_EQ(error_of(keep(list_mc_skins(s))), "MC_TOKEN_EXPIRED");
  EXPECT_EQ(ms.requests_to(kTokenPath).size(), 1u);
}

TEST_F(Renewal, ARequestThatGotNoAnswerIsNotRenewed) {
  // The server ends with the block, leaving an address where nothing listens.
  std::string closed;
  {
    fakes::FakeServer gone;
    closed = gone.url();
  }
  s.ctx.at.game_services = closed;
  auto r = keep(list_mc_skins(s));
  EXPECT_TRUE(error_of(r).starts_with("Minecraft profile request failed: ")) << error_of(r);
  EXPECT_TRUE(ms.requests_to(kTokenPath).empty());
}

TEST_F(Renewal, TheCapeChangeRepeatsItsOwnKindOfRequestAfterRenewing) {
  const std::string path = "/minecraft/profile/capes/active";
  ms.server.route_sequence(path, {{.status = 401}, {.status = 401, .body = "still no"}});
  // Unlike the lists, a cape change refused twice reports the second answer's status and body, not
  // MC_TOKEN_EXPIRED.
  EXPECT_EQ(error_of(keep(set_mc_active_cape(s, std::nullopt))), "Minecraft cape update failed: HTTP 401 Unauthorized: still no");
  EXPECT_EQ(bearers(path), (std::vector<std::string>{"DELETE Bearer OLD-MC-TOKEN", "DELETE Bearer MC-AT"}));

  ms.server.route_sequence(path, {{.status = 401}, {.status = 204}});
  ms.server.clear_log();
  ASSERT_TRUE(keep(set_mc_active_cape(s, std::string_view("cape-1"))));
  // Both carry MC-AT because the call above already stored it and the fake's chain hands out the
  // same token again; the repeat still follows a renewal.
  EXPECT_EQ(bearers(path), (std::vector<std::string>{"PUT Bearer MC-AT", "PUT Bearer MC-AT"}));
}

TEST_F(Renewal, AChangeRefusedOnceIsRenewedAndMadeAgain) {
  // One body serves both the skin list, where "S1" finds "s1" whatever its case, and the chain's
  // profile read.
  ms.answer(kProfilePath, {.body = R"({"id":"0a1b2c3d","name":"Steve","skins":[{"id":"s1","url":"https://t/s1"}]})"});
  ms.server.route_sequence("/minecraft/profile/skins", {{.status = 401}, {.status = 200}});
  // The renewal stores the fake's own id "0a1b2c3d", which is no player id: the change stands, the
  // image of the new skin cannot be had.
  auto r = keep(set_mc_active_skin(s, "S1"));
  EXPECT_EQ(error_of(r), "Invalid Minecraft UUID");
  EXPECT_EQ(bearers("/minecraft/profile/skins"), (std::vector<std::string>{"POST Bearer OLD-MC-TOKEN", "POST Bearer MC-AT"}));
  EXPECT_EQ(ms.requests_to(kTokenPath).size(), 1u);
}

}  // namespace
}  // namespace tarnwick::skins
