/*
 * Checks how the version lists of Fabric, Quilt, Forge and NeoForge are fetched, ordered, marked
 * with channels and given installer links. Each test puts replies on the fake server, calls a
 * fetch function with sources() and mostly compares the compact JSON or the error text that answer
 * makes of the result. The list of Forge builds joins two documents, versions from the Maven
 * metadata and channels from the promotions, and reads the settings in folders for its fallback.
 * The cancel flag outlives a single test, so the fixture resets it around each one.
 */
#include "services/loaders/version_lists.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/install_support.hpp"
#include "services/settings/service.hpp"
#include "support/api_real.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using fakes::FakeResponse;

class LoaderLists : public ::testing::Test {
 protected:
  void SetUp() override { download_cancel_flag() = false; }
  // Runs after a failed ASSERT as well, so a test that set the flag cannot pass it on to other
  // tests in the same process.
  void TearDown() override { download_cancel_flag() = false; }

  // Every source has its own path prefix on the one server, so a test can fail the mirror alone or
  // count the requests that reached the official Maven.
  LoaderListSources sources() {
    return LoaderListSources{client,
                             waits.fn(),
                             server.url("/fabric"),
                             server.url("/quilt"),
                             server.url("/files"),
                             server.url("/mirror"),
                             server.url("/maven"),
                             versions::NeoForgeSource{client, server.url("/neo"), waits.fn()}};
  }
  template <class T>
  static std::string answer(const std::expected<T, std::string>& r) {
    // Success and failure become one string, so a single comparison covers both. No JSON list
    // starts with the error prefix, so the two cannot be confused.
    return r ? json::to_compact(*r) : "error: " + r.error();
  }
  void forge_fallback(bool on) {
    // The stored settings are read first, so only the fallback switch changes and the other values
    // are written back as they were.
    auto s = settings::get_settings(folders);
    s.forge_proxy_fallback = on;
    ASSERT_TRUE(settings::set_settings(folders, s));
  }

  fakes::FakeServer server;
  http::Client client{http::shared_client_config()};
  testing::WaitLog waits;
  testing::TempDir dir{"lists"};
  Folders folders = testing::folders_under(dir.path());
};

