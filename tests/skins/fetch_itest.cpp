// The shared texture fetch against the loopback fake: attempts, waits and error texts; the player-id
// normal form; the session server's textures.
#include "services/skins/fetch.hpp"

#include <gtest/gtest.h>

#include "skins/skins_fake.hpp"

namespace tarnwick::skins {
namespace {

using namespace testing_skins;
using fakes::FakeResponse;
using fakes::FakeServer;
using std::chrono::milliseconds;

// A 503 is tried again up to the given number of attempts, while the statuses in the table below
// end the fetch at the first answer.
TEST(TextureFetch, RetriesOnlyTheTransientStatuses) {
  FakeServer server;
  Recorder rec;
  const Context ctx = fake_context(server, rec);

  server.route("/busy", {.status = 503});
  auto busy = fetch_texture_bytes(ctx, server.url("/busy"), "Mojang skin", 3);
  EXPECT_EQ(error_of(busy), "Mojang skin bad response: HTTP 503 Service Unavailable");
  EXPECT_EQ(server.count("/busy"), 3u);
  // Three attempts have two waits between them, the second twice as long as the first, and none
  // after the last attempt.
  EXPECT_EQ(rec.waits, (std::vector<milliseconds>{milliseconds(450), milliseconds(900)}));

  // The first request gets the 503 and the second the body, so the fetch must stop after two of
  // its three attempts.
  server.route_sequence("/flaky", {{.status = 503}, {.body = "png"}});
  EXPECT_EQ(fetch_texture_bytes(ctx, server.url("/flaky"), "Mojang skin", 3).value_or(""), "png");
  EXPECT_EQ(server.count("/flaky"), 2u);

  struct Case {
    int status;
    std::string expected;
  };
  // The wording depends on the status: 204 and 404 read as "unavailable", the others as "bad
  // response". A 204 is a failure despite being a 2xx status, since it brings no image.
  for (const Case& c : {Case{204, "L unavailable: HTTP 204 No Content"}, Case{404, "L unavailable: HTTP 404 Not Found"},
                        Case{400, "L bad response: HTTP 400 Bad Request"}, Case{403, "L bad response: HTTP 403 Forbidden"}}) {
    // A path of its own for each status keeps the request counts apart.
    const std::string path = "/status" + std::to_string(c.status);
    server.route(path, FakeResponse{.status = c.status});
    EXPECT_EQ(error_of(fetch_texture_bytes(ctx, server.url(path), "L", 3)), c.expected);
    EXPECT_EQ(server.count(path), 1u) << c.status;
  }
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("User-Agent"), "Tarnwick/1.0");
}

TEST(TextureFetch, ConnectionFailuresAndBadAddressesAreRetried) {
  std::string closed_origin;
  {
    // The fake lives just for this block. Its origin is copied out before it is destroyed, which
    // leaves an address where nothing should be listening.
    FakeServer gone;
    closed_origin = gone.url();
  }
  FakeServer server;
  Recorder rec;
  const Context ctx = fake_context(server, rec);
  auto refused = fetch_texture_bytes(ctx, closed_origin + "/x", "Mojang profile", 3);
  EXPECT_TRUE(error_of(refused).starts_with("Mojang profile request failed: ")) << error_of(refused);
  // A refused connection uses up all three attempts, which shows as two waits. The reason after
  // the prefix depends on the system, so just the start of the text is compared.
  EXPECT_EQ(rec.waits.size(), 2u);

  rec.waits.clear();
  // An address that cannot be parsed goes through the same retry path: two attempts, hence the
  // single first wait of 450 ms.
  auto bad = fetch_texture_bytes(ctx, "not a url", "Mojang texture", 2);
  EXPECT_TRUE(error_of(bad).starts_with("Mojang texture request failed: ")) << error_of(bad);
  EXPECT_EQ(rec.waits, std::vector<milliseconds>{milliseconds(450)});
}

TEST(TextureFetch, PlayerIdsInTheirNormalForm) {
  const std::string normal = "0123456789abcdef0123456789abcdef";
  // Hyphens are dropped wherever they stand, even doubled or in odd places, outer white space is
  // trimmed and letters are lowered. What remains must be 32 hex digits.
  for (std::string_view ok : {"0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef",
                              "01234567-89AB-CDEF-0123-456789ABCDEF", "  0123456789ABCDEF0123456789abcdef\t",
                              "0123-456789abcdef0123456789abcd--ef"}) {
    EXPECT_EQ(parse_mc_uuid(ok).value_or("?"), normal) << ok;
  }
  // These fail in turn for 31 digits, 33 digits, a letter beyond f, a space inside, braces, no
  // text and too few digits.
  for (std::string_view bad : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                               "0123456789abcdef0123456789abcdeg", "0123456789abcdef 0123456789abcdef",
                               "{0123456789abcdef0123456789abcdef}", "", "abc"}) {
    EXPECT_EQ(error_of(parse_mc_uuid(bad)), "Invalid Minecraft UUID") << bad;
  }
}

