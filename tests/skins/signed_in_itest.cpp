// The signed-in skin and cape commands against the loopback fake: the token, its renewal, the exact
// requests, the normalised lists and the outcomes that answer null.
#include "services/skins/signed_in.hpp"

#include <gtest/gtest.h>

#include "services/accounts/store.hpp"
#include "services/skins/avatars.hpp"
#include "skins/skins_fake.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::skins {
namespace {

namespace stdfs = std::filesystem;
using namespace testing_skins;
using fakes::FakeResponse;
using fakes::FakeServer;

// The blanks around and inside the token make trimming visible: sent as stored it gives two blanks
// after "Bearer", trimmed it would give one.
constexpr std::string_view kToken = " tok en ";

struct SignedInCommands : ::testing::Test {
  FakeServer server;
  Recorder rec;
  testing::TempDir dir;
  // Built from the three members above, so it must stay declared after them; its context's sleep
  // and log callbacks keep a reference to rec, which has to outlive it.
  SignedIn s{fake_context(server, rec), testing::folders_under(dir.path()),
             accounts::MsEndpoints{server.url("/ms"), server.url("/xbox"), server.url("/xsts"), server.url()}};

  // The commands find the token through the profile saved under s.folders. No refresh token is
  // saved with it, so these sign-ins cannot be renewed. The ASSERT leaves only this helper: after
  // a failed save the test is marked failed but runs on.
  void sign_in(std::optional<std::string> token, std::optional<std::string> uuid = std::nullopt) {
    accounts::Profile p;
    p.nickname = "Steve";
    p.mc_access_token = std::move(token);
    p.mc_uuid = std::move(uuid);
    ASSERT_TRUE(accounts::save_active_profile(s.folders, p));
  }
  // Matches the whole path, so "/minecraft/profile" does not pick up "/minecraft/profile/skins".
  // The entries are copies in the log's order, so back() is the latest request and they stay valid
  // after clear_log.
  std::vector<fakes::FakeRequest> to(std::string_view path) const {
    std::vector<fakes::FakeRequest> out;
    for (auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
};

TEST_F(SignedInCommands, ListsAreNormalisedAndTheTokenIsSentAsStored) {
  sign_in(std::string(kToken));
  // Case is folded but blanks count: "Slim" becomes SLIM, while "slim " falls to CLASSIC and "
  // active" to INACTIVE. A blank alias is replaced by "Skin", yet " x " keeps its blanks.
  server.route("/minecraft/profile", {.body = R"({"skins":[{"id":"a","url":"u","alias":" ","variant":"Slim","state":"Active"},
    {"id":"b","url":"v","alias":" x ","variant":"slim ","state":" active"}],"capes":[{"id":"c","url":"w","state":""}]})"});
  auto skins = list_mc_skins(s);
  ASSERT_TRUE(skins) << skins.error();
  EXPECT_EQ(write_skin_list(*skins), R"([{"id":"a","alias":"Skin","url":"u","variant":"SLIM","state":"ACTIVE"},)"
                                     R"({"id":"b","alias":" x ","url":"v","variant":"CLASSIC","state":"INACTIVE"}])");
  EXPECT_EQ(write_cape_list(*list_mc_capes(s)), R"([{"id":"c","alias":"Cape","url":"w","state":"INACTIVE"}])");
  for (auto& r : server.requests()) {
    // Sent untrimmed; the trailing blank is header padding to any HTTP reader, so only the leading
    // and inner ones can be seen.
    EXPECT_EQ(r.header("Authorization"), "Bearer  tok en");
    EXPECT_EQ(r.header("User-Agent"), "Tarnwick/1.0");
  }

  server.route("/minecraft/profile", {.status = 500});
  // With the log emptied, the count below covers the failing call alone: one request shows that a
  // 500 is not tried again.
  server.clear_log();
  EXPECT_EQ(error_of(list_mc_skins(s)), "Minecraft profile bad response: HTTP 500 Internal Server Error");
  EXPECT_EQ(server.requests().size(), 1u);
  // A skin without an id fails the whole list instead of being left out of it.
  server.route("/minecraft/profile", {.body = R"({"skins":[{"url":"u"}]})"});
  EXPECT_TRUE(error_of(list_mc_skins(s)).starts_with("Failed to parse Minecraft profile: "));
}

TEST_F(SignedInCommands, NoTokenAndNoMicrosoftSignInMakesNoRequest) {
  // Blanks alone count as no token, unlike kToken, whose blanks surround real text.
  sign_in(std::string(" \t"));
  EXPECT_EQ(error_of(list_mc_skins(s)), "Нет активной сессии Minecraft. Войдите через Microsoft на вкладке «Аккаунты».");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SignedInCommands, A401WithoutASignInToRenewEndsWithTheExpiredText) {
  sign_in(std::string("old"));
  server.route("/minecraft/profile", {.status = 401});
  EXPECT_EQ(error_of(list_mc_capes(s)), "Сессия Minecraft истекла. Войдите снова через Microsoft.");
  EXPECT_EQ(server.count("/minecraft/profile"), 1u);
  // The skin change's own list is not renewed.
  EXPECT_EQ(error_of(set_mc_active_skin(s, "a")), "MC_TOKEN_EXPIRED");
  // The profile route still answers 401, so this text shows that the id is checked before the list
  // is asked for.
  EXPECT_EQ(error_of(set_mc_active_skin(s, "  ")), "Skin id is empty");
}

TEST_F(SignedInCommands, WearingASavedSkinPostsItsAddressAndDropsTheOwnAvatar) {
  sign_in(std::string("tok"), std::string(kUuid));
  server.route("/minecraft/profile", {.body = R"({"skins":[{"id":"AbC","url":"https://t/s1","variant":"slim"}]})"});
  server.route("/minecraft/profile/skins", {.status = 200});
  server.route(session_path_for(kUuid), {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/s") + R"("}}})")});
  server.route("/tex/s", {.body = "new-skin"});
  const stdfs::path avatar = *mc_avatar_cache_path(s.folders, kUuid);
  testing::write_file(avatar, "old avatar");

  // " abc " finds "AbC" because the id is trimmed and compared without regard to case. The answer
  // is the texture named by the player's session profile, fetched after the change.
  EXPECT_EQ(set_mc_active_skin(s, " abc ").value_or(""), texture_data_url("new-skin"));
  auto posts = to("/minecraft/profile/skins");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, R"({"url":"https://t/s1","variant":"slim"})");
  EXPECT_FALSE(stdfs::exists(avatar));
  EXPECT_EQ(error_of(set_mc_active_skin(s, "zzz")), "Skin not found in library");

  server.route("/minecraft/profile/skins", {.status = 400});
  // The text ends in a colon and a blank because the refusal's body, which follows them, is empty.
  EXPECT_EQ(error_of(set_mc_active_skin(s, "abc")), "Minecraft skin change failed: HTTP 400 Bad Request: ");
}

TEST_F(SignedInCommands, CapesArePutOrDeletedByTheTrimmedArgument) {
  sign_in(std::string("tok"));
  server.route("/minecraft/profile", {.body = R"({"capes":[{"id":"c1","url":"u","state":"ACTIVE"}]})"});
  server.route("/minecraft/profile/capes/active", {.status = 204});
  // No value, an empty one and blanks alone all mean no cape and must send the same DELETE without
  // a body.
  for (std::optional<std::string_view> id : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                                             std::optional<std::string_view>("  ")}) {
    server.clear_log();
    auto capes = set_mc_active_cape(s, id);
    ASSERT_TRUE(capes) << capes.error();
    // The fake's profile stays the same, so the cape is still ACTIVE after the DELETE: the answer
    // is what the service lists, not a state worked out from the request.
    EXPECT_EQ(write_cape_list(*capes), R"([{"id":"c1","alias":"Cape","url":"u","state":"ACTIVE"}])");
    auto sent = to("/minecraft/profile/capes/active");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_EQ(sent[0].body, "");
  }
  server.clear_log();
  ASSERT_TRUE(set_mc_active_cape(s, std::string_view(" c1 ")));
  auto put = to("/minecraft/profile/capes/active");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].method, "PUT");
  EXPECT_EQ(put[0].body, R"({"capeId":"c1"})");