TEST_F(LoaderLists, FabricRowsFollowTheServiceEdgeCases) {
  const std::string long_tail(300, 'z');
  // Six two-byte letters stand before the cut. The bracket, 150 spaces and the six letters make
  // 157 characters, which leaves room for 43 of the x to reach 200. Counted in bytes they make
  // 163, and only 37 would fit.
  const std::string cyrillic = "[" + std::string(150, ' ') + "\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf" +
                               std::string(100, 'x') + "]";
  // One bad row fails the whole list instead of being dropped. For build, -1 lies just below the
  // unsigned 32-bit range and 4294967296, which is 2^32, just above it.
  struct Case {
    std::string body;
    std::string expected;  // the answer, or the start of "error: ..."
    // Compared with the end of the answer; left empty, it is not checked.
    std::string contains = {};
  } cases[] = {
      {"[]", "[]"},
      // The service marks only its newest loader stable: an older release is no beta for that, while
      // a pre-release or a build suffix is, whatever the mark says is missing.
      {R"([{"loader":{"version":"0.15.0"}},{"loader":{"version":"0.16.0","build":3,"stable":true,"maven":"x"}},)"
       R"({"loader":{"version":"0.16.1-beta.2"}},{"loader":{"version":"0.7.2+build.174"}}])",
       R"([{"version":"0.16.1-beta.2","channel":"beta"},{"version":"0.16.0","channel":"stable"},)"
       R"({"version":"0.15.0","channel":"stable"},{"version":"0.7.2+build.174","channel":"beta"}])"},
      // Equal by order, different texts: both stay; the same text twice: the stable one stays.
      {R"([{"loader":{"version":"0.16.0.0"}},{"loader":{"version":"0.16.0","stable":true}},)"
       R"({"loader":{"version":"0.15.0-beta"}},{"loader":{"version":"0.15.0-beta","stable":true}}])",
       R"([{"version":"0.16.0.0","channel":"stable"},{"version":"0.16.0","channel":"stable"},{"version":"0.15.0-beta","channel":"stable"}])"},
      {R"([{"intermediary":{}}])", "error: Ошибка разбора списка Fabric: missing field `loader`"},
      {R"([{"loader":{"build":1}}])", "error: Ошибка разбора списка Fabric: missing field `version`"},
      {R"([{"loader":{"version":"1","build":-1}}])", "error: Ошибка разбора списка Fabric: invalid value: integer `-1`"},
      {R"([{"loader":{"version":"1","build":4294967296}}])", "error: Ошибка разбора списка Fabric: invalid value"},
      {"[] x", "error: Ошибка разбора списка Fabric: trailing characters", ". Первые символы ответа: [] x"},
      // The excerpt is 200 characters, not bytes; a shorter answer is quoted whole.
      {"{" + long_tail, "error: Ошибка разбора списка Fabric: ", ". Первые символы ответа: {" + std::string(199, 'z')},
      {cyrillic, "error: Ошибка разбора списка Fabric: ",
       ". Первые символы ответа: [" + std::string(150, ' ') + "\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf\xd0\xaf" +
           std::string(43, 'x')},
  };
  for (const Case& c : cases) {
    // The same route is set again for each case, so the latest reply has to be the one served.
    server.route("/fabric/v2/versions/loader/1.20.1", FakeResponse{.body = c.body});
    const std::string got = answer(fetch_fabric_loaders(sources(), "1.20.1"));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.body.substr(0, 60) << " -> " << got;
    if (!c.contains.empty()) {
      EXPECT_TRUE(got.ends_with(c.contains)) << got;
    }
  }
  // The excerpt of the long answer stops at 200 characters exactly.
  server.route("/fabric/v2/versions/loader/1.20.1", FakeResponse{.body = "{" + long_tail});
  // The answer has 301 characters, the brace being the first, so 199 z remain after it. A cut one
  // character later would leave 200 and no longer match.
  EXPECT_TRUE(answer(fetch_fabric_loaders(sources(), "1.20.1")).ends_with("{" + std::string(199, 'z')));
}

TEST_F(LoaderLists, FabricRequestFailuresAreTheRequestErrorAndTheCancelFlagIsNotRead) {
  server.route("/fabric/v2/versions/loader/1.20.1", FakeResponse{.status = 403, .body = "no"});
  // The message carries the status with its reason, the address asked and the body of the reply,
  // so a refusal can be understood from the text alone.
  EXPECT_EQ(answer(fetch_fabric_loaders(sources(), "1.20.1")),
            "error: Ошибка запроса списка Fabric: HTTP 403 Forbidden для " + server.url("/fabric/v2/versions/loader/1.20.1") + ": no");
  // A cancel left behind by a paused or cancelled install stops no list, and no list clears it.
  server.route("/quilt/v3/versions/loader/1.20.1", FakeResponse{.body = R"([{"loader":{"version":"0.16.0","build":1}}])"});
  download_cancel_flag() = true;
  EXPECT_EQ(answer(fetch_quilt_loaders(sources(), "1.20.1")), R"([{"version":"0.16.0","channel":"stable"}])");
  EXPECT_TRUE(download_cancel_flag());
}

