// The Microsoft session renewal against the fake services, asserted in the fake's request log; the
// logout; and renewals racing account switches.
#include "services/accounts/ms_session.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "services/accounts/ms_fake.hpp"
#include "support/api_real.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::accounts {
namespace {

using namespace testing_ms;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

struct RenewalTest : ::testing::Test {
  // `home` has to stay before `folders`, whose initializer uses its path, as members are built in
  // the order they are declared.
  tarnwick::testing::TempDir home{"ms-renewal"};
  Folders folders = tarnwick::testing::folders_under(home.path());
  MsFake fake;
  // The secret starts out unset, so a value in the developer's own environment cannot add a field
  // to the refresh form.
  tarnwick::testing::EnvGuard env{"MS_CLIENT_SECRET", std::nullopt};

  // The active account "la_me" holds `me`; "la_other" stays as it is.
  void seed(const Profile& me) {
    // The second account has a token of its own, so a renewal that writes to the wrong entry shows
    // up.
    Profile other;
    other.nickname = "other";
    other.mc_uuid = "ffff";
    other.ms_access_token = "OTHER-AT";
    // The active account is deliberately listed second: code that updated the first entry instead
    // of the active one would fail the checks.
    ASSERT_TRUE(save_accounts_store(folders, {"la_me", {{"la_other", other}, {"la_me", me}}}));
    // The active account is stored twice, here and in the store, and the tests expect a renewal to
    // keep both copies equal.
    ASSERT_TRUE(write_profile_file(folders, me));
  }
  // Both dereferences need a file that exists and parses, so call this only after `seed`.
  Profile saved() const { return *json::from_text<Profile>(*read_file(folders.data / "profile.json")); }
  Profile entry(std::string_view id) const {
    const auto store = json::from_text<LauncherAccountsStore>(*read_file(folders.data / "accounts.json"));
    for (const auto& e : store->accounts)
      if (e.id == id) return e.profile;
    // An unknown id gives a default profile, so a comparison with the expected one fails instead
    // of crashing.
    return {};
  }
  // Both files in one string, for a byte-for-byte comparison before and after a call; `-` stands
  // for a file that is missing.
  std::string files() const {
    return read_file(folders.data / "accounts.json").value_or("-") + "|" +
           read_file(folders.data / "profile.json").value_or("-");
  }
  // The paths the renewal asked for, in order.
  std::vector<std::string> log() const {
    std::vector<std::string> paths;
    for (const auto& r : fake.server.requests()) paths.push_back(r.path);
    return paths;
  }
  std::expected<std::optional<McGameSession>, std::string> renew() {
    // All endpoints point at the same fake server, so the steps are told apart by path alone.
    return ensure_ms_minecraft_session(folders, fake.endpoints());
  }
};

// Nothing and an empty string are different inputs for a token, and the tests use both. The
// nickname, the `ely_uuid` and the old id token are fixed, so a test can see whether a renewal
// keeps or replaces them.
Profile with_tokens(std::optional<std::string> access, std::optional<std::string> refresh) {
  Profile p;
  p.nickname = "me";
  p.ely_uuid = "e-1";
  p.ms_access_token = std::move(access);
  p.ms_refresh_token = std::move(refresh);
  p.ms_id_token = "OLD-ID";
  return p;
}

// The order is forced by the data, as each step after the first sends a token that an earlier
// answer brought.
const std::vector<std::string> kFullChain = {kTokenPath, kXblPath, kXstsPath, kLoginPath, kProfilePath};

TEST_F(RenewalTest, ACompleteRenewalSavesTheRefreshedTokensAndTheGameSession) {
  // A secret of blanks only counts as none, which is why the form below has no `client_secret`
  // field.
  env.assign("MS_CLIENT_SECRET", "  ");
  seed(with_tokens("OLD-AT", "OLD-RT"));
  auto session = renew();
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(*session);
  EXPECT_EQ((*session)->access_token, "MC-AT");
  EXPECT_EQ((*session)->uuid, "0a1b2c3d");
  EXPECT_EQ((*session)->name, "Steve");
  EXPECT_EQ(log(), kFullChain);

  // Starting from the seeded record makes the comparison cover the fields a renewal must leave
  // alone, such as the nickname and `ely_uuid`.
  Profile expected = with_tokens("MS-AT-1", "MS-RT-1");
  expected.ms_id_token = "MS-ID-1";
  expected.mc_uuid = "0a1b2c3d";
  expected.mc_username = "Steve";
  expected.mc_access_token = "MC-AT";
  EXPECT_EQ(saved(), expected);
  EXPECT_EQ(entry("la_me"), expected);
  EXPECT_EQ(entry("la_other").ms_access_token, "OTHER-AT");

  const auto requests = fake.server.requests();
  // The indexes follow the full chain: 0 is the token request, 1 Xbox Live, 2 XSTS, 3 the login
  // and 4 the profile.
  const Form form = parse_form(requests[0].body);
  EXPECT_EQ(keys_of(form), (std::vector<std::string>{"client_id", "refresh_token", "grant_type", "redirect_uri"}));
  EXPECT_EQ(field(form, "refresh_token"), "OLD-RT");
  EXPECT_EQ(field(form, "grant_type"), "refresh_token");
  EXPECT_EQ(field(form, "redirect_uri"), "http://localhost:1420");
  EXPECT_EQ(requests[0].header("User-Agent"), "Tarnwick/1.0");
  // Only the token request carries the launcher's own agent; the four after it go out with the
  // browser's.
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].header("User-Agent"), http::kBrowserUserAgent) << requests[i].path;
  // The ticket is `d=` and the access token just received, MS-AT-1, not the stored OLD-AT.
  EXPECT_EQ(requests[1].body,
            R"({"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT","Properties":{"AuthMethod":"RPS",)"
            R"("SiteName":"user.auth.xboxlive.com","RpsTicket":"d=MS-AT-1"}})");
  // The user hash comes from the Xbox Live answer and the token from XSTS. The fake gives XSTS
  // another hash, UHS-OTHER, so a mix-up of the two would show here.
  EXPECT_EQ(requests[3].body, R"({"identityToken":"XBL3.0 x=UHS1;XSTS-T"})");
  EXPECT_EQ(requests[4].header("Authorization"), "Bearer MC-AT");

  // With a secret, it is sent untrimmed as the last field.
  env.assign("MS_CLIENT_SECRET", " s ");
  // The log is emptied so that index 0 is the refresh that follows and not the one already
  // checked.
  fake.server.clear_log();
  ASSERT_TRUE(refresh_ms_token(folders, fake.endpoints()));
  EXPECT_EQ(field(parse_form(fake.server.requests()[0].body), "client_secret"), " s ");
}

