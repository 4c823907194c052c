// Every Modrinth answer the back end reads, as Modrinth sent or documents it (shared/corpora/api-real/
// modrinth, sources in its SOURCES.md), served by the fake unchanged and read through the commands:
// the dependency resolution (GET /version/{id}, GET /project/{id}/version), the update check
// (POST /version_files, /version_files/update) and the item metadata (POST /version_files,
// GET /projects). Only the keys of a by-hash answer are rewritten, to the SHA-1 of the file the
// profile holds, and the recording's stand-in origin becomes the fake's. Search, tags and a project's
// page are read by the page (ui/e2e).
#include <gtest/gtest.h>

#include "modrinth_fake.hpp"
#include "support/api_real.hpp"
#include "support/query_text.hpp"

namespace tarnwick::modrinth {
namespace {

using namespace testing;  // the fake Modrinth home and its helpers
using nlohmann::json;
using tarnwick::testing::api_real;
using tarnwick::testing::api_real_json;

class RealModrinth : public UpdateCheck {
 protected:
  void SetUp() override {
    UpdateCheck::SetUp();
    serve_versions_by_id();
    server.route_prefix("/v2/project/", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      return FakeResponse{.body = modrinth_project_versions_for(json::parse(project_list), r).dump()};
    });
  }
  // Serves every version of a real list (or one real version) under GET /version/{id}, each as its
  // own object, and the list itself as every project's version list (filtered as Modrinth filters it).
  void serve_versions(const json& versions) {
    std::lock_guard lock(mu);
    for (const auto& v : versions.is_array() ? versions : json::array({versions})) versions_by_id[v.at("id").get<std::string>()] = v;
    if (versions.is_array()) project_list = versions.dump();
  }
  json resolve(const std::string& version_id, const std::string& game = "1.21.1", const std::string& loader = "fabric") {
    auto a = home.run("resolve_modrinth_required_dependencies",
                      {{"versionId", version_id}, {"gameVersion", game}, {"loader", loader}});
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? json::parse(a.text) : json::array();
  }
  static json row(const json& version, bool with_file_id) {
    const json& f = version.at("files").at(0);
    json r = {{"versionId", version.at("id")}, {"projectId", version.at("project_id")}};
    if (with_file_id) r["fileId"] = f.at("id");
    r["url"] = f.at("url");
    r["filename"] = f.at("filename");
    r["sha1"] = f.at("hashes").at("sha1");
    r["skipped"] = false;
    return r;
  }