  server.route("/minecraft/profile/capes/active", {.status = 403, .body = "no"});
  EXPECT_EQ(error_of(set_mc_active_cape(s, std::string_view("c1"))), "Minecraft cape update failed: HTTP 403 Forbidden: no");
}

TEST_F(SignedInCommands, UploadSendsTheVariantThenTheFileAsAForm) {
  sign_in(std::string("tok"));
  server.route("/minecraft/profile/skins", {.status = 200});
  const stdfs::path file = dir / "my skin.bin";
  // The explicit length is needed because of the NUL: without it the string would stop after 8 of
  // its 10 bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  testing::write_file(file, bytes);
  // The outer blanks of the path go, the one inside "my skin.bin" stays. The profile has no player
  // id to look up, so the answer is made from the uploaded bytes themselves.
  EXPECT_EQ(upload_mc_skin(s, " " + file.string() + " ", " SLIM ").value_or(""), texture_data_url(bytes));
  auto posts = to("/minecraft/profile/skins");
  ASSERT_EQ(posts.size(), 1u);
  const std::string type = posts[0].header("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  // The boundary is read back from the header because the test cannot know it beforehand.
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(posts[0].body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n--" +
                               boundary +
                               "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                               "Content-Type: image/png\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n");

  server.clear_log();
  // Only the whole word counts: "Slim model" is not "slim" and goes out as classic.
  EXPECT_TRUE(upload_mc_skin(s, file.string(), "Slim model"));
  EXPECT_NE(to("/minecraft/profile/skins").at(0).body.find("\r\n\r\nclassic\r\n"), std::string::npos);

  server.clear_log();
  // A folder is not accepted as a skin file, and an empty file has a text of its own; both are
  // refused before any request.
  EXPECT_EQ(error_of(upload_mc_skin(s, dir.path().string(), "slim")), "Файл скина не найден");
  testing::write_file(dir / "empty.png", "");
  EXPECT_EQ(error_of(upload_mc_skin(s, (dir / "empty.png").string(), "slim")), "Файл скина пуст");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SignedInCommands, CopyingASkinByNameAnswersNullOnlyForItsOwnTwoOutcomes) {
  sign_in(std::string("tok"));
  // value() throws on a failure, so comparing with nullopt passes only for a success that carries
  // no image.
  EXPECT_EQ(apply_mc_skin_by_username(s, "  ").value(), std::nullopt);
  EXPECT_TRUE(server.requests().empty());

  // The legacy lookup knows no such player.
  server.route("/legacy/users/profiles/minecraft/ghost", {.body = "[]"});
  EXPECT_EQ(apply_mc_skin_by_username(s, "ghost").value(), std::nullopt);

  // A player with a cape only.
  server.route("/minecraft/profile/lookup/name/caped", {.body = R"({"id":")" + std::string(kUuid) + R"("})"});
  server.route(session_path_for(kUuid), {.body = session_profile(R"({"textures":{"CAPE":{"url":"c"}}})")});
  EXPECT_EQ(apply_mc_skin_by_username(s, "caped").value(), std::nullopt);

  // A refused change whose body quotes those words stays a failure.
  server.route(session_path_for(kUuid),
               {.body = session_profile(R"({"textures":{"SKIN":{"url":"https://t/x","metadata":{"model":"SLIM"}}}})")});
  server.route("/minecraft/profile/skins", {.status = 400, .body = "profile was not found; no skin"});
  EXPECT_EQ(error_of(apply_mc_skin_by_username(s, "caped")),
            "Minecraft skin change failed: HTTP 400 Bad Request: profile was not found; no skin");
  EXPECT_EQ(to("/minecraft/profile/skins").back().body, R"({"url":"https://t/x","variant":"slim"})");
}

TEST_F(SignedInCommands, UploadAndCopyDropTheOwnAvatarAndAnswerTheSkinNowWorn) {
  // The id is stored with hyphens and capitals, while the session route and the avatar path below
  // use the plain kUuid, so both are reached only if the id is normalised first.
  sign_in(std::string("tok"), std::string(kHyphenated));
  server.route("/minecraft/profile/skins", {.status = 200});
  server.route(session_path_for(kUuid), {.body = session_profile(R"({"textures":{"SKIN":{"url":")" + server.url("/tex/s") + R"("}}})")});
  server.route("/tex/s", {.body = "worn"});
  const stdfs::path avatar = *mc_avatar_cache_path(s.folders, kUuid);
  const stdfs::path file = dir / "skin.png";
  testing::write_file(file, "uploaded");

  testing::write_file(avatar, "old");
  // With a player id stored, the answer is the session profile's image, "worn", and not the
  // uploaded bytes.
  EXPECT_EQ(upload_mc_skin(s, file.string(), "").value_or(""), texture_data_url("worn"));
  EXPECT_FALSE(stdfs::exists(avatar));

  testing::write_file(avatar, "old");
  // Alex resolves to the signed-in player's own id, so one session profile serves both as the skin
  // to copy and as the skin worn afterwards.
  server.route("/minecraft/profile/lookup/name/Alex", {.body = R"({"id":")" + std::string(kUuid) + R"("})"});
  EXPECT_EQ(apply_mc_skin_by_username(s, " Alex ").value(), texture_data_url("worn"));
  EXPECT_FALSE(stdfs::exists(avatar));
  EXPECT_EQ(to("/minecraft/profile/skins").back().body, R"({"url":")" + server.url("/tex/s") + R"(","variant":"classic"})");
}

}  // namespace
}  // namespace tarnwick::skins
