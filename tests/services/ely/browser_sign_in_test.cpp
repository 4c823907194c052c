// The pieces of the Ely.by browser sign-in that need no network: the authorize address, the query
// reader, the pages, and the requests the listener answers without a completion.
#include "services/ely/browser_sign_in.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "support/env_guard.hpp"

namespace tarnwick::ely {
namespace {

TEST(ElyBrowserSignIn, TheAuthorizeAddressEncodesEachValueByteForByte) {
  EXPECT_EQ(build_ely_authorize_url("https://account.ely.by", "tarnwickapp", "AbC123xyz"),
            "https://account.ely.by/oauth2/v1?client_id=tarnwickapp"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A25568%2Fcallback&response_type=code"
            "&scope=minecraft_server_session%20account_info%20offline_access&state=AbC123xyz");
  // Only A-Z a-z 0-9 - . _ ~ stay; every other byte of the UTF-8 text is escaped in upper case.
  const std::string url = build_ely_authorize_url("http://x", "a b/é~-._+", "s");
  EXPECT_TRUE(url.starts_with("http://x/oauth2/v1?client_id=a%20b%2F%C3%A9~-._%2B&")) << url;
}

TEST(ElyBrowserSignIn, TheClientIdIsTheBuildValueUnlessTheEnvironmentNamesOne) {
  tarnwick::testing::EnvGuard env{"TARNWICK_ELY_OAUTH_CLIENT_ID", std::nullopt};
  const std::string built_in = ely_oauth_client_id();
  EXPECT_EQ(built_in.size(), 11u);
  EXPECT_TRUE(std::all_of(built_in.begin(), built_in.end(),
                          [](unsigned char c) { return std::islower(c) || std::isdigit(c); }));
  env.set("TARNWICK_ELY_OAUTH_CLIENT_ID", " other12345 ");
  EXPECT_EQ(ely_oauth_client_id(), "other12345");
  env.set("TARNWICK_ELY_OAUTH_CLIENT_ID", "   ");
  EXPECT_EQ(ely_oauth_client_id(), built_in);
}

TEST(ElyBrowserSignIn, StatesAreLettersAndDigitsAndNeverRepeat) {
  const std::string a = random_alphanumeric(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](unsigned char c) { return std::isalnum(c); }));
  EXPECT_NE(a, random_alphanumeric(32));
}

// The reader is the one the Microsoft sign-in uses (its own cases are tested there); these are the
// redirect's cases that matter here.
TEST(ElyBrowserSignIn, TheQueryReaderKeepsPlusSignsAndSkipsABareKey) {
  EXPECT_EQ(ely_oauth_query_param("code&code=a%2Bb+c&code=second", "code"), "a+b+c");
  EXPECT_EQ(ely_oauth_query_param("&&state=%3Cb%3E", "state"), "<b>");
}

TEST(ElyBrowserSignIn, PagesEscapeTheTitleAndCountTheirLengthInBytes) {
  EXPECT_EQ(html_escape(R"(<b>"x" & 'y'</b>)"), R"(&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;)");
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ошибка &lt;1&gt;</title></head>"
      "<body><p>ок</p></body></html>";
  EXPECT_EQ(ely_html_answer("Ошибка <1>", "<p>ок</p>"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\n\r\n" + page);
}

struct ServeTest : ::testing::Test {
  std::vector<std::pair<std::string, std::string>> events;
  ElySignInContext context{{}, {}, [this](std::string_view e, std::string_view p) {
                             events.emplace_back(std::string(e), std::string(p));
                           }};
  void TearDown() override { (void)take_pending_ely_oauth_state(); }
};

TEST_F(ServeTest, RequestsThatAreNotTheCallbackKeepTheListenerWaiting) {
  struct Case {
    const char* request;
    std::optional<std::string> answer;
    std::optional<std::string> error;
  };
  const std::string not_allowed(ely_method_not_allowed_answer);
  EXPECT_EQ(not_allowed.size(), 54u);
  const std::string stray = ely_html_answer(
      "Ошибка", "<h3>Ошибка</h3><p>Этот запрос не относится ко входу, которого ждёт лаунчер.</p>");
  const Case cases[] = {
      {"POST /callback?code=c&state=s HTTP/1.1\r\n\r\n", not_allowed, std::nullopt},
      {"GE", not_allowed, std::nullopt},
      {"get /callback?code=c&state=s HTTP/1.1\r\n", not_allowed, std::nullopt},
      {"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n", std::nullopt, "No Query"},
      {"GET /callback?state=s HTTP/1.1\r\n\r\n", std::nullopt, "No code"},
      {"GET /callback?code=c HTTP/1.1\r\n\r\n", std::nullopt, "No state"},
      // The query ends at a second "?": the state behind it is not read.
      {"GET /callback?code=c?state=s HTTP/1.1\r\n\r\n", std::nullopt, "No state"},
      // A code with a state that is not the pending one: a stray or forged redirect.
      {"GET /callback?code=c&state=forged HTTP/1.1\r\n\r\n", stray, "Unexpected state"},
  };
  store_pending_ely_oauth_state("S");
  for (const Case& c : cases) {
    const ServedElyRequest served = serve_ely_oauth_request(context, c.request);
    EXPECT_EQ(served.answer, c.answer) << c.request;
    EXPECT_EQ(served.error, c.error) << c.request;
    EXPECT_FALSE(served.callback) << c.request;
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(take_pending_ely_oauth_state(), "S");
}

TEST_F(ServeTest, AnErrorRedirectEndsTheSignInOnlyWithThePendingState) {
  struct Case {
    const char* target;
    bool ends;
    std::string message;
  };
  const Case cases[] = {
      // Any page can send the browser to the listener with an error and no state: that is no
      // answer of the sign-in's, and the sign-in waits on.
      {"/callback?error=access_denied", false, ""},
      {"/x?error=e&error_description=%3Cb%3Eno%3C%2Fb%3E&state=S", true, "Ely.by: e \u2014 <b>no</b>"},
      {"/callback?error=access_denied&state=forged", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    store_pending_ely_oauth_state("S");
    events.clear();
    const ServedElyRequest served =
        serve_ely_oauth_request(context, std::string("GET ") + c.target + " HTTP/1.1\r\nHost: localhost:25568\r\n\r\n");
    EXPECT_EQ(served.callback, c.ends);
    if (c.ends) {
      EXPECT_EQ(served.answer, ely_html_answer("Ошибка", "<h3>Ошибка</h3><p>" + html_escape(c.message) + "</p>"));
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].first, "ely-login-failed");
      EXPECT_EQ(nlohmann::json::parse(events[0].second).get<std::string>(), c.message);
    } else {
      EXPECT_EQ(served.answer, ely_html_answer("Ошибка", "<h3>Ошибка</h3><p>Этот запрос не относится ко входу, "
                                                         "которого ждёт лаунчер.</p>"));
      EXPECT_EQ(served.error, "Unexpected state");
      EXPECT_TRUE(events.empty());
    }
    // An error redirect never consumes the pending state.
    EXPECT_EQ(take_pending_ely_oauth_state(), "S");
  }
}

}  // namespace
}  // namespace tarnwick::ely
