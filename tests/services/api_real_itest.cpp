// The game's and the loaders' metadata services as they really answer (shared/corpora/api-real, sources
// in its SOURCES.md), served unchanged by one fake and read through the list commands with the
// launcher's own wiring: only the service addresses point at the fake. Quilt meta's per-game loader
// list is not kept: it is made from the kept loader list in the shape Quilt meta's README documents
// (support/api_real.hpp). Modrinth's answers are read in modrinth/api_real_itest.cpp, the name lookups
// and session profiles in skins/public_textures_itest.cpp.
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/loader_commands.hpp"
#include "commands/version_commands.hpp"
#include "core/cancel.hpp"
#include "fakes/fake_server.hpp"
#include "support/api_real.hpp"
#include "support/command_runner.hpp"
#include "support/corpora.hpp"
#include "support/env_guard.hpp"

namespace tarnwick {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using testing::api_real;
using testing::api_real_json;

// NeoForge's first line is its own artifact, net/neoforged/forge, versions named "1.20.1-47.1.106":
// its metadata in the shape of the real neoforge one, with the stray "47.1.107" it carries.
std::string neoforge_first_line_metadata() {
  std::string first_line = "<metadata>\n  <groupId>net.neoforged</groupId>\n  <artifactId>forge</artifactId>\n  <versioning>\n"
                           "    <latest>1.20.1-47.1.106</latest>\n    <release>1.20.1-47.1.106</release>\n    <versions>\n";
  for (int build = 0; build <= 106; ++build) first_line += "      <version>1.20.1-47.1." + std::to_string(build) + "</version>\n";
  first_line += "      <version>47.1.107</version>\n    </versions>\n    <lastUpdated>20240308123456</lastUpdated>\n"
                "  </versioning>\n</metadata>\n";
  return first_line;
}

class RealMetadata : public ::testing::Test {
 protected:
  RealMetadata() {
    env_.set("TARNWICK_GAME_META_URL", server.url("/mojang"));
    env_.set("TARNWICK_FABRIC_META_URL", server.url("/fabric"));
    env_.set("TARNWICK_QUILT_META_URL", server.url("/quilt"));
    env_.set("TARNWICK_FORGE_FILES_URL", server.url("/forge"));
    env_.set("TARNWICK_FORGE_MIRROR_URL", server.url("/mirror"));
    env_.set("TARNWICK_NEOFORGE_MAVEN_URL", server.url("/neo"));
    env_.set("PLATFORM_API_BASE_URL", server.url("/platform"));
    commands_env.folders = testing::folders_under(dir.path());
    download_cancel_flag() = false;
  }
  void SetUp() override {
    TW_NEED_API_REAL();
    const auto serve = [this](const std::string& path, const char* file) {
      server.route(path, FakeResponse{.body = api_real(file).value()});
    };
    serve("/mojang/mc/game/version_manifest_v2.json", "mojang/version_manifest_v2.json");
    serve("/fabric/v2/versions/game", "fabric/versions-game.json");
    serve("/fabric/v2/versions/loader/1.19.2", "fabric/versions-loader-1.19.2.json");
    serve("/forge/maven/net/minecraftforge/forge/promotions_slim.json", "forge/promotions_slim.json");
    serve("/neo/net/neoforged/neoforge/maven-metadata.xml", "neoforge/neoforge-maven-metadata.xml");
    server.route("/neo/net/neoforged/forge/maven-metadata.xml", FakeResponse{.body = neoforge_first_line_metadata()});
    server.route("/quilt/v3/versions/loader/1.21.1", FakeResponse{.body = testing::quilt_loaders_for_game("1.21.1")});
  }
  json run(std::span<const commands::CommandDef> table, std::string cmd, json args = json::object()) {
    auto a = testing::run_command_row(table, commands_env, std::move(cmd), std::move(args));
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? json::parse(a.text) : json();
  }
  json loaders(std::string cmd, json args = json::object()) {
    return run(commands::loader_group::commands, std::move(cmd), std::move(args));
  }
  static std::vector<std::string> field(const json& rows, const char* key, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n && i < rows.size(); ++i) out.push_back(rows[i].at(key).get<std::string>());
    return out;
  }

  fakes::FakeServer server;
  testing::EnvGuard env_;
  testing::TempDir dir{"api-real"};
  commands::Env commands_env;
};

TEST_F(RealMetadata, TheGamesManifestListsEveryVersionNewestFirst) {
  const json manifest = api_real_json("mojang/version_manifest_v2.json");
  const json all = run(commands::version_group::commands, "fetch_all_versions");
  ASSERT_EQ(all.size(), manifest.at("versions").size());
  EXPECT_EQ(all[0], (json{{"id", "26.3-snapshot-9"}, {"version_type", "snapshot"},
                          {"url", manifest["versions"][0]["url"]}, {"release_time", "2026-08-17T11:46:16+00:00"}}));
  const json releases = run(commands::version_group::commands, "fetch_vanilla_releases");
  EXPECT_EQ(releases.at(0).at("id"), manifest.at("latest").at("release"));
}

