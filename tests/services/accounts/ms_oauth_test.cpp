// The sign-in start: PKCE, the authorize address, the pending slot, query parsing, the pages and the
// serving of one callback request.
#include "services/accounts/ms_oauth.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarnwick::accounts {
namespace {

TEST(MsOauth, PkceChallengeAndRandomValues) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // The value is random, so only its length and its alphabet can be checked, and that a second
  // call differs.
  const std::string verifier = secure_random_alphanumeric(64);
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_NE(verifier, secure_random_alphanumeric(64));
  // A SHA-256 digest has 256 bits. At 6 bits a character, base64url without padding needs 43
  // characters, whatever the verifier's length.
  EXPECT_EQ(pkce_code_challenge(verifier).size(), 43u);
}

TEST(MsOauth, AuthorizeAddressIsEncodedByteByByte) {
  // Unreserved characters such as `-`, `_`, `~` and `.` stay as they are, while the redirect
  // address has `:` and `/` escaped. The spaces between scopes become `%20`, not `+`.
  EXPECT_EQ(build_ms_authorize_url("https://login.example", "a1b2-c3", "St4te", "ab-_c~d.e"),
            "https://login.example/oauth20_authorize.srf?client_id=a1b2-c3"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A1420&response_type=code"
            "&scope=XboxLive.signin%20offline_access%20openid%20profile%20email&state=St4te"
            "&code_challenge=ab-_c~d.e&code_challenge_method=S256&prompt=select_account");
  // `é` is two bytes in UTF-8, C3 and A9, and each is escaped on its own. The `&` on both sides
  // makes the search match the whole value, not a part of it.
  EXPECT_NE(build_ms_authorize_url("o", "c", "a+b/é", "x").find("&state=a%2Bb%2F%C3%A9&"), std::string::npos);
}

TEST(MsOauth, PageLanguages) {
  // Case and surrounding blanks do not matter, so "EN " gives 1 and a tab before "es" still gives
  // 3. Codes without a page of their own, the empty one included, give 0.
  const std::pair<const char*, int> cases[] = {{"EN ", 1}, {"de", 2}, {"\tes", 3}, {"pt", 0}, {"", 0}, {"ru", 0}};
  for (const auto& [code, index] : cases) EXPECT_EQ(oauth_page_language_index(code), index) << code;
  testing::TempDir home{"ms-lang"};
  const Folders folders = testing::folders_under(home.path());
  testing::write_file(folders.data / "settings.json", R"({"interface_language": "de"})");
  // The settings file counts only when no language is passed: nothing passed gives its "de", index
  // 2. An empty string is a passed value, so it gives 0 and not the file's 2.
  EXPECT_EQ(ms_oauth_page_language(folders, std::nullopt), 2);
  EXPECT_EQ(ms_oauth_page_language(folders, ""), 0);
  EXPECT_EQ(ms_oauth_page_language(folders, "es"), 3);
}