// The chain's answers as Microsoft, Xbox Live and the game services document them
// (shared/corpora/api-real/microsoft; the user hash and tokens are the documentation's own
// placeholders): the player's name and id and every token reach the saved account.
TEST_F(RenewalTest, TheDocumentedAnswersOfEveryStepRenewTheSession) {
  TW_NEED_API_REAL();
  // Here the answers go out unchanged, without the test's own values set over them, so the
  // expected strings below are those of the documents.
  for (const auto& [path, file] : std::map<std::string, std::string>{{kTokenPath, "microsoft/oauth20-token.json"},
                                                                     {kXblPath, "microsoft/xbl-user-authenticate.json"},
                                                                     {kXstsPath, "microsoft/xsts-authorize.json"},
                                                                     {kLoginPath, "microsoft/login-with-xbox.json"},
                                                                     {kProfilePath, "microsoft/minecraft-profile.json"}})
    fake.answer(path, {.body = tarnwick::testing::api_real(file).value()});
  seed(with_tokens("OLD-AT", "OLD-RT"));
  auto session = renew();
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(*session);
  EXPECT_EQ((*session)->access_token, "minecraft access token");
  EXPECT_EQ((*session)->uuid, "986dec87b7ec47ff89ff033fdb95c4b5");
  EXPECT_EQ((*session)->name, "HowDoesAuthWork");
  const Profile got = saved();
  EXPECT_EQ(got.ms_access_token, "token here");
  EXPECT_EQ(got.ms_refresh_token, "M.R3_BAY.token here");
  EXPECT_EQ(got.mc_username, "HowDoesAuthWork");
  EXPECT_EQ(fake.server.requests()[3].body, R"({"identityToken":"XBL3.0 x=userhash;token"})");

  // XSTS's documented refusal (an account without Xbox profile) is the step's failure, not a session.
  fake.answer(kXstsPath, {.status = 401, .body = tarnwick::testing::api_real("microsoft/xsts-refused-2148916238.json").value()});
  // The first renewal replaced the stored tokens, so the old ones are put back and the refusal is
  // met from the same start.
  seed(with_tokens("OLD-AT", "OLD-RT"));
  auto refused = renew();
  // This holds for an error as well as for a success without a session; either way there is
  // nothing to play with.
  EXPECT_FALSE(refused && *refused);
}