TEST_F(LoaderLists, AVersionOrderCycleInALongListSortsAndKeepsEveryRow) {
  std::string body = "[";
  std::set<std::string> sent;
  for (int i = 0; i < 5000; ++i) {
    // If numbers compare as numbers and mixed parts as text, then 9 < 10, 10 < 1a and 1a < 9,
    // which is a circle. std::sort needs a strict weak ordering, and with a comparison like this
    // its behaviour is undefined.
    std::string v = i % 3 == 0 ? "10" : i % 3 == 1 ? "1a" : "9";
    // Ending in i makes each text unique, so no row may be merged with another as a duplicate.
    v += "." + std::to_string(i % 97) + (i % 5 == 0 ? "b" : "") + "." + std::to_string(i);
    // The first three rows are the bare heads 10, 1a and 9, so the circle is also there without
    // any further parts.
    if (i < 3) v = i == 0 ? "10" : i == 1 ? "1a" : "9";
    sent.insert(v);
    body += (i ? "," : "") + std::string(R"({"loader":{"version":")") + v + R"("}})";
  }
  server.route("/fabric/v2/versions/loader/x", FakeResponse{.body = body + "]"});
  auto rows = fetch_fabric_loaders(sources(), "x");
  ASSERT_TRUE(rows) << rows.error();
  std::set<std::string> got;
  for (const auto& r : *rows) got.insert(r.version);
  // The count shows a row that was lost or doubled, the set below one whose text was changed. The
  // order is not checked, since a circle has no right one.
  EXPECT_EQ(rows->size(), 5000u);
  EXPECT_EQ(got, sent);
}

// Quilt's `build` is only the number after a version's last dot, so the rows are ordered by the
// versions themselves: a release above its own betas, as Quilt meta lists them.
TEST_F(LoaderLists, QuiltRowsAreOrderedByVersionWithChannelsFromTheirText) {
  // Nine rows go in and eight come out, because 0.18.0-RC.2 is listed twice. The build may be
  // negative or absent, and 0.16.0-beta.9 has a higher build than 0.16.0 to show that the number
  // does not decide the order.
  server.route("/quilt/v3/versions/loader/1.20.1",
               FakeResponse{.body = R"([{"loader":{"version":"0.17.0","build":-2}},)"
                                    R"({"loader":{"version":"0.18.0-Beta.1","build":5}},)"
                                    R"({"loader":{"version":"0.18.0-RC.2","build":7}},)"
                                    R"({"loader":{"version":"0.19.0-Pre.1"}},)"
                                    R"({"loader":{"version":"0.20.0-SNAPSHOT","build":7}},)"
                                    R"({"loader":{"version":"0.21.0-Alpha-beta","build":9}},)"
                                    R"({"loader":{"version":"0.16.0","build":1}},)"
                                    R"({"loader":{"version":"0.16.0-beta.9","build":9}},)"
                                    R"({"loader":{"version":"0.18.0-RC.2","build":1}}])"});
  // Channel words are found in any letter case. Pre, RC and SNAPSHOT all count as beta, and alpha
  // wins where a text names both, as in 0.21.0-Alpha-beta.
  EXPECT_EQ(answer(fetch_quilt_loaders(sources(), "1.20.1")),
            R"([{"version":"0.21.0-Alpha-beta","channel":"alpha"},{"version":"0.20.0-SNAPSHOT","channel":"beta"},)"
            R"({"version":"0.19.0-Pre.1","channel":"beta"},{"version":"0.18.0-RC.2","channel":"beta"},)"
            R"({"version":"0.18.0-Beta.1","channel":"beta"},{"version":"0.17.0","channel":"stable"},)"
            R"({"version":"0.16.0","channel":"stable"},{"version":"0.16.0-beta.9","channel":"beta"}])");
  // 2147483648 is 2^31, one more than a signed 32-bit number holds. Quilt's build is signed,
  // unlike Fabric's, which refuses -1.
  server.route("/quilt/v3/versions/loader/1.20.1", FakeResponse{.body = R"([{"loader":{"version":"1","build":2147483648}}])"});
  EXPECT_TRUE(answer(fetch_quilt_loaders(sources(), "1.20.1")).starts_with("error: Ошибка разбора списка Quilt: invalid value"));

  // Quilt meta's real list: every one of its 300 loaders, newest first.
  TW_NEED_API_REAL();
  server.route("/quilt/v3/versions/loader/1.20.1", FakeResponse{.body = testing::quilt_loaders_for_game("1.20.1")});
  auto rows = fetch_quilt_loaders(sources(), "1.20.1");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 300u);
  // The newest row is a beta: 0.30.1-beta.3 belongs to a later release than 0.30.0, so it stands
  // above it.
  EXPECT_EQ((*rows)[0], (versions::LoaderVersionEntry{"0.30.1-beta.3", versions::LoaderVersionChannel::beta}));
  EXPECT_EQ((*rows)[3], (versions::LoaderVersionEntry{"0.30.0", versions::LoaderVersionChannel::stable}));
  // Directly below its release at index 3, so a release comes before its own betas in the real
  // data too.
  EXPECT_EQ((*rows)[4].version, "0.30.0-beta.8");
  // The real file's last entry must also be the last row, so the sort has not moved the oldest end
  // of the list.
  EXPECT_EQ(rows->back().version, testing::api_real_json("quilt/versions-loader.json").back().at("version").get<std::string>());
}