TEST_F(RealMetadata, FabricListsItsLoadersAndGameVersions) {
  const json rows = loaders("fetch_fabric_loaders", {{"gameVersion", "1.19.2"}});
  EXPECT_EQ(rows.size(), api_real_json("fabric/versions-loader-1.19.2.json").size());
  EXPECT_EQ(rows.at(0), (json{{"version", "0.14.12"}, {"channel", "stable"}}));
  // The game versions Fabric supports, among the manifest's releases.
  const json games = run(commands::version_group::commands, "fetch_versions_for_loader",
                         {{"loader", "fabric"}, {"showSnapshots", false}, {"showAlpha", false}});
  ASSERT_FALSE(games.empty());
  EXPECT_EQ(games.at(0).at("id"), "1.20.1");
}

TEST_F(RealMetadata, QuiltOffersItsNewestLoaderFirst) {
  const json rows = loaders("fetch_quilt_loaders", {{"gameVersion", "1.21.1"}});
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(field(rows, "version", 5),
            (std::vector<std::string>{"0.30.1-beta.3", "0.30.1-beta.2", "0.30.1-beta.1", "0.30.0", "0.30.0-beta.8"}));
}

TEST_F(RealMetadata, ForgeGivesOnePromotedBuildPerGameVersion) {
  const json rows = loaders("fetch_forge_versions");
  const json promos = api_real_json("forge/promotions_slim.json").at("promos");
  std::set<std::string> games;
  for (const auto& [key, build] : promos.items()) games.insert(key.substr(0, key.rfind('-')));
  ASSERT_EQ(rows.size(), games.size());
  for (const auto& r : rows) {
    const std::string game = r.at("mc_version");
    const std::string build = r.at("forge_build");
    const std::string promoted =
        promos.contains(game + "-recommended") ? promos.at(game + "-recommended") : promos.at(game + "-latest");
    EXPECT_EQ(build, promoted) << game;
    EXPECT_EQ(r.at("id"), game + "-forge-" + build);
  }
}

TEST_F(RealMetadata, NeoForgeBuildsNameTheGamesOwnVersions) {
  const json rows = loaders("fetch_neoforge_versions");
  std::set<std::string> listed;
  const json manifest = api_real_json("mojang/version_manifest_v2.json");
  for (const auto& v : manifest.at("versions")) listed.insert(v.at("id").get<std::string>());
  ASSERT_GT(rows.size(), 1000u);
  for (const auto& r : rows) EXPECT_TRUE(listed.contains(r.at("mc_version").get<std::string>())) << r.dump();
  std::set<std::string> builds_for_121;
  for (const auto& r : rows)
    if (r.at("mc_version") == "1.21") builds_for_121.insert(r.at("neoforge_build").get<std::string>());
  EXPECT_TRUE(builds_for_121.contains("21.0.167"));
  EXPECT_TRUE(builds_for_121.contains("21.0.0-beta"));
  // The first line's builds are listed for 1.20.1 too, with their own artifact's installer.
  const auto first = std::find_if(rows.begin(), rows.end(), [](const json& r) { return r.at("neoforge_build") == "47.1.84"; });
  ASSERT_NE(first, rows.end());
  EXPECT_EQ(first->at("id"), "1.20.1-neoforge-47.1.84");
  EXPECT_EQ(first->at("installer_url"), server.url("/neo/net/neoforged/forge/1.20.1-47.1.84/forge-1.20.1-47.1.84-installer.jar"));
  const auto versions_of = [](const json& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r.at("version").get<std::string>());
    return out;
  };
  EXPECT_TRUE(versions_of(loaders("fetch_neoforge_builds_for_game", {{"gameVersion", "1.21"}})).contains("21.0.167"));
  EXPECT_TRUE(versions_of(loaders("fetch_neoforge_builds_for_game", {{"gameVersion", "26.1"}})).contains("26.1.0.19-beta"));
}

// NeoForge's first line is its own artifact, net/neoforged/forge, versions named "1.20.1-47.1.106"
// (its metadata in the shape of the real neoforge one, with the stray "47.1.107" it carries); the
// real packs that name NeoForge 47.1.x for 1.20.1 find their build listed.
TEST_F(RealMetadata, NeoForgeForTheFirstLinesGameListsItsOwnArtifact) {
  std::set<std::string> listed;
  for (const auto& r : loaders("fetch_neoforge_builds_for_game", {{"gameVersion", "1.20.1"}})) listed.insert(r.at("version").get<std::string>());
  EXPECT_EQ(listed.size(), 107u);
  EXPECT_FALSE(listed.contains("47.1.107"));
  const auto corpora = testing::corpora_dir();
  ASSERT_TRUE(corpora);
  const json mrpack = json::parse(testing::read_file(*corpora / "mrpack-real/17-greg-forge-and-neoforge.json").value_or("{}"));
  const json cf = json::parse(testing::read_file(*corpora / "cf-real/08-mineoptimiz-neoforge-empty.json").value_or("{}"));
  ASSERT_EQ(mrpack["dependencies"]["minecraft"], "1.20.1");
  ASSERT_EQ(cf["minecraft"]["version"], "1.20.1");
  EXPECT_TRUE(listed.contains(mrpack["dependencies"]["neoforge"].get<std::string>()));
  EXPECT_TRUE(listed.contains(cf["minecraft"]["modLoaders"][0]["id"].get<std::string>().substr(std::string("neoforge-").size())));
  // Other games do not ask for the first line's list.
  loaders("fetch_neoforge_builds_for_game", {{"gameVersion", "1.21"}});
  EXPECT_EQ(server.count("/neo/net/neoforged/forge/maven-metadata.xml"), 1u);
}

}  // namespace
}  // namespace tarnwick
