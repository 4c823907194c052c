// The Microsoft sign-in end to end on the real listener port: the browser's redirect, the token
// exchange with PKCE, the Xbox Live chain against the fake, the stored account, the page and the
// events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "commands/account_commands.hpp"
#include "core/json.hpp"
#include "services/accounts/ms_oauth.hpp"
#include "services/accounts/store.hpp"
#include "services/accounts/ms_fake.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_client.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::accounts {
namespace {

using namespace testing_ms;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

// Drives the real sign-in on port 1420 as a browser would and checks what comes out of it: the
// page, the stored files, the event, the stderr log and the requests the fake received. A test
// usually calls start, which begins a sign-in and hands its PKCE challenge to the fake, then
// callback with the returned state. The callback's response comes only after the token exchange,
// so files and events can be read straight after it. Events arrive through a sink that locks a
// mutex, and reading them empties the list, so each check sees only what is new since the last
// one.
std::optional<std::string> http_exchange(std::string_view request, bool ipv6 = false) {
  return tarnwick::testing::http_exchange(request, 1420, ipv6);
}

// One call of the sign-in's event sink, with both strings copied so they outlive the views it was
// given.
struct Event {
  std::string name;
  std::string payload;
};

struct SignInTest : ::testing::Test {
  tarnwick::testing::TempDir home{"ms-signin"};
  // Built from home's path, so home has to stay declared before it: members are initialised in
  // declaration order.
  Folders folders = tarnwick::testing::folders_under(home.path());
  MsFake fake;
  std::mutex events_mutex;
  std::vector<Event> events;
  // Starts each test with no client secret, so a value set on the developer's machine can't add a
  // client_secret field to the token request.
  tarnwick::testing::EnvGuard env{"MS_CLIENT_SECRET", std::nullopt};

  // Some tests end with a listener still waiting. The sink made by context() captures this
  // fixture, so the listener has to stop before the fixture's members are destroyed.
  void TearDown() override { stop_ms_oauth_listener(); }

