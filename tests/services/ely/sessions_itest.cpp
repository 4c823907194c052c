// Ely.by password sign-in, logout and session refresh against a loopback auth server, checked in
// its request log and in the stored account record.
#include "services/ely/sessions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/ely_commands.hpp"
#include "core/json.hpp"
#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "support/api_real.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::ely {
namespace {

using accounts::Profile;
using fakes::FakeRequest;
using fakes::FakeResponse;

// The uuid decides what a test shows: a record stored under "uuid-b" is signing in again, one
// under "uuid-a" is being replaced by another account. The client token "ct-srv" is one that the
// tests never send, so finding it in the record proves that the server's value was stored.
const char* const kAuthOk =
    R"({"accessToken":"at-new","clientToken":"ct-srv","selectedProfile":{"id":"uuid-b","name":"Bob"}})";

// Each test gets its own home folder and server. Members are initialised in the order they are
// declared, so home must stay above folders and server above at.
struct ElySessionTest : ::testing::Test {
  testing::TempDir home{"ely"};
  Folders folders = testing::folders_under(home.path());
  fakes::FakeServer server;
  // The first two endpoints share the bare server address and the third adds "/platform". The
  // request log therefore tells an auth call ("/auth/...") from a token renewal
  // ("/platform/integrations/ely/oauth/token") by path alone.
  Endpoints at{server.url(), server.url(), server.url("/platform")};

  // Loads the record afresh on each call, so a check sees what was saved and not what a call
  // returned. It needs a readable active record, because the result is dereferenced without a
  // test.
  Profile stored() const { return *accounts::load_active_profile(folders); }
  // ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a failed
  // save ends the helper but not the test that called it.
  void store(const Profile& p) const { ASSERT_TRUE(accounts::save_active_profile(folders, p)); }
  std::vector<FakeRequest> log_of(std::string_view path) const {
    std::vector<FakeRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Expects exactly one request on the path, so a test that sends several must clear the log in
  // between. It uses EXPECT because ASSERT cannot be used in a function that returns a value; an
  // empty log therefore yields a null JSON value after the failure is recorded.
  nlohmann::json body_of(std::string_view path) const {
    auto log = log_of(path);
    EXPECT_EQ(log.size(), 1u) << path;
    return log.empty() ? nlohmann::json() : nlohmann::json::parse(log.back().body);
  }
};

// Each Ely token ends in "-old", so a later check can tell a kept value from one taken from a
// server answer such as "at-new" or "rt-3". The nickname belongs to the record itself and must
// outlive sign-in and logout.
Profile ely_record(std::string uuid) {
  Profile p;
  p.nickname = "nick";
  p.ely_username = "Old";
  p.ely_uuid = std::move(uuid);
  p.ely_access_token = "at-old";
  p.ely_client_token = "ct-old";
  p.ely_refresh_token = "rt-old";
  return p;
}

TEST_F(ElySessionTest, PasswordSignInSendsTheCodeAfterAColonAndStoresTheIdentity) {
  server.route("/auth/authenticate", FakeResponse{.body = kAuthOk});
  Profile ms;
  ms.nickname = "nick";
  ms.mc_uuid = "mc-1";
  ms.mc_username = "Steve";
  ms.mc_access_token = "mc-at";
  ms.ms_access_token = "ms-at";
  ms.ms_refresh_token = "ms-rt";
  store(ms);

  // The spaces are deliberate: neither part is trimmed, so " pw " and " 123 " are joined by a
  // colon into " pw : 123 ".
  ASSERT_TRUE(ely_login_with_password(folders, at, "bob@x", " pw ", " 123 "));
  auto req = log_of("/auth/authenticate").at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // Keys in the protocol's order, compact; a fresh 32-character client token.
  const auto sent = nlohmann::json::parse(req.body);
  const std::string token = sent["clientToken"];
  // The raw text is compared because parsing would hide the key order and the spacing. The client
  // token is generated for each sign-in without a stored one, so it is read from the request and
  // spliced into the expected text.
  EXPECT_EQ(req.body, R"({"username":"bob@x","password":" pw : 123 ","clientToken":")" + token + R"(","requestUser":true})");
  EXPECT_EQ(token.size(), 32u);
  // The parameter is unsigned char because std::isalnum is undefined for negative values, which a
  // plain char may hold.
  EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isalnum(c); }));

  const Profile p = stored();
  EXPECT_EQ(p.nickname, "nick");
  EXPECT_EQ(p.ely_uuid, "uuid-b");
  EXPECT_EQ(p.ely_username, "Bob");
  EXPECT_EQ(p.ely_access_token, "at-new");
  EXPECT_EQ(p.ely_client_token, "ct-srv");
  // These are optionals, so the test is for presence: a field left as an empty string would fail
  // it too. An Ely sign-in must remove the whole Microsoft and Minecraft identity.
  EXPECT_FALSE(p.mc_uuid || p.mc_username || p.mc_access_token || p.ms_access_token || p.ms_refresh_token || p.ms_id_token);
}

