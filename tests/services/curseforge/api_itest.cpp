// The one CurseForge request against the fake proxy: its address, header, statuses and texts.
#include <gtest/gtest.h>

#include "services/curseforge/api.hpp"
#include "services/curseforge/cf_fake.hpp"

namespace tarnwick::curseforge {
namespace {

using testing::CfProxyFake;

// Drives `cf_api_get_data<std::string>` through a loopback proxy, checking what goes out and what
// comes back. Each test builds its own `CfProxyFake`, which points the base address at the fake,
// then sets an answer for a path before asking for that path. The result holds either the text
// under "data" or an error text.
TEST(CfApiGet, SendsOneGetWithAcceptToTheProxyRoot) {
  CfProxyFake fake;
  // The spaces sit outside the slashes, so they have to go first; otherwise no slash is found at
  // the end and the target below would not match.
  fake.env.set("PLATFORM_API_BASE_URL", "  " + fake.server.url("/api") + "//  ");  // trimmed, trailing "/" gone
  fake.answer_json("/mods/7", R"({"data": "ok", "other": [1, {"x": null}]})");
  auto got = cf_api_get_data<std::string>("/mods/7");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, "ok");
  auto requests = fake.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/integrations/curseforge/v1/mods/7");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST(CfApiGet, StatusesAndBodies) {
  CfProxyFake fake;
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  // 299 and 300 mark the upper edge of success. A non-empty error body follows ": " untrimmed,
  // while an empty one adds nothing, not even the colon.
  const std::vector<Case> cases = {
      {404, "", "CurseForge API вернул ошибку 404 Not Found"},
      {404, " no such mod \n", "CurseForge API вернул ошибку 404 Not Found:  no such mod \n"},
      {299, R"({"data": "ok"})", ""},
      {200, R"({"data": "ok"})", ""},
      {300, "", "CurseForge API вернул ошибку 300 Multiple Choices"},
      {503, "down", "CurseForge API вернул ошибку 503 Service Unavailable: down"},
      {599, "", "CurseForge API вернул ошибку 599 <unknown status code>"},
      {200, "{}", "Ошибка разбора ответа CurseForge API: error decoding response body"},
      {200, R"({"data": null})", "Ошибка разбора ответа CurseForge API: error decoding response body"},
      {200, R"({"data": 12})", "Ошибка разбора ответа CurseForge API: error decoding response body"},
      {200, R"({"data": "a"} x)", "Ошибка разбора ответа CurseForge API: error decoding response body"},
      {200, "not json", "Ошибка разбора ответа CurseForge API: error decoding response body"},
  };
  for (const Case& c : cases) {
    fake.answer("/x", {.status = c.status, .body = c.body});
    auto got = cf_api_get_data<std::string>("/x");
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.status << " " << got.error();
    } else {
      // Must stop the test here, since `error()` may not be read from a result that holds a value.
      ASSERT_FALSE(got.has_value()) << c.status << " " << c.body;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

// A 1xx status is never a final answer: whatever the client makes of it, it is a failure.
TEST(CfApiGet, StatusBelow200Fails) {
  CfProxyFake fake;
  // The 13 bytes are a complete, valid answer, so only the status can make this call fail.
  fake.answer("/x", {.raw = std::string("HTTP/1.1 199 Odd\r\nContent-Length: 13\r\n\r\n{\"data\": \"a\"}")});
  auto got = cf_api_get_data<std::string>("/x");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("Ошибка запроса CurseForge API: ") ||
              got.error().starts_with("CurseForge API вернул ошибку 199"))
      << got.error();
}

TEST(CfApiGet, CutOffBodyIsAParseFailureAndNoAnswerARequestFailure) {
  CfProxyFake fake;
  fake.answer("/cut", {.body = R"({"data": "a long enough address"})", .cut_after = 5});
  auto cut = cf_api_get_data<std::string>("/cut");
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "Ошибка разбора ответа CurseForge API: error decoding response body");

  // Set after the first call on the same fixture: the next call has to read the address afresh.
  fake.env.set("PLATFORM_API_BASE_URL", "http://127.0.0.1:1");  // nothing listens there
  auto refused = cf_api_get_data<std::string>("/mods/1");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("Ошибка запроса CurseForge API: ")) << refused.error();
  // Some detail must follow the prefix; its wording is left open.
  EXPECT_GT(refused.error().size(), std::string_view("Ошибка запроса CurseForge API: ").size());
}

}  // namespace
}  // namespace tarnwick::curseforge