  // The sink locks because the listener works beside the test: start returns while the sign-in is
  // still waiting for its callback.
  MsSignInContext context() {
    return {folders, fake.endpoints(), [this](std::string_view e, std::string_view p) {
              std::lock_guard lock(events_mutex);
              events.push_back({std::string(e), std::string(p)});
            }};
  }
  // Moves the events out and leaves the list empty. The tests that assert one event per round
  // depend on this, and a forgotten call would carry events into the next round.
  std::vector<Event> taken_events() {
    std::lock_guard lock(events_mutex);
    return std::exchange(events, {});
  }
  // Starts a sign-in and answers its state; the fake expects its PKCE challenge.
  std::string start(std::optional<std::string_view> language = "en", MsListenerConfig config = {}) {
    // The address comes back even when the port can't be bound. That failure is reported through
    // an event and the log, so the two lookups below still find their parameters.
    const std::string url = start_ms_oauth(context(), language, config);
    const std::string query = url.substr(url.find('?') + 1);
    std::lock_guard lock(fake.mutex);
    // Each start overwrites the challenge, so after two starts the fake accepts only the verifier
    // of the newer one.
    fake.expected_challenge = *oauth_query_param(query, "code_challenge");
    return *oauth_query_param(query, "state");
  }
  // Blocks until the listener answers. A refused connection becomes a readable text, so a
  // comparison with a page fails with a clear message instead of reading an empty optional.
  std::string callback(std::string_view code, std::string_view state, bool ipv6 = false) {
    return http_exchange("GET /?code=" + std::string(code) + "&state=" + std::string(state) +
                             " HTTP/1.1\r\nHost: localhost:1420\r\n\r\n",
                         ipv6)
        .value_or("<no connection>");
  }
  // Both files as one string, with "-" for a missing one. Comparing it before and after shows that
  // a failed sign-in changed neither file by a single byte.
  std::string files() const {
    return read_file(folders.data / "accounts.json").value_or("-") + "|" +
           read_file(folders.data / "profile.json").value_or("-");
  }
  // Needs accounts.json to exist and to parse, since both results are dereferenced unchecked. Call
  // it after seed_accounts or a completed sign-in.
  LauncherAccountsStore store() const {
    return *json::from_text<LauncherAccountsStore>(*read_file(folders.data / "accounts.json"));
  }
  // Two accounts with la_other active, and profile.json holding the same record as the active
  // account. The active one's nickname "x" is what a newly signed-in account is expected to take
  // over, while bob shows that inactive entries stay as they were.
  void seed_accounts() {
    Profile other;
    other.nickname = "x";
    other.mc_uuid = "bbbb";
    other.mc_username = "Other";
    other.ms_access_token = "OTHER-AT";
    other.ms_refresh_token = "OTHER-RT";
    Profile bob;
    bob.nickname = "bob";
    ASSERT_TRUE(save_accounts_store(folders, {"la_other", {{"la_bob", bob}, {"la_other", other}}}));
    ASSERT_TRUE(write_profile_file(folders, other));
  }
};

// Builds the whole expected response, so the tests compare status line, headers and body together.
std::string page_response(std::string_view status, const std::string& page) {
  return http_html_response(status, page);
}

TEST_F(SignInTest, TheWholeChainStoresANewAccountAndAnswersThePageAfterTheExchange) {
  seed_accounts();
  struct SecretCase {
    std::optional<std::string> secret;
    std::optional<std::string> sent;
  };
  // A secret of blanks alone counts as none and the field is left out, but " s3 " is sent with its
  // spaces: the value is tested for blankness, not trimmed.
  const SecretCase secrets[] = {{std::nullopt, std::nullopt}, {"   ", std::nullopt}, {" s3 ", " s3 "}};
  for (const SecretCase& s : secrets) {
    env.assign("MS_CLIENT_SECRET", s.secret);
    // The fake logs every request, so without this the second round would find two token requests
    // where one is asserted.
    fake.server.clear_log();
    // Upper case and a trailing space still select the English page, number 1, as the plain "en"
    // of other tests does.
    const std::string state = start("EN ");
    EXPECT_EQ(callback("C0DE", state), page_response("HTTP/1.1 200 OK", ms_oauth_success_page(1)));

    Profile expected;
    expected.nickname = "x";  // the active account's nickname, nothing else of its record
    expected.ms_access_token = "MS-AT-1";
    expected.ms_refresh_token = "MS-RT-1";
    expected.ms_id_token = "MS-ID-1";
    expected.mc_uuid = "0a1b2c3d";
    expected.mc_username = "Steve";
    expected.mc_access_token = "MC-AT";
    const auto after = store();
    const auto sent = taken_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "ms-login-complete");
    // The page learns which account signed in, never its tokens.
    EXPECT_EQ(sent[0].payload,
              json::to_compact(LauncherAccountListItem{after.accounts[2].id, "Steve", "microsoft", true}));

    ASSERT_EQ(after.accounts.size(), 3u);  // the second and third sign-in update the same entry
    EXPECT_EQ(after.accounts[0].profile.nickname, "bob");
    EXPECT_EQ(after.accounts[1].profile.ms_access_token, "OTHER-AT");
    EXPECT_EQ(after.accounts[2].profile, expected);
    EXPECT_EQ(after.active_id, after.accounts[2].id);
    EXPECT_EQ(*json::from_text<Profile>(*read_file(folders.data / "profile.json")), expected);

    const auto token = fake.requests_to(kTokenPath);
    ASSERT_EQ(token.size(), 1u);
    const Form form = parse_form(token[0].body);
    // The order counts, since the keys are compared as a list: client_secret comes last, and only
    // when one is sent.
    std::vector<std::string> keys = {"client_id", "redirect_uri", "grant_type", "code", "code_verifier"};
    if (s.sent) keys.push_back("client_secret");
    EXPECT_EQ(keys_of(form), keys);
    EXPECT_EQ(field(form, "client_id"), std::string(ms_oauth_client_id()));
    EXPECT_EQ(field(form, "redirect_uri"), "http://localhost:1420");
    EXPECT_EQ(field(form, "grant_type"), "authorization_code");
    EXPECT_EQ(field(form, "code"), "C0DE");
    // Compares optionals, so in the rounds without a secret this checks that the field is absent,
    // not that it is empty.
    EXPECT_EQ(field(form, "client_secret"), s.sent);
    // PKCE allows verifiers of 43 to 128 characters.
    EXPECT_EQ(field(form, "code_verifier")->size(), 64u);
    EXPECT_TRUE(token[0].body.starts_with("client_id=" + std::string(ms_oauth_client_id()) +
                                          "&redirect_uri=http%3A%2F%2Flocalhost%3A1420&grant_type=authorization_code"));
    EXPECT_EQ(token[0].header("Content-Type"), "application/x-www-form-urlencoded");

    const auto xbl = fake.requests_to(kXblPath);
    const auto xsts = fake.requests_to(kXstsPath);
    const auto login = fake.requests_to(kLoginPath);
    const auto profile = fake.requests_to(kProfilePath);
    ASSERT_EQ(xbl.size() + xsts.size() + login.size() + profile.size(), 4u);
    // Each step carries the result of the one before: MS-AT-1 from the token answer goes in here
    // behind "d=", XBL-T goes to XSTS, XSTS-T to the login, and MC-AT to the profile request. The
    // bodies are compared as text, so the order of the JSON keys is fixed too.
    EXPECT_EQ(xbl[0].body,
              R"({"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT","Properties":{"AuthMethod":"RPS",)"
              R"("SiteName":"user.auth.xboxlive.com","RpsTicket":"d=MS-AT-1"}})");
    EXPECT_EQ(xsts[0].body,
              R"({"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT",)"
              R"("Properties":{"SandboxId":"RETAIL","UserTokens":["XBL-T"]}})");
    EXPECT_EQ(login[0].body, R"({"identityToken":"XBL3.0 x=UHS1;XSTS-T"})");  // the user hash of XBL, not XSTS
    EXPECT_EQ(profile[0].method, "GET");
    EXPECT_EQ(profile[0].header("Authorization"), "Bearer MC-AT");
    for (const auto& r : fake.server.requests()) EXPECT_EQ(r.header("User-Agent"), "Tarnwick/1.0") << r.path;
    // The profile request is left out because it is a GET.
    for (const auto* r : {&xbl[0], &xsts[0], &login[0]}) EXPECT_EQ(r->header("Content-Type"), "application/json");
  }
}