TEST_F(ElySessionTest, PasswordAloneWhenNoCodeAndTheStoredClientTokenIsReused) {
  server.route("/auth/authenticate", FakeResponse{.body = kAuthOk});
  Profile p = ely_record("uuid-b");
  p.ely_client_token = "";  // present though empty: still sent as stored
  store(p);
  // A missing code and an empty one must act alike: the password goes out as "pw", with no
  // trailing colon.
  for (std::optional<std::string_view> code : {std::optional<std::string_view>{}, std::optional<std::string_view>{""}}) {
    server.clear_log();
    ASSERT_TRUE(ely_login_with_password(folders, at, "bob", "pw", code));
    const auto sent = body_of("/auth/authenticate");
    EXPECT_EQ(sent["password"], "pw");
    EXPECT_EQ(sent["clientToken"], "");
    // The sign-in has just replaced the client token with "ct-srv". Without putting the record
    // back, the second pass would send that token and not the empty one.
    store(p);
  }
  // The same account signing in again keeps the refresh token of its browser sign-in.
  ASSERT_TRUE(ely_login_with_password(folders, at, "bob", "pw", std::nullopt));
  EXPECT_EQ(stored().ely_refresh_token, "rt-old");
}

TEST_F(ElySessionTest, SignInOfAnotherAccountDropsTheOldAccountsRefreshToken) {
  server.route("/auth/authenticate", FakeResponse{.body = kAuthOk});
  store(ely_record("uuid-a"));
  ASSERT_TRUE(ely_login_with_password(folders, at, "bob", "pw", std::nullopt));
  const Profile p = stored();
  EXPECT_EQ(p.ely_uuid, "uuid-b");
  EXPECT_FALSE(p.ely_refresh_token);
  // The old account's own entry keeps its session.
  auto s = *accounts::load_accounts_store(folders);
  // Signing in as "uuid-b" adds an entry beside "uuid-a" and does not overwrite it. The loop below
  // looks entries up by uuid, so it does not depend on their order.
  ASSERT_EQ(s.accounts.size(), 2u);
  for (auto& e : s.accounts) {
    if (e.profile.ely_uuid == "uuid-a") {
      EXPECT_EQ(e.profile.ely_refresh_token, "rt-old");
    } else {
      EXPECT_FALSE(e.profile.ely_refresh_token);
    }
  }
}

// Ely.by's documented answers (shared/corpora/api-real/ely, the documentation's own placeholder
// values): a sign-in stores the selected profile, and the two-factor refusal asks for the code.
TEST_F(ElySessionTest, TheDocumentedAnswersSignInOrAskForTheCode) {
  TW_NEED_API_REAL();
  server.route("/auth/authenticate", FakeResponse{.body = testing::api_real("ely/auth-authenticate.json").value()});
  ASSERT_TRUE(ely_login_with_password(folders, at, "bob", "pw", std::nullopt));
  const Profile p = stored();
  EXPECT_EQ(p.ely_uuid, "UUID_пользователя_без_дефисов");
  EXPECT_EQ(p.ely_username, "Текущий_username_пользователя");
  EXPECT_EQ(p.ely_access_token, "Длинная_строка_содержащая_access_token");
  EXPECT_EQ(p.ely_client_token, "Переданный_в_запросе_client_token");
  server.route("/auth/authenticate", FakeResponse{.status = 401, .body = testing::api_real("ely/auth-error-two-factor.json").value()});
  auto refused = ely_login_with_password(folders, at, "bob", "pw", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "ELYBY_2FA_REQUIRED");
  // Compares the whole record with the one from the accepted sign-in, so a refusal may not touch a
  // single field.
  EXPECT_EQ(stored(), p);
}

