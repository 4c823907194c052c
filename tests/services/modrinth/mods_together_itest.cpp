// Mods that must load together, through the launcher's command rows against Modrinth's real Fabric API
// list (shared/corpora/api-real/modrinth/project-versions-fabric-api.json), filtered as Modrinth
// filters it: a dependency the folder already holds in another version is that file, a Quilt build
// runs Fabric mods, and a mod that declares an installed one incompatible is refused.
#include <gtest/gtest.h>

#include "core/hashing.hpp"
#include "modrinth_fake.hpp"

namespace tarnwick::modrinth {
namespace {

using namespace testing;  // the fake Modrinth home and its helpers
using nlohmann::json;
using tarnwick::testing::api_real_json;

constexpr const char* fabric_api_project = "P7dR8mSH";

class ModsTogether : public UpdateCheck {
 protected:
  void SetUp() override {
    UpdateCheck::SetUp();
    serve_versions_by_id();
    server.route(std::string("/v2/project/") + fabric_api_project + "/version", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      return FakeResponse{.body = modrinth_project_versions_for(fabric_api, r).dump()};
    });
    fabric_api = api_real_json("modrinth/project-versions-fabric-api.json");
    for (auto& v : fabric_api) {
      const std::string number = v.value("version_number", "");
      // The two 1.20.1 builds this test installs are served by the fake, with the bytes' hashes.
      if (number == "0.92.5+1.20.1" || number == "0.92.7+1.20.1") v = served(v, "fabric api " + number);
      versions_by_id[v.at("id").get<std::string>()] = v;
    }
  }

  // The version with its first file served here as `bytes`, with their hashes.
  json served(json v, const std::string& bytes) {
    json& f = v["files"][0];
    f["url"] = serve(f.at("filename").get<std::string>(), bytes);
    f["hashes"] = {{"sha1", hashing::sha1_hex(bytes)}, {"sha512", hashing::sha512_hex(bytes)}};
    return v;
  }
  const json& fabric_api_build(const std::string& number) {
    for (const auto& v : fabric_api)
      if (v.value("version_number", "") == number) return v;
    static const json none;
    ADD_FAILURE() << "no Fabric API " << number;
    return none;
  }
  // Fabric API 0.92.5+1.20.1 in mods/, known to Modrinth by its bytes.
  void put_fabric_api_0925(const std::string& as = "fabric-api-0.92.5+1.20.1.jar") {
    home.put("mods/" + as, "fabric api 0.92.5+1.20.1");
    current[hashing::sha1_hex("fabric api 0.92.5+1.20.1")] = fabric_api_build("0.92.5+1.20.1");
  }
  // A mod "<id>.jar" with the given dependencies, served here.
  void offer_mod(const std::string& id, json deps) {
    json v = version_json(id, serve(id + ".jar", "mod " + id), std::move(deps), {{"sha1", hashing::sha1_hex("mod " + id)}});
    std::lock_guard lock(mu);
    versions_by_id[id] = v;
  }
  static json on_project(const std::string& project, const std::string& type) {
    return {{"version_id", nullptr}, {"project_id", project}, {"file_name", nullptr}, {"dependency_type", type}};
  }
  tarnwick::testing::CommandAnswer install(const std::string& id, const std::string& loader = "fabric") {
    return home.run("download_modrinth_with_dependencies", {{"category", "mods"}, {"versionId", id},
                                                            {"gameVersion", "1.20.1"}, {"loader", loader},
                                                            {"profileId", home.id()}});
  }
  std::vector<std::string> mods() { return names_sorted(home.profile() / "mods"); }

  json fabric_api;
};

// The folder's older Fabric API satisfies a mod that requires Fabric API: one copy stays, and the
// answer lists it as present under its own name; without it the newest 1.20.1 build is fetched.
TEST_F(ModsTogether, ADependencyTheFolderHoldsIsThatFile) {
  TW_NEED_API_REAL();
  put_fabric_api_0925();
  offer_mod("needs-api", {on_project(fabric_api_project, "required")});
  auto a = install("needs-api");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mods(), (std::vector<std::string>{"fabric-api-0.92.5+1.20.1.jar", "needs-api.jar"}));
  const json rows = json::parse(a.text);
  ASSERT_EQ(rows.size(), 2u) << a.text;
  EXPECT_EQ(rows[0]["versionId"], fabric_api_build("0.92.5+1.20.1")["id"]);
  EXPECT_EQ(rows[0]["projectId"], fabric_api_project);
  EXPECT_EQ(rows[0]["filename"], "fabric-api-0.92.5+1.20.1.jar");
  EXPECT_EQ(rows[0]["skipped"], true);
  EXPECT_EQ(rows[1]["filename"], "needs-api.jar");
  EXPECT_EQ(rows[1]["skipped"], false);

  // Switched off, it is still the mod's Fabric API: nothing second is fetched.
  std::filesystem::remove_all(home.profile() / "mods");
  put_fabric_api_0925("fabric-api-0.92.5+1.20.1.jar.disabled");
  a = install("needs-api");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mods(), (std::vector<std::string>{"fabric-api-0.92.5+1.20.1.jar.disabled", "needs-api.jar"}));

  // Not in the folder: the newest Fabric API for 1.20.1 and Fabric comes with the mod.
  std::filesystem::remove_all(home.profile() / "mods");
  a = install("needs-api");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mods(), (std::vector<std::string>{"fabric-api-0.92.7+1.20.1.jar", "needs-api.jar"}));
}