TEST_F(LoaderLists, ForgePromotionsGiveOneBuildPerGameVersionInByteOrder) {
  // For 1.20.1 the recommended 47.2.0 is chosen over the newer latest 47.2.20; a game version with
  // only one of the two marks uses that one. Keys ending in neither mark, here junk and
  // 1.12-weird, give no row.
  server.route("/files/maven/net/minecraftforge/forge/promotions_slim.json",
               FakeResponse{.body = R"({"homepage":"x","promos":{"1.20.1-latest":"47.2.20","1.20.1-recommended":"47.2.0",)"
                                    R"("1.9-latest":"12.16.1.1887","1.8.9-recommended":"11.15.1.2318",)"
                                    R"("1.7.10_pre4-latest":"10.12.2.1147","junk":"1","1.12-weird":"2"}})"});
  download_cancel_flag() = true;
  auto rows = fetch_forge_versions(sources());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_TRUE(download_cancel_flag());  // a cancelled install is not revived
  // The list is read under /files, but the installer links lead to the mirror.
  const std::string base = server.url("/mirror/net/minecraftforge/forge");
  // Game versions run downwards by byte, not by number: 1.9, 1.8.9, 1.7.10_pre4 and then 1.20.1,
  // because their third characters are 9, 8, 7 and 2.
  EXPECT_EQ(json::to_compact(*rows),
            R"([{"id":"1.9-forge-12.16.1.1887","mc_version":"1.9","forge_build":"12.16.1.1887","installer_url":")" + base +
                R"(/1.9-12.16.1.1887/forge-1.9-12.16.1.1887-installer.jar"},)"
                R"({"id":"1.8.9-forge-11.15.1.2318","mc_version":"1.8.9","forge_build":"11.15.1.2318","installer_url":")" +
                base + R"(/1.8.9-11.15.1.2318/forge-1.8.9-11.15.1.2318-installer.jar"},)"
                R"({"id":"1.7.10_pre4-forge-10.12.2.1147","mc_version":"1.7.10_pre4","forge_build":"10.12.2.1147","installer_url":")" +
                base + R"(/1.7.10_pre4-10.12.2.1147/forge-1.7.10_pre4-10.12.2.1147-installer.jar"},)"
                R"({"id":"1.20.1-forge-47.2.0","mc_version":"1.20.1","forge_build":"47.2.0","installer_url":")" + base +
                R"(/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"}])");

  server.route("/files/maven/net/minecraftforge/forge/promotions_slim.json", FakeResponse{.body = R"({"promo":{}})"});
  // The reply is 12 characters long, so column 12 is its closing brace, where it is certain that
  // promos will not come.
  EXPECT_EQ(answer(fetch_forge_versions(sources())),
            "error: Ошибка разбора Forge promotions JSON: missing field `promos` at line 1 column 12");
  server.route("/files/maven/net/minecraftforge/forge/promotions_slim.json", FakeResponse{.status = 403, .body = "x"});
  EXPECT_TRUE(answer(fetch_forge_versions(sources())).starts_with("error: Ошибка загрузки Forge promotions: HTTP 403 Forbidden для "));
}