TEST_F(ElySessionTest, SignInRefusalsAndUnreadableAnswersLeaveTheRecord) {
  struct Case {
    FakeResponse answer;
    std::string error;
  };
  // The two-factor code needs both the name ForbiddenOperationException and a message containing
  // "two factor" in lower case: "Two factor needed" fails on its capital, and OtherException on
  // its name. Answers without both error fields fall back to the status line and the raw body. A
  // body cut off after 3 bytes is reported as "<no body>", not as the part that arrived.
  const std::vector<Case> cases = {
      {{.status = 401, .body = R"({"error":"ForbiddenOperationException","errorMessage":"Account protected with two factor auth."})"},
       "ELYBY_2FA_REQUIRED"},
      {{.status = 401, .body = R"({"error":"ForbiddenOperationException","errorMessage":"Two factor needed"})"},
       "Ошибка Ely.by: ForbiddenOperationException — Two factor needed"},
      {{.status = 401, .body = R"({"error":"OtherException","errorMessage":"two factor"})"},
       "Ошибка Ely.by: OtherException — two factor"},
      {{.status = 403, .body = R"({"error":"X"})"}, R"(Ely.by authenticate error 403 Forbidden: {"error":"X"})"},
      {{.status = 502, .body = "<html>bad</html>"}, "Ely.by authenticate error 502 Bad Gateway: <html>bad</html>"},
      {{.status = 500, .body = "cut off here", .cut_after = 3}, "Ely.by authenticate error 500 Internal Server Error: <no body>"},
  };
  const Profile before = ely_record("uuid-a");
  store(before);
  for (const auto& c : cases) {
    server.route("/auth/authenticate", c.answer);
    auto r = ely_login_with_password(folders, at, "bob", "pw", std::nullopt);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(stored(), before);
  }
  server.route("/auth/authenticate", FakeResponse{.body = R"({"accessToken":"a","clientToken":"c"})"});
  auto r = ely_login_with_password(folders, at, "bob", "pw", std::nullopt);
  ASSERT_FALSE(r);
  // Only the start of the text is pinned, up to the missing field's name; whatever the parser adds
  // after it may vary.
  EXPECT_TRUE(r.error().starts_with("Ошибка парсинга Ely.by authenticate: missing field `selectedProfile`")) << r.error();
  EXPECT_EQ(stored(), before);
  // Without availableProfiles and user the answer is taken; a null user too.
  server.route("/auth/authenticate", FakeResponse{.body = R"({"accessToken":"a","clientToken":"c","user":null,"selectedProfile":{"id":"uuid-a","name":"A"}})"});
  EXPECT_TRUE(ely_login_with_password(folders, at, "bob", "pw", std::nullopt));
}

TEST_F(ElySessionTest, UnreadableActiveRecordSignsInOnAnEmptyOneButLogoutRefuses) {
  testing::write_file(folders.data / "profile.json", "{broken");
  // The backup is broken as well, so reading it instead cannot hide the damage.
  testing::write_file(folders.data / "profile.json.bak", "{broken");
  // An unreadable record counts as having no session to refresh, which is success. Logout fails on
  // the same record, and the empty log below covers both calls.
  EXPECT_TRUE(refresh_ely_session(folders, at));
  auto out = ely_logout(folders, at);
  EXPECT_FALSE(out);
  EXPECT_TRUE(server.requests().empty());

  server.route("/auth/authenticate", FakeResponse{.body = kAuthOk});
  ASSERT_TRUE(ely_login_with_password(folders, at, "bob", "pw", std::nullopt));
  // The empty nickname shows that sign-in started from a blank record and kept nothing of the
  // broken one.
  EXPECT_EQ(stored().nickname, "");
  EXPECT_EQ(stored().ely_uuid, "uuid-b");
}

TEST_F(ElySessionTest, LogoutClearsTheElyFieldsWhateverTheServerSays) {
  // A 2xx, a 500 and no server at all (no answer).
  for (auto answer : {std::optional<FakeResponse>{FakeResponse{.status = 204}},
                      std::optional<FakeResponse>{FakeResponse{.status = 500, .body = "down"}}, std::optional<FakeResponse>{}}) {
    server.clear_log();
    Profile p = ely_record("uuid-a");
    p.mc_username = "kept";
    store(p);
    // The endpoints are copied so that the unreachable address set below affects this pass only.
    Endpoints where = at;
    if (answer) server.route("/auth/invalidate", *answer);
    else where.auth = "http://127.0.0.1:1";
    // Logout must succeed in all three passes, since clearing the local fields does not depend on
    // the server's answer. The request body is checked only where a server was there to log it.
    ASSERT_TRUE(ely_logout(folders, where));
    if (answer) {
      EXPECT_EQ(log_of("/auth/invalidate").at(0).body, R"({"accessToken":"at-old","clientToken":"ct-old"})");
    }
    const Profile after = stored();
    EXPECT_FALSE(after.ely_username || after.ely_uuid || after.ely_access_token || after.ely_client_token ||
                 after.ely_refresh_token);
    EXPECT_EQ(after.nickname, "nick");
    EXPECT_EQ(after.mc_username, "kept");
  }
  // Only an access token: nothing to invalidate, the fields are still cleared.
  server.clear_log();
  Profile p = ely_record("uuid-a");
  // Invalidation needs both tokens, so without the client token no request is sent.
  p.ely_client_token.reset();
  store(p);
  ASSERT_TRUE(ely_logout(folders, at));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(stored().ely_access_token);
}