TEST_F(RenewalTest, WhichTokenIsUsedAndWhichErrorIsReported) {
  const fakes::FakeResponse refused_refresh{.status = 400, .body = R"({"error":"invalid_grant"})"};
  const fakes::FakeResponse xbl_401{.status = 401, .body = "expired"};
  const std::string xbl_401_text = "Xbox Live user/authenticate вернул ошибку 401 Unauthorized: expired";
  // `queued` holds answers that are used up first, after which a path gives its usual success.
  // `requests` is the exact sequence expected, so a needless retry fails the case as well.
  struct Case {
    const char* name;
    Profile record;
    std::vector<std::pair<std::string, std::vector<fakes::FakeResponse>>> queued;
    std::vector<std::string> requests;
    std::optional<std::string> error;  // none: a session; "…" at the end: a prefix
  };
  // Only a 401 from Xbox Live leads to a second refresh, and only with a refresh token stored.
  // With one 401 queued, the calls are token, Xbox Live, token, Xbox Live, then XSTS, login and
  // profile. If the second try fails as well, the first Xbox Live error is reported, so the body
  // "again" never appears.
  const std::vector<Case> cases = {
      {"only an access token, Xbox Live refuses with 401: no refresh", with_tokens("OLD-AT", std::nullopt),
       {{kXblPath, {xbl_401}}}, {kXblPath}, xbl_401_text},
      {"refresh refused, the stored token is accepted", with_tokens("OLD-AT", "OLD-RT"),
       {{kTokenPath, {refused_refresh}}}, kFullChain, std::nullopt},
      {"refresh refused, stored token refused with 401: a second refresh, the first Xbox error",
       with_tokens("OLD-AT", "OLD-RT"), {{kTokenPath, {refused_refresh, refused_refresh}}, {kXblPath, {xbl_401}}},
       {kTokenPath, kXblPath, kTokenPath}, xbl_401_text},
      {"401, then the second refresh works", with_tokens("OLD-AT", "OLD-RT"), {{kXblPath, {xbl_401}}},
       {kTokenPath, kXblPath, kTokenPath, kXblPath, kXstsPath, kLoginPath, kProfilePath}, std::nullopt},
      {"401 twice: the first Xbox error", with_tokens("OLD-AT", "OLD-RT"),
       {{kXblPath, {xbl_401, {.status = 401, .body = "again"}}}}, {kTokenPath, kXblPath, kTokenPath, kXblPath},
       xbl_401_text},
      {"refresh refused and nothing to fall back on", with_tokens(std::nullopt, "OLD-RT"),
       {{kTokenPath, {refused_refresh}}}, {kTokenPath},
       R"(MS OAuth2 refresh error 400 Bad Request: {"error":"invalid_grant"})"},
      {"refresh answer unreadable", with_tokens("", "OLD-RT"), {{kTokenPath, {{.body = "{"}}}}, {kTokenPath},
       "Parse error MS OAuth2 refresh: …"},
      {"Xbox Live fails otherwise: at once, even with a refresh token", with_tokens("OLD-AT", "OLD-RT"),
       {{kXblPath, {{.status = 503, .body = "down"}}}}, {kTokenPath, kXblPath},
       "Xbox Live user/authenticate вернул ошибку 503 Service Unavailable: down"},
      {"no user hash from Xbox Live", with_tokens("OLD-AT", std::nullopt),
       {{kXblPath, {{.body = R"({"Token":"T","DisplayClaims":{"xui":[]}})"}}}}, {kXblPath},
       "Xbox Live ответ не содержит DisplayClaims.xui[0].uhs"},
      {"an XSTS answer without user hash is accepted", with_tokens("OLD-AT", std::nullopt),
       {{kXstsPath, {{.body = R"({"Token":"XSTS-T","DisplayClaims":{"xui":[]}})"}}}},
       {kXblPath, kXstsPath, kLoginPath, kProfilePath}, std::nullopt},
      {"XSTS refuses", with_tokens("OLD-AT", std::nullopt),
       {{kXstsPath, {{.status = 401, .body = R"({"XErr":2148916233})"}}}}, {kXblPath, kXstsPath},
       R"(XSTS authorize вернул ошибку 401 Unauthorized: {"XErr":2148916233})"},
      {"login answer without expires_in", with_tokens("OLD-AT", std::nullopt),
       {{kLoginPath, {{.body = R"({"access_token":"MC-AT"})"}}}}, {kXblPath, kXstsPath, kLoginPath},
       "Ошибка разбора ответа Minecraft login_with_xbox: missing field `expires_in`…"},
      {"no game profile", with_tokens("OLD-AT", std::nullopt),
       {{kProfilePath, {{.status = 404, .body = R"({"error":"NOT_FOUND"})"}}}},
       {kXblPath, kXstsPath, kLoginPath, kProfilePath}, R"(Minecraft profile вернул ошибку 404 Not Found: {"error":"NOT_FOUND"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.server.clear_log();
    // Answers that an earlier case left unspent would otherwise be served to this one.
    fake.queued.clear();
    for (const auto& [path, responses] : c.queued) fake.queue(path, responses);
    seed(c.record);
    // Taken after seeding, so a difference later can only come from the renewal.
    const std::string before = files();
    auto result = renew();
    EXPECT_EQ(log(), c.requests);
    if (c.error) {
      ASSERT_FALSE(result);
      if (c.error->ends_with("…")) {
        // The ellipsis is one character but three bytes in UTF-8, hence the 3 cut off before
        // comparing the prefix.
        EXPECT_TRUE(result.error().starts_with(c.error->substr(0, c.error->size() - 3))) << result.error();
      } else {
        EXPECT_EQ(result.error(), *c.error);
      }
      // Error texts quote the body of an answer, so each is searched for the stored and the
      // renewed tokens, which must not reach a message.
      for (const char* secret : {"OLD-AT", "OLD-RT", "MS-AT-1", "MS-RT-1"})
        EXPECT_EQ(result.error().find(secret), std::string::npos) << secret;
    } else {
      ASSERT_TRUE(result) << result.error();
      ASSERT_TRUE(*result);
      EXPECT_EQ(saved().mc_access_token, "MC-AT");
      EXPECT_EQ(entry("la_me").mc_access_token, "MC-AT");
    }
    // Without a token request no new tokens can have arrived, so a failure has to leave both files
    // as they were. Cases that did ask for a token are left out, since a refresh may have been
    // saved before a later step failed.
    if (c.error && std::find(c.requests.begin(), c.requests.end(), kTokenPath) == c.requests.end()) {
      EXPECT_EQ(files(), before);
    }
  }
}

TEST_F(RenewalTest, ARefreshWithoutANewRefreshTokenKeepsTheStoredOne) {
  // A missing field and an empty one have to act alike: neither may overwrite the stored refresh
  // token, without which the next renewal could not start. The same goes for the id token.
  for (const char* answer : {R"({"access_token":"NEW-AT"})", R"({"access_token":"NEW-AT","refresh_token":"","id_token":""})"}) {
    seed(with_tokens("OLD-AT", "OLD-RT"));
    fake.queue(kTokenPath, {{.body = answer}});
    auto token = refresh_ms_token(folders, fake.endpoints());
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "NEW-AT");
    EXPECT_EQ(saved().ms_access_token, "NEW-AT");
    EXPECT_EQ(saved().ms_refresh_token, "OLD-RT");
    EXPECT_EQ(saved().ms_id_token, "OLD-ID");
    // The two copies of the active account must still agree after a refresh on its own, without
    // the rest of the chain.
    EXPECT_EQ(entry("la_me"), saved());
  }
}