TEST_F(SignInTest, EachFailingStepStoresNothingAnswersTheErrorPageAndSendsTheFailureEvent) {
  struct Case {
    // The step of the chain whose answer is replaced. The steps before it succeed with the fake's
    // defaults.
    const char* path;
    fakes::FakeResponse response;
    std::string text;  // the failure text, or its beginning when it ends with "…"
  };
  // In chain order, with error statuses and with 200 answers that lack something needed. The
  // server's body is quoted in the failure text, but tokens in it are masked: "bad ticket
  // d=MS-AT-1" is reported as "bad ticket d=***".
  const Case cases[] = {
      {kTokenPath, {.status = 400, .body = R"({"error":"invalid_grant"})"},
       R"(MS OAuth2 token error 400 Bad Request: {"error":"invalid_grant"})"},
      {kTokenPath, {.body = R"({"token_type":"bearer"})"}, "Parse error MS OAuth2 token: missing field `access_token`…"},
      {kTokenPath, {.body = R"({"access_token":"a","token_type":null})"}, "Parse error MS OAuth2 token: invalid type: null…"},
      {kXblPath, {.status = 500, .body = "boom"}, "XBL authenticate error 500 Internal Server Error: boom"},
      {kXblPath, {.status = 400, .body = "bad ticket d=MS-AT-1"}, "XBL authenticate error 400 Bad Request: bad ticket d=***"},
      {kXblPath, {.body = R"({"Token":"XBL-T","DisplayClaims":{"xui":[]}})"}, "No UHS in XBL response"},
      {kXstsPath, {.status = 401, .body = R"({"XErr":2148916233,"Message":""})"},
       R"(XSTS authorize error 401 Unauthorized: {"XErr":2148916233,"Message":""})"},
      {kXstsPath, {.status = 401, .body = R"({"XErr":2148916238})"}, R"(XSTS authorize error 401 Unauthorized: {"XErr":2148916238})"},
      {kLoginPath, {.body = R"({"access_token":"MC-AT","expires_in":-5})"}, "Parse error MC login_with_xbox: …"},
      {kLoginPath, {.body = R"({"access_token":"MC-AT"})"}, "Parse error MC login_with_xbox: missing field `expires_in`…"},
      {kProfilePath, {.status = 404, .body = R"({"error":"NOT_FOUND","errorMessage":"not owned"})"},
       R"(MC profile error 404 Not Found: {"error":"NOT_FOUND","errorMessage":"not owned"})"},
      {kProfilePath, {.body = R"({"id":"0a1b2c3d"})"}, "Parse error MC profile: missing field `name`…"},
  };
  seed_accounts();
  const std::string before = files();
  // A copy of the untouched answers. Restoring it each round keeps one case's broken step from
  // failing the next case earlier in the chain.
  const auto defaults = fake.answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fake.answers = defaults;
    fake.answer(c.path, c.response);
    // German selects page 2, which also shows that the error page follows the language given at
    // the start.
    const std::string state = start("de");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(callback("C0DE", state), page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(2)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(files(), before);

    const auto sent = taken_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "ms-login-failed");
    // The payload is a JSON string, so it is parsed to undo the quoting before the text is
    // compared.
    const std::string text = nlohmann::json::parse(sent[0].payload).get<std::string>();
    if (c.text.ends_with("…")) {
      // The "…" takes three bytes in UTF-8, hence the 3. "Parse error MC login_with_xbox: …" thus
      // checks only the part up to and including the space, leaving the parser's own wording open.
      EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
    // The log must carry the same text as the event, so the search for secrets below covers both.
    EXPECT_EQ(log, "[MsAuth] Callback processing error: " + text + "\n");
    for (const char* secret : {"C0DE", "MS-AT-1", "MS-RT-1", "MS-ID-1", "XBL-T", "XSTS-T", "MC-AT"})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SignInTest, AStrayOrForgedRequestIsIgnoredAndTheRightCallbackThenCompletes) {
  seed_accounts();
  const std::string before = files();
  const std::string state = start("en");
  const std::string refused = page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(1));
  ::testing::internal::CaptureStderr();
  // Any page in the player's browser can reach the listener: none of these ends the sign-in.
  EXPECT_EQ(callback("C0DE", "not-" + state), refused);
  EXPECT_EQ(http_exchange("GET /?error=access_denied&state=forged HTTP/1.1\r\n\r\n"), refused);
  EXPECT_EQ(http_exchange("GET /?error=access_denied HTTP/1.1\r\n\r\n"), refused);
  EXPECT_EQ(http_exchange("GET /favicon.ico HTTP/1.1\r\n\r\n"), refused);
  // The code and state are right here, and the method alone gets it refused.
  EXPECT_EQ(http_exchange("POST /?code=C0DE&state=" + state + " HTTP/1.1\r\n\r\n"), refused);
  // Five requests were refused but only three lines are logged, so some refusals are silent.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[MsAuth] OAuth state mismatch — possible CSRF attempt\n[MsAuth] Invalid or expired OAuth state\n"
            "[MsAuth] OAuth state mismatch — possible CSRF attempt\n");
  // A refused request must not reach the token exchange, nor use up the state: the real callback
  // below still succeeds with the same one.
  EXPECT_EQ(fake.server.requests().size(), 0u);
  EXPECT_TRUE(taken_events().empty());
  EXPECT_EQ(files(), before);

  EXPECT_EQ(callback("C0DE", state), page_response("HTTP/1.1 200 OK", ms_oauth_success_page(1)));
  const auto sent = taken_events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "ms-login-complete");
  // Served: the listener is gone.
  EXPECT_FALSE(http_exchange("GET /favicon.ico HTTP/1.1\r\n\r\n"));
}