// A Quilt build runs Fabric mods: the Fabric build of a Fabric-only mod is its update, the mod is not
// listed as incompatible, and a mod requiring Fabric API (which has no Quilt build) installs.
TEST_F(ModsTogether, AQuiltBuildRunsFabricMods) {
  TW_NEED_API_REAL();
  home.set_build("1.20.1", "quilt");
  modrinth_mod("fabric-only.jar", "Fabric Only 2");  // its newer version: a Fabric build for 1.20.1
  auto updates = check();
  ASSERT_TRUE(updates.ok) << updates.text;
  EXPECT_EQ(titles(updates), std::vector<std::string>{"Fabric Only 2"});
  for (const auto& r : server.requests()) {
    if (r.path == "/v2/version_files/update") {
      EXPECT_EQ(json::parse(r.body)["loaders"], json::array({"quilt", "fabric"}));
    }
  }

  auto incompatible = home.run("check_profile_incompatible_content", {{"profileId", home.id()}, {"category", "mods"}});
  ASSERT_TRUE(incompatible.ok) << incompatible.text;
  EXPECT_EQ(incompatible.text, "[]");

  std::filesystem::remove_all(home.profile() / "mods");
  offer_mod("needs-api", {on_project(fabric_api_project, "required")});
  auto a = install("needs-api", "quilt");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mods(), (std::vector<std::string>{"fabric-api-0.92.7+1.20.1.jar", "needs-api.jar"}));
}

// A mod that declares an installed project incompatible is refused, whether it is the mod asked for
// or one of its dependencies, naming the installed file; nothing is written.
TEST_F(ModsTogether, AModDeclaringAnInstalledOneIncompatibleIsRefused) {
  TW_NEED_API_REAL();
  put_fabric_api_0925();
  offer_mod("hates-api", {on_project(fabric_api_project, "incompatible")});
  offer_mod("needs-hater", {json{{"version_id", "hates-api"}, {"project_id", nullptr}, {"dependency_type", "required"}}});
  for (const char* id : {"hates-api", "needs-hater"}) {
    SCOPED_TRACE(id);
    auto a = install(id);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "«Name hates-api» несовместим с установленным модом fabric-api-0.92.5+1.20.1.jar (проект P7dR8mSH): "
                      "установка отменена");
    EXPECT_EQ(mods(), std::vector<std::string>{"fabric-api-0.92.5+1.20.1.jar"});
    EXPECT_EQ(file_requests(), 0u);
  }
  // Without Fabric API in the folder the same mod installs.
  std::filesystem::remove_all(home.profile() / "mods");
  auto a = install("hates-api");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(mods(), std::vector<std::string>{"hates-api.jar"});
}

// A newer Fabric API asked for itself takes the place of the one in mods/ (Modrinth names both files
// one project), switched off when the old one was; a download that fails takes nothing away, and the
// same bytes under another name are that file.
TEST_F(ModsTogether, AnotherVersionOfAnInstalledModReplacesIt) {
  TW_NEED_API_REAL();
  const std::string newer = fabric_api_build("0.92.7+1.20.1")["id"];
  struct Case {
    const char* installed;
    const char* stays;
  } cases[] = {
      {"fabric-api-0.92.5+1.20.1.jar", "fabric-api-0.92.7+1.20.1.jar"},
      {"fabric-api-0.92.5+1.20.1.jar.disabled", "fabric-api-0.92.7+1.20.1.jar.disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    std::filesystem::remove_all(home.profile() / "mods");
    put_fabric_api_0925(c.installed);
    auto a = install(newer);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(mods(), std::vector<std::string>{c.stays});
    EXPECT_EQ(home.text(std::string("mods/") + c.stays), "fabric api 0.92.7+1.20.1");
    const json rows = json::parse(a.text);
    ASSERT_EQ(rows.size(), 1u) << a.text;
    EXPECT_EQ(rows[0]["filename"], "fabric-api-0.92.7+1.20.1.jar");
    EXPECT_EQ(rows[0]["skipped"], false);
  }

  // The new file does not arrive: the old one stays, alone.
  std::filesystem::remove_all(home.profile() / "mods");
  put_fabric_api_0925();
  server.route("/files/fabric-api-0.92.7+1.20.1.jar", FakeResponse{.status = 500});
  auto failed = install(newer);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(mods(), std::vector<std::string>{"fabric-api-0.92.5+1.20.1.jar"});

  // The very file under a name of the player's: nothing is fetched, the answer names that file.
  std::filesystem::remove_all(home.profile() / "mods");
  server.clear_log();
  home.put("mods/my-fabric-api.jar", "fabric api 0.92.7+1.20.1");
  current[hashing::sha1_hex("fabric api 0.92.7+1.20.1")] = fabric_api_build("0.92.7+1.20.1");
  auto same = install(newer);
  ASSERT_TRUE(same.ok) << same.text;
  EXPECT_EQ(mods(), std::vector<std::string>{"my-fabric-api.jar"});
  EXPECT_EQ(json::parse(same.text)[0]["skipped"], true);
  EXPECT_EQ(json::parse(same.text)[0]["filename"], "my-fabric-api.jar");
  EXPECT_EQ(file_requests(), 0u);
}

}  // namespace
}  // namespace tarnwick::modrinth