TEST(SessionTextures, ReadsTheFirstTexturesPropertyOfTheNormalisedId) {
  FakeServer server;
  Recorder rec;
  const Context ctx = fake_context(server, rec);
  const std::string path = "/session/minecraft/profile/" + std::string(kUuid);

  // The value "!" is not valid base64, so the fetch succeeds only if it skips the property named
  // "other" and stops at the first "textures" one.
  server.route(path, {.body = R"({"properties":[{"name":"other","value":"!"},{"name":"textures","value":")" +
                                  data_uri::base64_encode(R"({"textures":{"SKIN":{"url":"s"}}})") +
                                  R"("},{"name":"textures","value":"!"}]})"});
  auto payload = fetch_session_textures(ctx, kHyphenated);
  ASSERT_TRUE(payload) << payload.error();
  ASSERT_TRUE(payload->textures.SKIN);
  EXPECT_EQ(payload->textures.SKIN->url, "s");
  // The id was given with hyphens, but the request must carry the plain form.
  EXPECT_EQ(server.requests().at(0).target, path);

  struct Case {
    FakeResponse answer;
    std::string expected_prefix;
  };
  // Sixteen bytes leave one over after five groups of three, so the encoding ends in two padding
  // signs. Cutting them off below gives a value that a strict decoder must refuse.
  const std::string unpadded = data_uri::base64_encode(R"({"textures": {}})");  // 16 bytes: "==" at the end
  // The cases follow the steps of the fetch: status, property lookup, profile JSON, base64, then
  // the textures JSON. Each step has its own error prefix. The property name is case-sensitive, so
  // "Textures" does not count.
  const Case cases[] = {
      {{.status = 204}, "Mojang profile unavailable: HTTP 204 No Content"},
      {{.body = "{}"}, "Mojang profile has no textures"},
      {{.body = R"({"properties":[{"name":"Textures","value":""}]})"}, "Mojang profile has no textures"},
      {{.body = R"({"properties":[]} [)"}, "Failed to parse Mojang profile: "},
      {{.body = R"({"properties":[{"name":"textures","value":")" + unpadded.substr(0, unpadded.find('=')) + R"("}]})"},
       "Failed to decode Mojang textures: "},
      {{.body = session_profile(R"({"textures":{"SKIN":{}}})")}, "Failed to parse Mojang textures JSON: "},
  };
  for (const Case& c : cases) {
    // Setting the route again replaces the previous answer, so the cases can share one path.
    server.route(path, c.answer);
    auto r = fetch_session_textures(ctx, kUuid);
    EXPECT_TRUE(error_of(r).starts_with(c.expected_prefix)) << error_of(r) << " / " << c.expected_prefix;
  }
  server.route(path, {.body = session_profile(R"({"textures":{}})")});
  auto empty = fetch_session_textures(ctx, kUuid);
  ASSERT_TRUE(empty);
  // A profile without skin and cape is still a success; it is left to the caller to decide whether
  // a missing texture is an error.
  EXPECT_FALSE(empty->textures.SKIN || empty->textures.CAPE);

  server.clear_log();
  // The id is checked before anything is sent, so a bad one costs no request.
  EXPECT_EQ(error_of(fetch_session_textures(ctx, "abc")), "Invalid Minecraft UUID");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tarnwick::skins