TEST_F(SignInTest, AVerifierOtherThanTheChallengesIsRefusedAndReported) {
  seed_accounts();
  const std::string before = files();
  const std::string state = start("en");
  {
    // Replaces the challenge that start just stored, so the fake rejects a verifier that is really
    // the right one. The inner block releases the lock before the callback makes the fake answer.
    std::lock_guard lock(fake.mutex);
    fake.expected_challenge = "something else";
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(callback("C0DE", state), page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(1)));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(files(), before);
  const auto sent = taken_events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "ms-login-failed");
}

// Each failure before the completion reaches the page at once, long before the sign-in's own wait
// would end: the declined consent, another program on the port, and (with a short limit) the time-out.
TEST_F(SignInTest, EachFailureBeforeTheCompletionIsSentAsItHappens) {
  // Gives back the text of the single failure event, or a placeholder with the count, such as "<0
  // events>". It returns a value, and gtest's ASSERT macros can't be used in such a function.
  const auto failure = [this]() -> std::string {
    const auto sent = taken_events();
    if (sent.size() != 1u || sent[0].name != "ms-login-failed") return "<" + std::to_string(sent.size()) + " events>";
    return nlohmann::json::parse(sent[0].payload).get<std::string>();
  };
  const auto started = std::chrono::steady_clock::now();

  const std::string state = start("de");
  ::testing::internal::CaptureStderr();
  // The state is the right one, so unlike the forged refusals this one ends the sign-in. The plus
  // signs of the description are decoded to spaces in the event text.
  EXPECT_EQ(http_exchange("GET /?error=access_denied&error_description=The+user+has+denied+access.&state=" + state +
                          " HTTP/1.1\r\n\r\n"),
            page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(2)));
  // A declined consent is the player's choice and goes to the page only, not to the log.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(failure(), "Microsoft: access_denied \u2014 The user has denied access.");
  EXPECT_FALSE(http_exchange("GET /favicon.ico HTTP/1.1\r\n\r\n"));  // the sign-in ended with it

  // Has to stay bound until start returns, because the sign-in tries the port during that call.
  auto holder = loopback::bind_loopback(1420, loopback::Family::ipv4);
  ASSERT_TRUE(holder) << holder.error();
  ::testing::internal::CaptureStderr();
  start("en");
  ::close(*holder);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MsAuth] Server error: Address already in use\n");
  EXPECT_EQ(failure(), "Порт 1420 занят: Address already in use");

  ::testing::internal::CaptureStderr();
  start("en", {.lifetime = std::chrono::milliseconds(200)});
  // The time-out has no request to wait on, so the test waits for the listener's end before it
  // reads the log and the event.
  wait_for_ms_listener_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MsAuth] Server error: OAuth callback timeout\n");
  EXPECT_EQ(failure(), "Время ожидания истекло.");
  // Bounds all three failures together, so none of them can have sat out the normal wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, ms_sign_in_wait / 10);
}