  std::string project_list = "[]";
};

// The first version of a real list that Modrinth lets through for the game version and loaders.
json first_for(const json& list, const std::string& game, json loaders) {
  for (const auto& v : list)
    if (passes_modrinth_filter(v, loaders, json::array({game}))) return v;
  return json();
}

// A version from each year's answers resolves with its required dependency: files without `id`
// (2024, the documentation) and with one (2026).
TEST_F(RealModrinth, EveryVersionAnswerResolves) {
  TW_NEED_API_REAL();
  const json chunky = api_real_json("modrinth/project-versions-chunky-fabric-1.21.1.json");
  const json fabric_api = api_real_json("modrinth/project-versions-fabric-api.json");
  // Chunky 1.4.16 (2024, no file ids) needs Fabric API by project: the project's real list (2026,
  // ids on every file, newest first, snapshots of 26.1 at its head) answers the build's game version
  // and loader, and its first such version is taken.
  serve_versions(fabric_api);
  serve_versions(chunky[0]);
  const json fabric_121 = first_for(fabric_api, "1.21.1", {"fabric"});
  ASSERT_EQ(fabric_121.value("version_number", ""), "0.116.7+1.21.1");
  EXPECT_EQ(resolve("dPliWter"), json::array({row(fabric_121, true), row(chunky[0], false)}));
  EXPECT_EQ(resolve("dPliWter")[1]["filename"], json("Chunky-1.4.16.jar"));
  // A Quilt build asks for Fabric builds too (Fabric API has no Quilt build); Forge has none at all.
  EXPECT_EQ(resolve("dPliWter", "1.21.1", "quilt").at(0), row(fabric_121, true));
  auto forge = home.run("resolve_modrinth_required_dependencies",
                        {{"versionId", "dPliWter"}, {"gameVersion", "1.21.1"}, {"loader", "forge"}});
  EXPECT_EQ(forge.text, "Не найдена версия проекта P7dR8mSH для Minecraft 1.21.1 и загрузчика forge");

  // Each real project list read as the dependency's list: the first version for its own game version
  // is the one resolved.
  for (const char* list : {"modrinth/project-versions-chunky-fabric-1.21.1.json",
                           "modrinth/project-versions-cloth-config-fabric-1.19.2.json",
                           "modrinth/recorded-2026-project-versions-chunky-fabric.json"}) {
    SCOPED_TRACE(list);
    const json versions = api_real_json(list, server.url());
    ASSERT_FALSE(versions.empty());
    serve_versions(versions);
    const std::string game = versions[0]["game_versions"].back().get<std::string>();
    const json first = first_for(versions, game, {"fabric"});
    ASSERT_TRUE(first.is_object());
    const bool ids = first["files"][0].contains("id");
    EXPECT_EQ(resolve("dPliWter", game).at(0), row(first, ids));
  }

  // The documented version: a file without `id`, a required dependency on itself (taken once).
  const json doc = api_real_json("modrinth/doc-version.json");
  serve_versions(doc);
  EXPECT_EQ(resolve("IIJJKKLL", "1.16.5"), json::array({row(doc, false)}));
}

// The update check reads both lookups as recorded in 2026 and as documented.
TEST_F(RealModrinth, TheUpdateCheckReadsTheLookupsAsSent) {
  TW_NEED_API_REAL();
  home.set_build("1.21.11", "paper");  // the recording's own build: the lookup filters by it
  home.put("mods/LuckPerms-Bukkit-5.5.53.jar", "luckperms");
  const std::string h = hashing::sha1_hex("luckperms");
  current = {{h, api_real_json("modrinth/recorded-2026-version-files.json").begin().value()}};
  latest = {{h, api_real_json("modrinth/recorded-2026-version-files-update.json").begin().value()}};
  auto a = check();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json::parse(a.text),
            json::parse(R"j([{"filename":"LuckPerms-Bukkit-5.5.53.jar","enabled":true,"projectId":"Vebnzrzj",)j"
                        R"j("title":"v5.5.71 (Bukkit)","currentVersionId":"MBSY8toc","currentVersionNumber":"v5.5.53-bukkit",)j"
                        R"j("latestVersionId":"b0mk8uS6","latestVersionNumber":"v5.5.71-bukkit",)j"
                        R"j("latestUrl":"https://cdn.modrinth.com/data/Vebnzrzj/versions/b0mk8uS6/LuckPerms-Bukkit-5.5.71.jar",)j"
                        R"j("latestFilename":"LuckPerms-Bukkit-5.5.71.jar","latestSha1":"fc8bb9919fa77c670b7ed5c284bcb66770ea71fc"}])j"));

  // The documented answer (files without `id`) names the same version both ways: nothing newer.
  const json doc = api_real_json("modrinth/doc-version-files.json");
  home.set_build("1.16.5", "fabric");
  current = {{h, doc.begin().value()}};
  latest = current;
  a = check();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "[]");
}

// The item metadata reads the real by-hash answer and the real projects answer: a title and an icon
// for each file Modrinth knows.
TEST_F(RealModrinth, ItemMetadataReadsTheProjectsAnswer) {
  TW_NEED_API_REAL();
  const json fabric_api = api_real_json("modrinth/project-versions-fabric-api.json");
  const json cloth = api_real_json("modrinth/project-versions-cloth-config-fabric-1.19.2.json", server.url());
  home.put("mods/fabric-api.jar", "fabric api");
  home.put("mods/cloth-config.jar", "cloth config");
  current = {{hashing::sha1_hex("fabric api"), fabric_api[0]}, {hashing::sha1_hex("cloth config"), cloth[0]}};
  const std::string projects = tarnwick::testing::api_real_at("modrinth/projects-fabric-api-cloth-config.json", server.url()).value();
  server.route("/v2/projects", FakeResponse{.body = projects});
  auto a = home.run("resolve_profile_item_metadata", {{"profileId", home.id()}, {"category", "mods"}});
  ASSERT_TRUE(a.ok) << a.text;
  std::map<std::string, json> by_name;
  for (const auto& item : json::parse(a.text)) by_name[item.at("filename").get<std::string>()] = item;
  const json real = json::parse(projects);
  ASSERT_EQ(real.size(), 2u);
  for (const auto& p : real) {
    const std::string file = p.at("slug") == "fabric-api" ? "fabric-api.jar" : "cloth-config.jar";
    SCOPED_TRACE(file);
    EXPECT_EQ(by_name[file]["title"], p.at("title"));
    EXPECT_EQ(by_name[file]["iconUrl"], p.at("icon_url"));
    EXPECT_EQ(by_name[file]["source"], "modrinth");
  }
}

}  // namespace
}  // namespace tarnwick::modrinth
