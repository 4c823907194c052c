// The completion of an Ely.by browser sign-in against the loopback fake: the state check, the token
// exchange through the platform service, the account info, the stored record and the event.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/ely_commands.hpp"
#include "core/json.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "services/ely/ely_oauth_fake.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::ely {
namespace {

using accounts::Profile;
using namespace testing_ely;

// The pending state lives outside the fixture, so TearDown takes whatever a test left there;
// otherwise the next test would start with a state it never stored.
struct CompletionTest : ::testing::Test {
  ElyOAuthFake fake;
  void TearDown() override { (void)take_pending_ely_oauth_state(); }

  // handle_oauth_callback through its command row, with the fake's event sink.
  tarnwick::testing::CommandAnswer callback(std::string_view code, std::string_view state) {
    commands::Env env;
    env.folders = fake.folders;
    // The context is a temporary, but its emit function captures the fake itself, so the sink
    // still works once the context is gone.
    env.send_event = fake.context().emit;
    // The row reads the addresses from the address table: point both at the fake.
    tarnwick::testing::EnvGuard urls{"TARNWICK_ELY_ACCOUNT_URL", fake.server.url()};
    // The "/platform" part makes the exchange arrive at kTokenPath. The guard lives until the
    // command has returned, so both variables are set while the row runs.
    urls.set("PLATFORM_API_BASE_URL", fake.server.url("/platform"));
    return tarnwick::testing::run_command_row(commands::ely_group::commands, env, "handle_oauth_callback",
                                              {{"code", code}, {"state", state}});
  }
};

// Fills each Microsoft and Minecraft field that signed_in() clears, so a field the sign-in forgets
// to clear shows up in the comparison of whole records.
Profile microsoft_account() {
  Profile ms;
  ms.nickname = "x";
  ms.mc_uuid = "mc-1";
  ms.mc_username = "Steve";
  ms.mc_access_token = "MC-AT";
  ms.ms_access_token = "MS-AT";
  ms.ms_refresh_token = "MS-RT";
  ms.ms_id_token = "MS-ID";
  return ms;
}

TEST_F(CompletionTest, TheCallbackExchangesTheCodeSavesTheAccountAndSendsTheEventOnce) {
  fake.store(microsoft_account());
  store_pending_ely_oauth_state("S1");
  // The "+" and "/" in the code show that the command passes it on as given: no URL decoding on
  // the way in, no escaping in the JSON body.
  const auto answer = callback("C+0/DE", "S1");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");

  const auto token = fake.requests_to(kTokenPath);
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].method, "POST");
  // Keys in alphabetical order; no client id or secret: the platform service adds them.
  EXPECT_EQ(token[0].body,
            R"({"code":"C+0/DE","grant_type":"authorization_code","redirect_uri":"http://localhost:25568/callback"})");
  EXPECT_TRUE(token[0].header("Content-Type").starts_with("application/json"));
  const auto info = fake.requests_to(kInfoPath);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].method, "GET");
  // ELY-AT comes from kTokenOk, so this header proves that the second request uses the answer to
  // the first.
  EXPECT_EQ(info[0].header("Authorization"), "Bearer ELY-AT");
  EXPECT_TRUE(info[0].body.empty());
  for (const auto& r : fake.server.requests()) EXPECT_EQ(r.header("User-Agent"), "Tarnwick/1.0") << r.path;

  // The Microsoft account's nickname stays; nothing else of it does.
  const Profile saved = fake.stored();
  // The stored account had no client token, so the sign-in made one. Its value can't be foreseen:
  // only the length is checked, and the value is fed back into the expected record below.
  ASSERT_TRUE(saved.ely_client_token);
  EXPECT_EQ(saved.ely_client_token->size(), 32u);
  EXPECT_EQ(saved, signed_in(microsoft_account(), *saved.ely_client_token));
  const auto events = fake.taken_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ely-login-complete");
  EXPECT_EQ(events[0].payload, fake.signed_in_payload());

  // The state is spent: the same redirect again asks nothing of anyone.
  fake.server.clear_log();
  // The request log was cleared above and taken_events() emptied the event list, so the empty
  // checks below speak of this second call alone.
  const auto again = callback("C+0/DE", "S1");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text, "OAuth2 state не найден");
  EXPECT_TRUE(fake.server.requests().empty());
  EXPECT_TRUE(fake.taken_events().empty());
}

TEST_F(CompletionTest, AWrongStateSpendsThePendingOne) {
  store_pending_ely_oauth_state("S1");
  const std::string before = fake.files();
  // A mismatch uses up the pending state too: after "S2" is refused, even the right "S1" finds
  // nothing to compare with.
  EXPECT_EQ(callback("C", "S2").text, "Некорректный state");
  EXPECT_EQ(callback("C", "S1").text, "OAuth2 state не найден");
  EXPECT_TRUE(fake.server.requests().empty());
  EXPECT_EQ(fake.files(), before);
}