// Another account on the machine holds 1420 on one of the addresses "localhost" names: the sign-in
// fails at its start, and its redirect can never reach that account's listener.
TEST_F(SignInTest, APortTakenOnEitherLoopbackFailsTheSignInAndLeavesTheOtherFree) {
  const bool has_ipv6 = tarnwick::testing::ipv6_loopback();
  for (const loopback::Family taken : {loopback::Family::ipv4, loopback::Family::ipv6}) {
    SCOPED_TRACE(taken == loopback::Family::ipv4 ? "127.0.0.1" : "[::1]");
    // Without an IPv6 loopback there is no address to occupy, so that round is skipped.
    if (taken == loopback::Family::ipv6 && !has_ipv6) continue;
    auto holder = loopback::bind_loopback(1420, taken);
    ASSERT_TRUE(holder) << holder.error();
    ::testing::internal::CaptureStderr();
    start("en");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MsAuth] Server error: Address already in use\n");
    const auto sent = taken_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "ms-login-failed");
    EXPECT_EQ(nlohmann::json::parse(sent[0].payload), "Порт 1420 занят: Address already in use");
    // Nothing of the sign-in listens on the other address, and nothing came to the holder.
    const auto other = taken == loopback::Family::ipv4 ? loopback::Family::ipv6 : loopback::Family::ipv4;
    // Binding works only if the sign-in let go of this address as well. Where IPv6 is missing, a
    // failed bind of that family is accepted. The error is read only when the expectation fails,
    // as gtest doesn't evaluate the streamed message otherwise.
    auto probe = loopback::bind_loopback(1420, other);
    EXPECT_TRUE(probe || (other == loopback::Family::ipv6 && !has_ipv6)) << probe.error();
    // Frees the address for the next round, whose holder binds the same one.
    if (probe) ::close(*probe);
    // Makes the accept below return at once with -1 when no connection is queued. On a blocking
    // socket it would hang in exactly the case that should pass.
    ASSERT_TRUE(loopback::set_nonblocking(*holder));
    EXPECT_LT(::accept(*holder, nullptr, nullptr), 0);
    ::close(*holder);
    EXPECT_TRUE(fake.server.requests().empty());
  }
}