TEST_F(RenewalTest, NothingToRenewSendsNothing) {
  Profile offline;
  offline.nickname = "bob";
  offline.ely_uuid = "e";
  // An empty access token counts as none, so with no refresh token either there is nothing to
  // renew.
  offline.ms_access_token = "";
  seed(offline);
  const std::string before = files();
  auto none = renew();
  ASSERT_TRUE(none);
  // Having no Microsoft session is a success with an empty value, which callers can tell apart
  // from a failed renewal.
  EXPECT_FALSE(*none);
  EXPECT_EQ(files(), before);

  write_file(folders.data / "profile.json", "{broken");
  ASSERT_TRUE(renew().has_value());
  EXPECT_FALSE(*renew());
  // The direct refresh reports an error in the state where the renewal above reports nothing to
  // do.
  EXPECT_EQ(refresh_ms_token(folders, fake.endpoints()).error(), std::string(no_ms_refresh_token_error));
  EXPECT_TRUE(fake.server.requests().empty());

  // A token endpoint that cannot be reached.
  seed(with_tokens(std::nullopt, "OLD-RT"));
  MsEndpoints closed = fake.endpoints();
  // Only the token endpoint is moved, to a loopback port where normally nothing listens. No access
  // token is stored, so there is nothing to fall back on and the connection error has to be
  // reported.
  closed.ms_login = "http://127.0.0.1:1";
  auto unreachable = ensure_ms_minecraft_session(folders, closed);
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Ошибка обновления Microsoft токена: ")) << unreachable.error();
}