TEST_F(ElySessionTest, RefreshWithoutATokenSendsNothing) {
  Profile p = ely_record("uuid-a");
  // An empty access token counts as none, just like the absent one below. A stored empty client
  // token is different: sign-in still sends it.
  p.ely_access_token = "";
  store(p);
  EXPECT_TRUE(refresh_ely_session(folders, at));
  p.ely_access_token.reset();
  store(p);
  EXPECT_TRUE(refresh_ely_session(folders, at));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ElySessionTest, RefreshValidAndRefusedSessionsLeaveTheRecord) {
  const Profile before = ely_record("uuid-a");
  store(before);
  server.route("/auth/validate", FakeResponse{.status = 204});
  EXPECT_TRUE(refresh_ely_session(folders, at));
  EXPECT_EQ(body_of("/auth/validate").dump(), R"({"accessToken":"at-old"})");
  // A 403 or 500 says nothing certain about the token, so it is returned as an error and no
  // renewal is tried, although the record holds "rt-old". Only the 400 and 401 in the tests below
  // lead on to the refresh token.
  for (int status : {403, 500}) {
    server.route("/auth/validate", FakeResponse{.status = status, .body = "no"});
    auto r = refresh_ely_session(folders, at);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Ely.by validate error " + http::status_text(status) + ": no");
  }
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(log_of("/platform/integrations/ely/oauth/token").empty());
}

TEST_F(ElySessionTest, RefusedTokenIsRenewedWithTheRefreshGrant) {
  store(ely_record("uuid-a"));
  server.route("/auth/validate", FakeResponse{.status = 400});
  server.route("/platform/integrations/ely/oauth/token",
               FakeResponse{.body = R"({"access_token":"at-2","token_type":"bearer","expires_in":3600})"});
  ASSERT_TRUE(refresh_ely_session(folders, at));
  EXPECT_EQ(log_of("/platform/integrations/ely/oauth/token").at(0).body,
            R"({"grant_type":"refresh_token","redirect_uri":"http://localhost:25568/callback","refresh_token":"rt-old"})");
  EXPECT_EQ(stored().ely_access_token, "at-2");
  // The answer carried no refresh token, so the old one has to stay, or the next renewal would
  // have nothing to send.
  EXPECT_EQ(stored().ely_refresh_token, "rt-old");

  server.route("/auth/validate", FakeResponse{.status = 401});
  server.route("/platform/integrations/ely/oauth/token",
               FakeResponse{.body = R"({"access_token":"at-3","token_type":"bearer","expires_in":1,"refresh_token":"rt-3"})"});
  ASSERT_TRUE(refresh_ely_session(folders, at));
  // This answer did bring a refresh token, which replaces "rt-old".
  EXPECT_EQ(stored().ely_refresh_token, "rt-3");

  server.route("/platform/integrations/ely/oauth/token", FakeResponse{.status = 500});
  // A failed renewal returns the error but keeps "at-3", so a later attempt can still start from
  // the same record. The error text ends in a dash and a space because the body is empty.
  auto r = refresh_ely_session(folders, at);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ely.by OAuth2 token: 500 Internal Server Error — ");
  EXPECT_EQ(stored().ely_access_token, "at-3");
}

TEST_F(ElySessionTest, RefusedTokenWithoutRefreshTokenExpiresTheSession) {
  Profile p = ely_record("uuid-a");
  // An empty refresh token counts as none, so no renewal is tried.
  p.ely_refresh_token = "";
  store(p);
  server.route("/auth/validate", FakeResponse{.status = 401});
  auto r = refresh_ely_session(folders, at);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Сессия истекла, войдите заново.");
  const Profile after = stored();
  // Only the access token is dropped. The uuid and client token stay, so a new password sign-in
  // can recognise the account and reuse its client token.
  EXPECT_FALSE(after.ely_access_token);
  EXPECT_EQ(after.ely_uuid, "uuid-a");
  EXPECT_EQ(after.ely_client_token, "ct-old");
  EXPECT_TRUE(log_of("/platform/integrations/ely/oauth/token").empty());
}

TEST_F(ElySessionTest, CommandRowsReachTheConfiguredAuthServer) {
  // The command row is given no endpoints, so the variable is what leads it to the fake server. It
  // must be set before the command runs.
  testing::EnvGuard env_vars("TARNWICK_ELY_AUTH_URL", server.url());
  server.route("/auth/authenticate", FakeResponse{.status = 401, .body = R"({"error":"ForbiddenOperationException","errorMessage":"two factor"})"});
  commands::Env env;
  env.folders = folders;
  // A null totpToken has to arrive as "no code"; the last check sees the bare password "pw" in the
  // request.
  auto answer = testing::run_command_row(commands::ely_group::commands, env, "ely_login_with_password",
                                         {{"username", "bob"}, {"password", "pw"}, {"totpToken", nullptr}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "ELYBY_2FA_REQUIRED");
  EXPECT_EQ(body_of("/auth/authenticate")["password"], "pw");
}

}  // namespace
}  // namespace tarnwick::ely