TEST_F(LoaderLists, ForgeBuildsOfOneGameVersionTakeTheirChannelsFromThePromotions) {
  // The text after the game version and its dash is the build. A repeated game version at the end
  // is cut off and spaces are trimmed, so 1614 appears twice but gives one row. An empty build is
  // dropped, and 1.7.100 does not pass for 1.7.10, because the dash must follow at once.
  const std::string xml = "<metadata><versioning><versions>"
                          "<version>1.7.10-10.13.4.1614-1.7.10</version><version>1.7.10-10.13.4.1558</version>"
                          "<version> 1.7.10-10.13.4.1614 </version><version>1.7.10-</version>"
                          "<version>1.7.10-10.13.4.1600</version><version>1.7.10-10.13.0.1180beta</version>"
                          "<version>1.7.100-1.0</version><version>1.7.10-10.13.4.1558</version>"
                          "</versions></versioning></metadata>";
  server.route("/mirror/net/minecraftforge/forge/maven-metadata.xml", FakeResponse{.body = xml});
  const std::string promos = "/files/maven/net/minecraftforge/forge/promotions_slim.json";
  // The 1.7.1 entry names build 1614 on purpose: a promotion of another game version must not mark
  // the build here.
  server.route(promos, FakeResponse{.body = R"({"promos":{"1.7.10-latest":"10.13.4.1600","1.7.10-recommended":"10.13.4.1558",)"
                                            R"("1.7.1-recommended":"10.13.4.1614"}})"});
  // Latest gives beta and recommended gives stable. 1614 has no promotion and no mark in its text,
  // so it has no channel at all, while 10.13.0.1180beta gets its channel from the text alone.
  EXPECT_EQ(answer(fetch_forge_builds_for_game(folders, sources(), "1.7.10")),
            R"([{"version":"10.13.4.1614"},{"version":"10.13.4.1600","channel":"beta"},)"
            R"({"version":"10.13.4.1558","channel":"stable"},{"version":"10.13.0.1180beta","channel":"beta"}])");
  // One build both latest and recommended is stable; without the promotions the channels come from the text.
  server.route(promos, FakeResponse{.body = R"({"promos":{"1.7.10-latest":"10.13.4.1614","1.7.10-recommended":"10.13.4.1614"}})"});
  EXPECT_TRUE(answer(fetch_forge_builds_for_game(folders, sources(), "1.7.10")).starts_with(R"([{"version":"10.13.4.1614","channel":"stable"})"));
  server.route(promos, FakeResponse{.status = 403});
  // Losing the promotions is no failure of the list: each build is still there and only the
  // promoted channels are gone.
  EXPECT_EQ(answer(fetch_forge_builds_for_game(folders, sources(), "1.7.10")),
            R"([{"version":"10.13.4.1614"},{"version":"10.13.4.1600"},{"version":"10.13.4.1558"},)"
            R"({"version":"10.13.0.1180beta","channel":"beta"}])");
}

TEST_F(LoaderLists, AMirrorFailureFallsBackToTheOfficialMavenOnlyWhenAllowed) {
  const std::string mirror = "/mirror/net/minecraftforge/forge/maven-metadata.xml";
  const std::string official = "/maven/net/minecraftforge/forge/maven-metadata.xml";
  server.route(mirror, FakeResponse{.status = 403, .body = "blocked"});
  // The version elements are found without the usual metadata around them.
  server.route(official, FakeResponse{.body = "<version>1.20.1-47.2.0</version>"});
  // With no promotions the fallback's row carries no channel, which keeps the expected answers
  // below short.
  server.route("/files/maven/net/minecraftforge/forge/promotions_slim.json", FakeResponse{.status = 403});

  forge_fallback(false);
  EXPECT_EQ(answer(fetch_forge_builds_for_game(folders, sources(), "1.20.1")),
            "error: Ошибка загрузки Forge metadata: HTTP 403 Forbidden для " + server.url(mirror) + ": blocked");
  // The message alone would not show a needless request, so the count proves that the official
  // Maven was not asked.
  EXPECT_EQ(server.count(official), 0u);

  forge_fallback(true);
  EXPECT_EQ(answer(fetch_forge_builds_for_game(folders, sources(), "1.20.1")), R"([{"version":"47.2.0"}])");
  server.route(official, FakeResponse{.status = 403, .body = "also"});
  // When both fail, the message names both addresses with their replies, the mirror first, so
  // neither cause hides the other.
  EXPECT_EQ(answer(fetch_forge_builds_for_game(folders, sources(), "1.20.1")),
            "error: Ошибка загрузки Forge metadata с зеркала: HTTP 403 Forbidden для " + server.url(mirror) +
                ": blocked; официальный Maven: HTTP 403 Forbidden для " + server.url(official) + ": also");
}