TEST(MsOauth, QueryParameters) {
  struct Case {
    const char* query;
    const char* key;
    std::optional<std::string> value;
  };
  // A `+` stays a plus here, and a `%` without two hex digits after it is kept as written. Keys
  // match by case, a key without `=` has no value, and the value begins after the first `=`, so
  // `a=b=c` gives `b=c`.
  const Case cases[] = {
      {"code=a%2Bb&state=S", "code", "a+b"},
      {"code=a+b", "code", "a+b"},
      {"code=50%&x=1", "code", "50%"},
      {"code=%zz%4", "code", "%zz%4"},
      {"code=%FF&code=second", "code", "second"},  // not UTF-8: the next occurrence counts
      {"code=first&code=second", "code", "first"},
      {"state&code=1", "state", std::nullopt},
      {"State=1", "state", std::nullopt},
      {"a=b=c", "a", "b=c"},
      {"", "code", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(oauth_query_param(c.query, c.key), c.value) << c.query;
}

TEST(MsOauth, ResponsesCountBodyBytesAndCarryTheFixedHeaders) {
  const std::string page = ms_oauth_success_page(0);
  const std::string response = http_html_response("HTTP/1.1 200 OK", page);
  // The whole response is compared, so the order of the headers is fixed too. `size()` counts
  // bytes: a Cyrillic letter takes two in UTF-8, and a count of letters would make the browser cut
  // the page short.
  EXPECT_EQ(response,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) +
                "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\nContent-Security-Policy: default-src "
                "'none'; style-src 'unsafe-inline'; img-src 'none'; script-src 'none'\r\n\r\n" +
                page);
  for (int lang = 0; lang < 4; ++lang) {
    const std::string ok = ms_oauth_success_page(static_cast<std::uint8_t>(lang));
    const std::string bad = ms_oauth_error_page(static_cast<std::uint8_t>(lang));
    EXPECT_TRUE(ok.starts_with("<!DOCTYPE html><html lang=\"")) << ok;
    EXPECT_NE(ok.find("#2ecc71"), std::string::npos);
    EXPECT_NE(bad.find("icon icon-error"), std::string::npos);
    EXPECT_NE(bad.find("hint hint-error"), std::string::npos);
    // The policy header blocks scripts and images, so a page that relied on either would break.
    // Both pages are checked in all four languages.
    for (const auto* s : {&ok, &bad}) {
      EXPECT_EQ(s->find("<script"), std::string::npos);
      EXPECT_EQ(s->find("<img"), std::string::npos);
      EXPECT_EQ(s->find("<a "), std::string::npos);
      EXPECT_NE(s->find("<p class=\"brand\">Tarnwick</p>"), std::string::npos);
    }
  }
  // These lines tie the indexes to the languages: 1 is English, 2 German and 0 Russian.
  EXPECT_NE(ms_oauth_success_page(1).find("lang=\"en\""), std::string::npos);
  EXPECT_NE(ms_oauth_success_page(1).find("Microsoft sign-in complete"), std::string::npos);
  EXPECT_NE(ms_oauth_error_page(2).find("Anmeldung konnte nicht abgeschlossen werden"), std::string::npos);
  EXPECT_NE(ms_oauth_error_page(0).find("Не удалось завершить вход"), std::string::npos);
}

// One raw request with what must come of it. At most one of `code` and `failure` is set; with
// neither, the request is answered with the error page and does not end the sign-in.
struct ServeCase {
  const char* name;
  std::string request;
  bool pending;            // a record with state "S" (English pages) is pending before the request
  int status;              // 200 or 400
  int language;            // of the page
  // Also true where nothing was pending, as the slot is empty afterwards in either case.
  bool slot_emptied;
  std::string log;         // the lines on standard error
  std::optional<std::string> code;
  std::optional<std::string> failure;  // the sign-in's error redirect
};

TEST(MsOauth, OnlyARequestWithThePendingStateEndsTheSignIn) {
  // The first line is logged when a record is pending under another state, the second when a code
  // arrives that no record accepts. A code with a wrong state therefore logs both, an error
  // redirect with a wrong state only the first.
  const std::string mismatch = "[MsAuth] OAuth state mismatch — possible CSRF attempt\n";
  const std::string invalid = "[MsAuth] Invalid or expired OAuth state\n";
  // With two question marks the state is still `S`: the text from the second one on is not part of
  // it. In an error description, `+` is turned into a space, unlike in the plain query lookup.
  const ServeCase cases[] = {
      {"code and state at the root", "GET /?code=X&state=S HTTP/1.1\r\nHost: x\r\n\r\n", true, 200, 1, true, "", "X", {}},
      {"any path, keys in any order", "GET /callback?state=S&code=X HTTP/1.1\r\n\r\n", true, 200, 1, true, "", "X", {}},
      {"two question marks", "GET /?code=X&state=S?state=T HTTP/1.1\r\n\r\n", true, 200, 1, true, "", "X", {}},
      // A forged or stale state is ignored: the sign-in in progress stays pending.
      {"wrong state", "GET /?code=X&state=T HTTP/1.1\r\n\r\n", true, 400, 1, false, mismatch + invalid, {}, {}},
      {"no pending sign-in", "GET /?code=X&state=S HTTP/1.1\r\n\r\n", false, 400, 0, true, invalid, {}, {}},
      {"declined consent", "GET /?error=access_denied&error_description=The+user+has+denied+access.&state=S HTTP/1.1\r\n\r\n",
       true, 400, 1, true, "", {}, "Microsoft: access_denied \u2014 The user has denied access."},
      {"error with the state only", "GET /?error=access_denied&state=S HTTP/1.1\r\n\r\n", true, 400, 1, true, "", {},
       "Microsoft: access_denied \u2014 "},
      {"error, wrong state", "GET /?error=access_denied&state=T HTTP/1.1\r\n\r\n", true, 400, 1, false, mismatch, {}, {}},
      {"error without state", "GET /?error=access_denied HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"error, nothing pending", "GET /?error=x&state=S HTTP/1.1\r\n\r\n", false, 400, 0, true, "", {}, {}},
      {"code without state", "GET /?code=X HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"no query", "GET /callback HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"POST", "POST /?code=X&state=S HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"HEAD", "HEAD /?code=X&state=S HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"lower-case get", "get /?code=X&state=S HTTP/1.1\r\n\r\n", true, 400, 1, false, "", {}, {}},
      {"short line", "GET\r\n", true, 400, 1, false, "", {}, {}},
      {"no line feed", "GET /?code=X&state=S", true, 400, 1, false, "", {}, {}},
      {"empty request", "", true, 400, 1, false, "", {}, {}},
  };
  for (const ServeCase& c : cases) {
    SCOPED_TRACE(c.name);
    (void)take_pending_ms_oauth("S");  // empty the slot
    // The record asks for page language 1, so its page differs from the language 0 page served
    // when nothing is pending.
    if (c.pending) store_pending_ms_oauth({"S", "verifier", 1});
    ::testing::internal::CaptureStderr();
    // Capturing starts after the slot is set up, so only what this call prints is compared with
    // the log.
    const ServedCallback served = serve_ms_oauth_request(c.request);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
    EXPECT_EQ(served.status_line, c.status == 200 ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request");
    const auto lang = static_cast<std::uint8_t>(c.language);
    EXPECT_EQ(served.body, c.status == 200 ? ms_oauth_success_page(lang) : ms_oauth_error_page(lang));
    EXPECT_EQ(served.code, c.code);
    EXPECT_EQ(served.failure, c.failure);
    EXPECT_EQ(served.callback, c.code.has_value() || c.failure.has_value());
    // The record leaves the slot with a code, because the token exchange needs its verifier. A
    // declined sign-in empties the slot too, but hands no record on.
    EXPECT_EQ(served.pending.has_value(), c.code.has_value());
    if (served.pending) {
      EXPECT_EQ(served.pending->code_verifier, "verifier");
    }
    // The page language shows whether the slot is filled without taking the record: 1 while it
    // still waits, 0 when the slot is empty.
    EXPECT_EQ(pending_ms_oauth_page_language(), c.slot_emptied || !c.pending ? 0 : 1);
  }
}

TEST(MsOauth, ANewerStartReplacesThePendingSignIn) {
  // There is one slot, so the second store drops the first record and its verifier.
  store_pending_ms_oauth({"first", "v1", 2});
  store_pending_ms_oauth({"second", "v2", 3});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(take_pending_ms_oauth("first"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[MsAuth] OAuth state mismatch — possible CSRF attempt\n");
  const auto second = take_pending_ms_oauth("second");  // the stale state did not spend it
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code_verifier, "v2");
  // A record can be taken once; a repeated callback with the same state finds nothing.
  EXPECT_FALSE(take_pending_ms_oauth("second"));
}

}  // namespace
}  // namespace tarnwick::accounts