TEST_F(RenewalTest, LogoutClearsTheMicrosoftSessionOnly) {
  Profile me = with_tokens("OLD-AT", "OLD-RT");
  me.mc_uuid = "0a1b";
  me.mc_username = "Steve";
  me.mc_access_token = "MC";
  me.ely_username = "ely-me";
  seed(me);
  ASSERT_TRUE(ms_logout(folders));
  // Built from an empty profile rather than from `me`, so any Microsoft or game field that logout
  // leaves behind fails the comparison.
  Profile expected;
  expected.nickname = "me";
  expected.ely_uuid = "e-1";
  expected.ely_username = "ely-me";
  EXPECT_EQ(saved(), expected);
  EXPECT_EQ(entry("la_me"), expected);
  // Logging out again is no error and changes nothing.
  ASSERT_TRUE(ms_logout(folders));
  EXPECT_EQ(saved(), expected);

  // A Microsoft record with no nickname of its own keeps the game name: the account keeps a name.
  Profile nameless = with_tokens("OLD-AT", "OLD-RT");
  nameless.nickname = "";
  nameless.mc_uuid = "0a1b";
  // The blanks around the name are there to be trimmed: " Steve " becomes the nickname "Steve",
  // and the game name itself is cleared.
  nameless.mc_username = " Steve ";
  seed(nameless);
  ASSERT_TRUE(ms_logout(folders));
  EXPECT_EQ(saved().nickname, "Steve");
  EXPECT_FALSE(saved().mc_username);
  EXPECT_EQ(entry("la_me"), saved());

  // `{}` is valid JSON but no readable profile, so logout has to report the parse error instead of
  // writing an empty record.
  write_file(folders.data / "profile.json", "{}");
  std::filesystem::remove(folders.data / "profile.json.bak");  // else the copy stands in
  EXPECT_TRUE(ms_logout(folders).error().starts_with("Ошибка разбора профиля: "));
}

