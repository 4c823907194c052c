// The public skin, cape and texture commands and the Ely.by and OptiFine textures against the
// loopback fake: the requests made, the answers and the exact log lines.
#include "services/skins/public_textures.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "skins/skins_fake.hpp"
#include "support/api_real.hpp"

namespace tarnwick::skins {
namespace {

using namespace testing_skins;
using fakes::FakeResponse;
using fakes::FakeServer;
using Lines = std::vector<std::string>;
using nlohmann::json;

// ctx is built from server and rec and so must be declared after them. The tests read server for
// what was asked and rec for what was logged.
struct PublicTextures : ::testing::Test {
  FakeServer server;
  Recorder rec;
  Context ctx = fake_context(server, rec);
  const std::string session_path = "/session/minecraft/profile/" + std::string(kUuid);

  // Gives the request paths in the order of arrival, so one comparison checks order, number and
  // absence of further requests.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }
};

TEST_F(PublicTextures, SkinFromTheSessionServerForATrimmedUpperCaseId) {
  server.route(session_path, {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/skin") + R"("}}})")});
  server.route("/tex/skin", {.body = "skin-bytes"});
  // Trimming must know Unicode white space as well: U+3000 is the ideographic space, three bytes
  // in UTF-8. The id then loses its hyphens for the request.
  EXPECT_EQ(get_mc_skin(ctx, std::string(" \t") + std::string(kHyphenated) + "\u3000"),
            texture_data_url("skin-bytes"));
  EXPECT_EQ(targets(), (Lines{session_path, "/tex/skin"}));
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(PublicTextures, BlankArgumentsGiveNullWithoutRequestOrLine) {
  // The commands share one signature, so they can be run from a list of function pointers.
  for (auto* command : {&get_mc_skin, &get_mc_skin_by_username, &get_mc_cape, &get_mc_texture_data_url, &get_ely_skin,
                        &get_ely_cape, &get_optifine_cape}) {
    // U+00A0 is the no-break space, so this argument is blank only under Unicode rules. Blank
    // input gives no value and is not treated as a failure worth logging.
    EXPECT_EQ(command(ctx, " \n\u00a0 "), std::nullopt);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(PublicTextures, AnIdThatIsNoIdFailsBothWaysWithoutARequest) {
  EXPECT_EQ(get_mc_skin(ctx, "abc"), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
  // The bad id fails at the session server step, which logs the move to the render service, and
  // then fails there for the same reason. Hence two lines but no request. The host in the line is
  // the fake's, since it also plays the render service.
  EXPECT_EQ(rec.lines, (Lines{"[skin] Mojang skin fetch failed for 'abc': Invalid Minecraft UUID; trying 127.0.0.1",
                              "[skin] failed to fetch Mojang skin for 'abc': Invalid Minecraft UUID"}));
}

TEST_F(PublicTextures, TheRenderServiceStandsInWhenThereIsNoSkin) {
  // The profile itself is fine but names just a cape, so a missing skin alone is enough to turn to
  // the render service.
  server.route(session_path, {.body = session_profile(R"({"textures":{"CAPE":{"url":"c"}}})")});
  const std::string render = "/render/full/512/" + std::string(kUuid) + ".png";
  server.route(render, {.status = 503});
  EXPECT_EQ(get_mc_skin(ctx, kHyphenated), std::nullopt);
  // The render service gets two attempts on a 503, one fewer than the three used in the texture
  // fetch tests.
  EXPECT_EQ(server.count(render), 2u);
  EXPECT_EQ(rec.lines,
            (Lines{"[skin] Mojang skin fetch failed for '" + std::string(kHyphenated) +
                       "': Mojang profile has no skin texture; trying 127.0.0.1",
                   "[skin] failed to fetch Mojang skin for '" + std::string(kHyphenated) +
                       "': 127.0.0.1 skin bad response: HTTP 503 Service Unavailable"}));

  // The session server failing in any way sends the request there too, and its image is answered.
  rec.lines.clear();
  server.route(session_path, {.status = 404});
  server.route(render, {.body = "rendered"});
  EXPECT_EQ(get_mc_skin(ctx, kUuid), texture_data_url("rendered"));
  // A successful fallback still leaves the line about the first failure, but no second "failed to
  // fetch" line.
  EXPECT_EQ(rec.lines, (Lines{"[skin] Mojang skin fetch failed for '" + std::string(kUuid) +
                              "': Mojang profile unavailable: HTTP 404 Not Found; trying 127.0.0.1"}));
}

// The answers as the services document them (shared/corpora/api-real/session): both name lookups'
// one object for jeb_, and a session profile whose textures name a slim skin; the fake rewrites only
// the skin's address (inside the base64 textures value) to the file it serves.
TEST_F(PublicTextures, TheDocumentedLookupAndSessionAnswersGiveThePlayersSkin) {
  // This has to come before the first read of the recorded answers, which the rest of the test
  // depends on.
  TW_NEED_API_REAL();
  json profile = tarnwick::testing::api_real_json("session/minecraft-profile-textures.json");
  const std::string id = profile.at("id");
  // The textures value is JSON inside base64 inside JSON, so it is decoded, changed and encoded
  // again to point the skin at the fake.
  json textures = json::parse(data_uri::base64_decode(profile["properties"][0]["value"].get<std::string>()).value());
  // The part of the address after its first 38 characters is kept as the last part of the local
  // path.
  const std::string texture_path = "/texture/" + textures["textures"]["SKIN"]["url"].get<std::string>().substr(38);
  textures["textures"]["SKIN"]["url"] = server.url(texture_path);
  profile["properties"][0]["value"] = data_uri::base64_encode(textures.dump());
  server.route(session_path_for(id), {.body = profile.dump()});
  server.route(texture_path, {.body = "slim skin"});
  EXPECT_EQ(get_mc_skin(ctx, id), texture_data_url("slim skin"));

  const std::string jeb = "853c80ef3c3749fdaa49938b674adae6";
  // The same profile is served under the second id too, so both the id and the name lead to one
  // skin.
  server.route(session_path_for(jeb), {.body = profile.dump()});
  server.route("/minecraft/profile/lookup/name/jeb_", {.body = tarnwick::testing::api_real("session/profile-lookup-name-jeb_.json").value()});
  EXPECT_EQ(resolve_mc_username(ctx, "jeb_"), jeb);
  EXPECT_EQ(get_mc_skin_by_username(ctx, "jeb_"), texture_data_url("slim skin"));
  // The game services' lookup refused: Mojang's legacy lookup answers its one object.
  server.route("/minecraft/profile/lookup/name/jeb_", {.status = 503});
  // With the services lookup now answering 503, the id can come only from this route. The expected
  // results stay the same as before.
  server.route("/legacy/users/profiles/minecraft/jeb_", {.body = tarnwick::testing::api_real("session/users-profiles-minecraft-jeb_.json").value()});
  EXPECT_EQ(resolve_mc_username(ctx, "jeb_"), jeb);
  EXPECT_EQ(get_mc_skin_by_username(ctx, "jeb_"), texture_data_url("slim skin"));
}

TEST_F(PublicTextures, NamesGoThroughTheServicesLookupThenTheLegacyOne) {
  const std::string lookup = "/minecraft/profile/lookup/name/";
  const std::string legacy = "/legacy/users/profiles/minecraft/";
  server.route(session_path, {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/s") + R"("}}})")});
  server.route("/tex/s", {.body = "S"});

  // Found by the services lookup, its id hyphenated: no legacy request.
  server.route(lookup + "a%20b", {.body = R"({"id":")" + std::string(kHyphenated) + R"(","name":"a b"})"});
  // Outer blanks are trimmed, while the inner space belongs to the name and is sent as %20.
  EXPECT_EQ(get_mc_skin_by_username(ctx, " a b "), texture_data_url("S"));
  // The hyphens in the id from the lookup are gone in the session path, and the missing legacy
  // path shows that one good lookup is enough.
  EXPECT_EQ(targets(), (Lines{lookup + "a%20b", session_path, "/tex/s"}));

  // 404 at the services: the legacy lookup answers, with one object as Mojang sends it; a list (as
  // other hosts of the route send) gives its first.
  server.clear_log();
  const std::string jeb = "853c80ef3c3749fdaa49938b674adae6";
  // The name is percent-encoded from its UTF-8 bytes, so é becomes %C3%A9. Nothing is routed for
  // the services lookup of this name, and the fake answers 404 there.
  server.route(legacy + "n%C3%A9", {.body = R"({"name":"n\u00e9","id":")" + jeb + R"("})"});
  server.route(session_path_for(jeb), {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/s") + R"("}}})")});
  EXPECT_EQ(get_mc_skin_by_username(ctx, "né"), texture_data_url("S"));
  EXPECT_EQ(targets(), (Lines{lookup + "n%C3%A9", legacy + "n%C3%A9", session_path_for(jeb), "/tex/s"}));
  // The log shows the name as typed, not in its encoded form. The success that follows adds no
  // line.
  EXPECT_EQ(rec.lines, (Lines{"[skin] Mojang services username lookup failed for 'né': Mojang username lookup "
                              "unavailable: HTTP 404 Not Found; trying legacy API"}));
  server.clear_log();
  // The leading blank checks that white space before the list does not hide which of the two JSON
  // shapes has arrived.
  server.route(legacy + "listed", {.body = R"( [{"id":")" + std::string(kUuid) + R"("}])"});
  EXPECT_EQ(get_mc_skin_by_username(ctx, "listed"), texture_data_url("S"));
  EXPECT_EQ(targets(), (Lines{lookup + "listed", legacy + "listed", session_path, "/tex/s"}));

  // Each case describes both lookups for one name, the start of the final error and whether the
  // legacy lookup may be asked at all.
  struct Case {
    std::string name;
    std::optional<FakeResponse> services;  // none: 404
    std::optional<FakeResponse> legacy_answer;
    std::string error;
    bool legacy_asked;
  };
  // In "bad" the services lookup answers 200 without an id. That is a parse error and ends the
  // search, unlike a 404, which moves on to the legacy lookup. An empty list means that the player
  // does not exist, while an entry without an id is malformed.
  const Case cases[] = {
      {"bad", FakeResponse{.body = R"({"name":"bad"})"}, std::nullopt, "Failed to parse Mojang username lookup: ", false},
      {"empty", std::nullopt, FakeResponse{.body = " [] "}, "Player 'empty' was not found", true},
      {"object", std::nullopt, FakeResponse{.body = R"({"name":"object"})"}, "Failed to parse Mojang legacy username lookup: ",
       true},
      {"items", std::nullopt, FakeResponse{.body = R"([{"name":"items"}])"}, "Failed to parse Mojang legacy username lookup: ",
       true},
      {"gone", std::nullopt, FakeResponse{.status = 204}, "Mojang legacy username lookup unavailable: HTTP 204 No Content",
       true},
  };
  for (const Case& c : cases) {
    server.clear_log();
    rec.lines.clear();
    if (c.services) server.route(lookup + c.name, *c.services);
    if (c.legacy_answer) server.route(legacy + c.name, *c.legacy_answer);
    EXPECT_EQ(get_mc_skin_by_username(ctx, c.name), std::nullopt) << c.name;
    EXPECT_EQ(server.count(legacy + c.name), c.legacy_asked ? 1u : 0u) << c.name;
    ASSERT_FALSE(rec.lines.empty());
    const std::string prefix = "[skin] failed to resolve Mojang username '" + c.name + "': " + c.error;
    // The last line is the one compared, because cases that reach the legacy lookup log that move
    // first. Parse errors go on with the parser's own words, so just the prefix is fixed.
    EXPECT_TRUE(rec.lines.back().starts_with(prefix)) << rec.lines.back() << " / " << prefix;
  }

  // A resolved id whose skin cannot be had names both in its line.
  server.clear_log();
  rec.lines.clear();
  // The lookup passes "zz" on unchecked; it is the later skin fetch that refuses it. That is why
  // the line can show the name and the resolved id together.
  server.route(lookup + "nobody", {.body = R"({"id":"zz"})"});
  EXPECT_EQ(get_mc_skin_by_username(ctx, "nobody"), std::nullopt);
  EXPECT_EQ(rec.lines.back(), "[skin] failed to fetch Mojang skin for username 'nobody' (zz): Invalid Minecraft UUID");
}

TEST_F(PublicTextures, CapesAndTexturesHaveNoSecondSource) {
  server.route(session_path, {.body = session_profile(R"({"textures":{"SKIN":{"url":"s"}}})")});
  EXPECT_EQ(get_mc_cape(ctx, kUuid), std::nullopt);
  EXPECT_EQ(rec.lines, (Lines{"[cape] failed to fetch Mojang cape for '" + std::string(kUuid) +
                              "': Mojang profile has no cape texture"}));
  // A single request proves that a missing cape does not lead to the render service, as a missing
  // skin would.
  EXPECT_EQ(targets(), (Lines{session_path}));

  server.route(session_path, {.body = session_profile(R"({"textures":{"CAPE":{"url":")" + server.url("/tex/c") + R"("}}})")});
  server.route("/tex/c", {.body = "C"});
  EXPECT_EQ(get_mc_cape(ctx, kUuid), texture_data_url("C"));

  rec.lines.clear();
  // The address is trimmed like the other arguments and then fetched directly, without a profile
  // request.
  EXPECT_EQ(get_mc_texture_data_url(ctx, " " + server.url("/tex/c") + " "), texture_data_url("C"));
  EXPECT_EQ(get_mc_texture_data_url(ctx, server.url("/tex/none")), std::nullopt);
  EXPECT_EQ(rec.lines, (Lines{"[texture] failed to fetch Mojang texture '" + server.url("/tex/none") +
                              "': Mojang texture unavailable: HTTP 404 Not Found"}));
}

TEST_F(PublicTextures, ElyAndOptiFineAskOnceWithTheirOwnAgent) {
  server.route("/ely/skins/Player1.png", {.body = ""});
  // An empty body with status 200 counts as a texture, giving a data URL with nothing after the
  // comma.
  EXPECT_EQ(get_ely_skin(ctx, "  Player1 "), "data:image/png;base64,");

  server.route("/ely/skins/busy.png", {.status = 503});
  EXPECT_EQ(get_ely_skin(ctx, "busy"), std::nullopt);
  // The same 503 that is retried for Mojang is final here after one request.
  EXPECT_EQ(server.count("/ely/skins/busy.png"), 1u);

  // The slash must be sent as %2F; left as it is, it would split the name into two path segments.
  // Nothing is routed for this name or the next one, so both end in a 404.
  EXPECT_EQ(get_ely_cape(ctx, "a b/c"), std::nullopt);
  // Underscore, dot and tilde need no escaping in a URL, and the path expected below has them
  // unchanged.
  EXPECT_EQ(get_optifine_cape(ctx, "Some_1.x~"), std::nullopt);
  server.route("/optifine/capes/Cape.png", {.body = "O"});
  EXPECT_EQ(get_optifine_cape(ctx, "Cape"), texture_data_url("O"));

  EXPECT_EQ(rec.lines, (Lines{"[skin] failed to fetch Ely skin for 'busy': Ely skins bad response: HTTP 503 Service Unavailable",
                              "[cape] failed to fetch Ely cape for 'a b/c': Ely cloaks unavailable: HTTP 404 Not Found",
                              "[cape] failed to fetch OptiFine cape for 'Some_1.x~': OptiFine cape unavailable: HTTP 404 Not Found"}));
  EXPECT_EQ(targets(), (Lines{"/ely/skins/Player1.png", "/ely/skins/busy.png", "/ely/cloaks/a%20b%2Fc.png",
                              "/optifine/capes/Some_1.x~.png", "/optifine/capes/Cape.png"}));
  // These requests carry a different agent from the "Tarnwick/1.0" that the Mojang texture fetch
  // sends.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("User-Agent"), "mctarnwick/2.0");
}

TEST(RenderHost, TheHostNameOfAnOrigin) {
  EXPECT_EQ(host_of("https://visage.surgeplay.com"), "visage.surgeplay.com");
  // Scheme, port and path are dropped. In the IPv6 case the colons inside the brackets must not be
  // taken for the start of the port, and the brackets go too.
  EXPECT_EQ(host_of("http://127.0.0.1:8080/render"), "127.0.0.1");
  EXPECT_EQ(host_of("http://[::1]:80"), "::1");
}

}  // namespace
}  // namespace tarnwick::skins