TEST_F(CompletionTest, TheRecordKeepsItsClientTokenAndTakesOnlyWhatThisSignInGave) {
  struct Case {
    const char* name;
    const char* token_answer;
    const char* info_answer;
    std::optional<std::string> refresh;
    std::string uuid;
  };
  // In the first case kInfoOk's dashed uuid of 36 characters is stored as its 32 hex digits, and
  // RT-OLD must go although nothing replaces it. In the second, ELY-RT from kTokenOk replaces
  // RT-OLD.
  const Case cases[] = {
      {"a token answer without a refresh token clears the stored one",
       R"({"access_token":"ELY-AT","token_type":"Bearer","expires_in":1})", kInfoOk, std::nullopt,
       "ffc8fdc95824509e8a57c99b940fb996"},
      {"a uuid without dashes is stored as it is", kTokenOk, R"({"id":1,"uuid":"abc123","username":"ErickSkrauch"})",
       "ELY-RT", "abc123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile before;
    before.nickname = "nick";
    // A client token already in the record must survive; one is made only when there is none, as
    // in the first test.
    before.ely_client_token = "CT-KEPT";
    before.ely_refresh_token = "RT-OLD";
    fake.store(before);
    fake.answer(kTokenPath, {.body = c.token_answer});
    fake.answer(kInfoPath, {.body = c.info_answer});
    // Each completion uses up the state, so every round stores it anew.
    store_pending_ely_oauth_state("S");
    ASSERT_TRUE(callback("C", "S").ok);
    const Profile saved = fake.stored();
    EXPECT_EQ(saved.nickname, "nick");
    EXPECT_EQ(saved.ely_client_token, "CT-KEPT");
    EXPECT_EQ(saved.ely_refresh_token, c.refresh);
    EXPECT_EQ(saved.ely_uuid, c.uuid);
    EXPECT_EQ(saved.ely_access_token, "ELY-AT");
  }
}

TEST_F(CompletionTest, EachFailureLeavesTheAccountsAloneSendsNoEventAndQuotesNoSecret) {
  struct Case {
    const char* path;
    fakes::FakeResponse response;
    std::string text;  // the whole error, or its beginning when it ends with "…"
  };
  // The cases break one step at a time. A body cut after 3 of its 10 bytes is reported as missing,
  // not quoted in part. Text quoted from an answer has the code ("C0DE", as passed below) and both
  // tokens from kTokenOk replaced by "***". The unreadable answers lack expires_in, carry a
  // negative one, or lack the username.
  const Case cases[] = {
      {kTokenPath, {.status = 500}, "Ely.by OAuth2 token: 500 Internal Server Error \u2014 "},
      {kTokenPath, {.status = 502, .body = "0123456789", .cut_after = 3}, "Ely.by OAuth2 token: 502 Bad Gateway \u2014 <no body>"},
      {kTokenPath, {.status = 400, .body = "invalid code C0DE"}, "Ely.by OAuth2 token: 400 Bad Request \u2014 invalid code ***"},
      {kTokenPath, {.body = R"({"access_token":"a","token_type":"Bearer"})"}, "Ошибка парсинга Ely.by OAuth2 token: …"},
      {kTokenPath, {.body = R"({"access_token":"a","token_type":"Bearer","expires_in":-5})"},
       "Ошибка парсинга Ely.by OAuth2 token: …"},
      {kInfoPath, {.status = 401, .body = "token ELY-AT (refresh ELY-RT) expired"},
       "Ely.by account info: 401 Unauthorized \u2014 token *** (refresh ***) expired"},
      {kInfoPath, {.body = R"({"id":7,"uuid":"u"})"}, "Ошибка парсинга Ely.by account info: …"},
  };
  // With an account already on disk, a half-finished sign-in that wrote anything would change the
  // text files() returns.
  fake.store(microsoft_account());
  const std::string before = fake.files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fake.answer(kTokenPath, {.body = kTokenOk});
    fake.answer(kInfoPath, {.body = kInfoOk});
    // This must come after the two defaults, because the last answer set for a path wins. A
    // kInfoPath case therefore still gets its tokens and fails only at the second request.
    fake.answer(c.path, c.response);
    store_pending_ely_oauth_state("S");
    const auto answer = callback("C0DE", "S");
    ASSERT_FALSE(answer.ok);
    if (c.text.ends_with("…")) {
      // The "…" takes three bytes in UTF-8, so cutting three bytes leaves the fixed beginning.
      // What follows is the JSON decoder's own wording, which is only required to be there.
      EXPECT_TRUE(answer.text.starts_with(c.text.substr(0, c.text.size() - 3))) << answer.text;
      EXPECT_GT(answer.text.size(), c.text.size() - 3) << "the decoder's reason follows";
    } else {
      EXPECT_EQ(answer.text, c.text);
    }
    EXPECT_EQ(fake.files(), before);
    EXPECT_TRUE(fake.taken_events().empty());
    // The state is spent even when the exchange fails, so a retry needs a new one.
    EXPECT_EQ(take_pending_ely_oauth_state(), std::nullopt);
  }
}

TEST_F(CompletionTest, ARecordThatCannotBeSavedFailsWithTheStoreText) {
  // A plain file where the data folder belongs makes the save impossible, while the default
  // answers let both requests succeed.
  tarnwick::testing::write_file(fake.folders.data, "not a folder");
  store_pending_ely_oauth_state("S");
  const auto answer = callback("C", "S");
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.text.empty());
  // The completion event may go out only after the record is saved, or the launcher would announce
  // an account it doesn't have.
  EXPECT_TRUE(fake.taken_events().empty());
}

}  // namespace
}  // namespace tarnwick::ely