TEST_F(SignInTest, AnAbandonedSignInEndsAtItsTimeLimitAndFreesThePort) {
  ::testing::internal::CaptureStderr();
  start("es", {.lifetime = std::chrono::milliseconds(200)});
  wait_for_ms_listener_end();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MsAuth] Server error: OAuth callback timeout\n");
  // Page 3 is the Spanish one asked for above, so the language is still known after the listener
  // has ended.
  EXPECT_EQ(pending_ms_oauth_page_language(), 3);  // the record stays until the next start
  // Also empties the list of the time-out's event.
  EXPECT_EQ(taken_events().size(), 1u);

  ::testing::internal::CaptureStderr();
  // The empty log is the proof that the port was free again, since a failed bind would have
  // written a line.
  const std::string state = start("en");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(callback("C0DE", state), page_response("HTTP/1.1 200 OK", ms_oauth_success_page(1)));
}

TEST_F(SignInTest, ANewerStartStopsTheListenerThatStillWaits) {
  ::testing::internal::CaptureStderr();
  const std::string first = start("en");
  // No wait or stop in between: the start itself has to end the first listener and free the port
  // before it binds.
  const std::string second = start("en");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the second listener could bind
  EXPECT_NE(first, second);
  // The browser may come on either address "localhost" names.
  EXPECT_EQ(callback("C0DE", second, tarnwick::testing::ipv6_loopback()), page_response("HTTP/1.1 200 OK", ms_oauth_success_page(1)));
  const auto sent = taken_events();  // the stopped listener sends nothing
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "ms-login-complete");
}

TEST_F(SignInTest, TheCommandRowAnswersTheAuthorizeAddressOfTheAddressTable) {
  // Points the sign-in's addresses at the fake, because the command row takes them from the
  // environment and not from context().
  tarnwick::testing::EnvGuard url{"TARNWICK_MS_LOGIN_URL", fake.server.url()};
  commands::Env cmd_env;
  cmd_env.folders = folders;
  const auto answer = tarnwick::testing::run_command_row(commands::account_group::commands, cmd_env, "start_ms_oauth",
                                                         {{"language", "en"}});
  ASSERT_TRUE(answer.ok) << answer.text;
  // The row answers with a JSON string, so the quotes have to come off before the prefix is
  // compared.
  const std::string address = nlohmann::json::parse(answer.text).get<std::string>();
  EXPECT_TRUE(address.starts_with(fake.server.url() + "/oauth20_authorize.srf?client_id=" +
                                  std::string(ms_oauth_client_id()) + "&redirect_uri="))
      << address;
  // The listener it started answers a stray request and waits on.
  EXPECT_EQ(http_exchange("POST / HTTP/1.1\r\n\r\n"), page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(1)));
  // The same request again: a second answer is possible only if the first did not end the
  // listener. TearDown stops it afterwards.
  EXPECT_EQ(http_exchange("POST / HTTP/1.1\r\n\r\n"), page_response("HTTP/1.1 400 Bad Request", ms_oauth_error_page(1)));
}

}  // namespace
}  // namespace tarnwick::accounts