TEST_F(LoaderLists, NeoForgeVersionsSkipWhatNamesNoGameVersion) {
  // The first two numbers give the game version: 21.1.10 belongs to 1.21.1 and 20.4.80-beta to
  // 1.20.4. beta-1 and 21.x.1 lack numbers there and are skipped, and the second 21.1.9 adds no
  // row.
  server.route("/neo/net/neoforged/neoforge/maven-metadata.xml",
               FakeResponse{.body = "<version>21.1.10</version><version>21.1.9</version><version>21.1.100</version>"
                                    "<version>beta-1</version><version>21.x.1</version><version>20.4.80-beta</version>"
                                    "<version>21.1.9</version><version>21.1.0-beta</version>"});
  // The first line's own artifact: its builds under the game's version, and a stray one without it.
  server.route("/neo/net/neoforged/forge/maven-metadata.xml",
               FakeResponse{.body = "<version>1.20.1-47.1.3</version><version>1.20.1-47.1.106</version><version>47.1.107</version>"});
  download_cancel_flag() = true;
  auto rows = fetch_neoforge_versions(sources());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_TRUE(download_cancel_flag());  // neither read nor cleared
  std::vector<std::string> order;
  for (const auto& r : *rows) order.push_back(r.id);
  // The rows run downwards by the bytes of the build, so 47.1.3 stands above 47.1.106 and 21.1.9
  // above 21.1.100. The game version does not decide: the 1.20.1 rows come before those of 1.21.1,
  // because 47 sorts above 21.
  EXPECT_EQ(order, (std::vector<std::string>{"1.20.1-neoforge-47.1.3", "1.20.1-neoforge-47.1.106", "1.21.1-neoforge-21.1.9",
                                             "1.21.1-neoforge-21.1.100", "1.21.1-neoforge-21.1.10",
                                             "1.21.1-neoforge-21.1.0-beta", "1.20.4-neoforge-20.4.80-beta"}));
  // The id and neoforge_build use the bare build, but the link needs the artifact's full version,
  // 1.20.1-47.1.106, and the name forge instead of neoforge.
  EXPECT_EQ(json::to_compact((*rows)[1]),
            R"({"id":"1.20.1-neoforge-47.1.106","mc_version":"1.20.1","neoforge_build":"47.1.106","installer_url":")" +
                server.url("/neo/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar") + R"("})");
  EXPECT_EQ(json::to_compact(rows->front()),
            R"({"id":"1.20.1-neoforge-47.1.3","mc_version":"1.20.1","neoforge_build":"47.1.3","installer_url":")" +
                server.url("/neo/net/neoforged/forge/1.20.1-47.1.3/forge-1.20.1-47.1.3-installer.jar") + R"("})");

  // Here the builds are ordered as versions, so 21.1.100 comes first and 21.1.9 after 21.1.10,
  // unlike the byte order of the full list above.
  EXPECT_EQ(answer(fetch_neoforge_builds_for_game(sources(), "1.21.1")),
            R"([{"version":"21.1.100"},{"version":"21.1.10"},{"version":"21.1.9"},{"version":"21.1.0-beta","channel":"beta"}])");
}

}  // namespace
}  // namespace tarnwick::loaders