// Two Microsoft accounts whose every token names its account; renewals and switches from several
// threads at once; afterwards every entry holds only tokens of its own account.
TEST(RenewalRace, RenewalsAndSwitchesNeverFileOneAccountsTokensUnderAnother) {
  tarnwick::testing::TempDir home{"ms-race"};
  const Folders folders = tarnwick::testing::folders_under(home.path());
  fakes::FakeServer server;
  std::atomic<int> counter{0};
  // Returns the one character after the marker, so "RT-A-3" with "RT-" gives "A"; account names
  // here must be a single letter. A missing marker gives "?", which matches no account and so
  // fails the checks at the end.
  auto owner_of = [](std::string_view text, std::string_view before) {
    const auto at = text.find(before);
    return at == std::string_view::npos ? std::string("?") : std::string(text.substr(at + before.size(), 1));
  };
  // The new tokens name the account whose refresh token was sent, and the running number makes
  // each pair distinct.
  server.route(kTokenPath, [&](const fakes::FakeRequest& r) {
    const std::string who = owner_of(*field(parse_form(r.body), "refresh_token"), "RT-");
    const std::string n = std::to_string(++counter);
    // The delay varies between 0 and 2 milliseconds, so that renewals and switches overlap in
    // changing ways.
    return fakes::FakeResponse{.body = R"({"access_token":"AT-)" + who + "-" + n + R"(","refresh_token":"RT-)" + who +
                                       "-" + n + R"("})", .delay = std::chrono::milliseconds(counter % 3)};
  });
  // The owner travels on as the user hash, which the login request later carries after `x=`.
  server.route(kXblPath, [&](const fakes::FakeRequest& r) {
    const std::string who = owner_of(r.body, "d=AT-");
    return fakes::FakeResponse{.body = R"({"Token":"XBL-)" + who + R"(","DisplayClaims":{"xui":[{"uhs":")" + who + R"("}]}})"};
  });
  // The list of hashes is empty, so the login step can only use the hash from Xbox Live.
  server.route(kXstsPath, [&](const fakes::FakeRequest& r) {
    return fakes::FakeResponse{.body = R"({"Token":"XSTS-)" + owner_of(r.body, "XBL-") + R"(","DisplayClaims":{"xui":[]}})"};
  });
  server.route(kLoginPath, [&](const fakes::FakeRequest& r) {
    return fakes::FakeResponse{.body = R"({"access_token":"MC-)" + owner_of(r.body, "x=") + R"(","expires_in":1})"};
  });
  server.route(kProfilePath, [&](const fakes::FakeRequest& r) {
    const std::string who = owner_of(r.header("Authorization"), "MC-");
    return fakes::FakeResponse{.body = R"({"id":"uuid-)" + who + R"(","name":"name-)" + who + R"("})"};
  });
  const MsEndpoints endpoints{server.url(), server.url(), server.url(), server.url()};

  auto account = [](std::string who) {
    Profile p;
    p.nickname = who;
    // The seeded tokens end in 0 while the counter's first value is 1, so a renewed token never
    // equals a seeded one.
    p.ms_access_token = "AT-" + who + "-0";
    p.ms_refresh_token = "RT-" + who + "-0";
    p.mc_uuid = "uuid-" + who;
    return p;
  };
  ASSERT_TRUE(save_accounts_store(folders, {"la_A", {{"la_A", account("A")}, {"la_B", account("B")}}}));
  ASSERT_TRUE(write_profile_file(folders, account("A")));

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Four threads make six renewals each, 24 in all, and each must succeed even when the active
      // account changes midway.
      for (int i = 0; i < 6; ++i)
        if (!ensure_ms_minecraft_session(folders, endpoints)) ++failures;
    });
  }
  for (int t = 0; t < 2; ++t) {
    // `t` is copied because the loop changes it while the threads run. It also shifts the
    // alternation: at `i` = 0 one thread picks la_B and the other la_A.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) (void)switch_launcher_account(folders, (i + t) % 2 ? "la_A" : "la_B");
    });
  }
  // All threads must be done before the files are read, and before the locals they hold by
  // reference go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);

  const auto store = *load_accounts_store(folders);
  ASSERT_EQ(store.accounts.size(), 2u);
  for (const auto& e : store.accounts) {
    // Cuts off the "la_" prefix, so "la_A" gives "A", the letter the tokens carry.
    const std::string who = e.id.substr(3);
    SCOPED_TRACE(who);
    EXPECT_EQ(e.profile.nickname, who);
    EXPECT_EQ(owner_of(*e.profile.ms_access_token, "AT-"), who);
    EXPECT_EQ(owner_of(*e.profile.ms_refresh_token, "RT-"), who);
    EXPECT_EQ(e.profile.mc_uuid, "uuid-" + who);
    // An account that no renewal completed for has no game token yet, so this one is checked only
    // if present. The Microsoft tokens were seeded and have to be there.
    if (e.profile.mc_access_token) {
      EXPECT_EQ(*e.profile.mc_access_token, "MC-" + who);
    }
    // The profile file must end up as the copy of whichever account the last switch made active.
    if (store.active_id == e.id) {
      EXPECT_EQ(*read_profile_file(folders), e.profile);
    }
  }
}

}  // namespace
}  // namespace tarnwick::accounts
