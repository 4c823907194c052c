// The catalog commands against the fake proxy: what they ask for and what they make of the answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "core/json.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "support/command_runner.hpp"

namespace tarnwick::curseforge {
namespace {

using nlohmann::json;
using testing::CfProxyFake;

std::string mod_json(const std::string& extra = "") {
  return R"({"id": 9, "slug": "jei", "name": "JEI", "summary": "items", "downloadCount": 18446744073709551615,
             "classId": 6, "authors": [{"name": "mezz"}, {"name": "other"}])" +
         extra + "}";
}

testing::CommandAnswer run(std::string cmd, json args) {
  commands::Env env;
  return testing::run_command_row(commands::curseforge_group::commands, env, std::move(cmd), std::move(args));
}

TEST(CurseForgeSearchMods, TheFullExamplePathAndPagingFromTheAnswer) {
  CfProxyFake fake;
  fake.server.route(CfProxyFake::proxy("/mods/search"), fakes::FakeResponse{.body = R"({"data": [)" + mod_json() + "," +
      R"({"id": 1, "slug": "a", "name": "A", "summary": "", "downloadCount": 0, "classId": 6, "authors": [], "logo": {"url": "full"}},
        {"id": 2, "slug": "b", "name": "B", "summary": "", "downloadCount": 0, "classId": 12, "authors": [], "logo": {"thumbnailUrl": "", "url": "full"}},
        {"id": 3, "slug": "c", "name": "C", "summary": "", "downloadCount": 0, "classId": 6, "authors": [], "logo": {}}
      ], "pagination": {"totalCount": 4000, "index": 30, "pageSize": 25}})"});
  auto a = run("curseforge_search_mods", {{"contentType", "mod"}, {"searchFilter", "jei"}, {"gameVersion", "1.20.1"},
                                          {"loader", "forge"}, {"index", 30}, {"pageSize", 30}, {"sortField", 2}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy(
                                "/mods/search?gameId=432&classId=6&index=30&pageSize=30&sortField=2&sortOrder=desc&"
                                "searchFilter=jei&gameVersion=1.20.1&modLoaderType=1")});
  const json page = json::parse(a.text);
  EXPECT_EQ(page["index"], 30);
  EXPECT_EQ(page["pageSize"], 25);  // as the answer says, not as asked
  EXPECT_EQ(page["totalCount"], 4000);
  ASSERT_EQ(page["hits"].size(), 4u);
  // Every key, in the record's order.
  EXPECT_NE(a.text.find(R"({"hits":[{"id":9,"slug":"jei","name":"JEI","summary":"items","downloadCount":18446744073709551615,)"
                        R"("thumbnailUrl":null,"author":"mezz","classId":6},)"),
            std::string::npos)
      << a.text;
  EXPECT_TRUE(a.text.ends_with(R"(],"index":30,"pageSize":25,"totalCount":4000})")) << a.text;
  EXPECT_EQ(page["hits"][1]["author"], "Unknown");
  EXPECT_EQ(page["hits"][1]["thumbnailUrl"], "full");
  EXPECT_EQ(page["hits"][2]["thumbnailUrl"], "");  // the small logo's key wins even when empty
  EXPECT_EQ(page["hits"][2]["classId"], 12);
  EXPECT_TRUE(page["hits"][3]["thumbnailUrl"].is_null());
}

TEST(CurseForgeSearchMods, RefusalsBeforeAnyRequestAndFailuresAsTheRequestGivesThem) {
  CfProxyFake fake;
  for (const char* type : {"mods", "Mod"}) {
    auto a = run("curseforge_search_mods", {{"contentType", type}, {"searchFilter", ""}, {"gameVersion", ""},
                                            {"loader", ""}, {"index", 0}, {"pageSize", 30}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("Неизвестный тип контента CurseForge: ") + type +
                          ". Ожидается mod, resourcepack, shader или modpack.");
  }
  auto big_sort = run("curseforge_search_mods", {{"contentType", "mod"}, {"searchFilter", ""}, {"gameVersion", ""},
                                                 {"loader", ""}, {"index", 0}, {"pageSize", 30}, {"sortField", 256}});
  EXPECT_FALSE(big_sort.ok);
  EXPECT_TRUE(fake.server.requests().empty());

  // A page with one faulty project fails whole.
  fake.server.route(CfProxyFake::proxy("/mods/search"),
                    fakes::FakeResponse{.body = R"({"data": [)" + mod_json() + "," + mod_json(R"(, "id": 2)") +
                                                R"(], "pagination": {}})"});
  auto broken = run("curseforge_search_mods", {{"contentType", "shader"}, {"searchFilter", ""}, {"gameVersion", ""},
                                               {"loader", ""}, {"index", 0}, {"pageSize", 30}, {"sortField", nullptr},
                                               {"categoryId", nullptr}});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.text, "Ошибка разбора ответа CurseForge API: error decoding response body");
  EXPECT_EQ(fake.targets().back(),
            CfProxyFake::proxy("/mods/search?gameId=432&classId=6552&index=0&pageSize=30&sortField=6&sortOrder=desc"));
}

TEST(CurseForgeGetMod, LinksCategoriesAndScreenshots) {
  CfProxyFake fake;
  fake.answer_json("/mods/9", R"({"data": )" + mod_json(R"(, "description": "<p>long</p>",
      "logo": {"thumbnailUrl": "small", "url": "big"},
      "links": {"websiteUrl": "w", "wikiUrl": null, "sourceUrl": ""},
      "categories": [{"id": 5, "name": "Tech", "slug": "tech", "classId": 6, "parentCategoryId": 6, "isClass": true},
                     {"id": 5, "name": "Tech", "iconUrl": "i"}],
      "screenshots": [{"title": "only a title"},
                      {"title": " kept as is ", "url": " a "},
                      {"url": "  ", "thumbnailUrl": "thumb"},
                      {"thumbnailUrl": " thumb "},
                      {"url": null, "thumbnailUrl": "t2"}])") + "}");
  auto a = run("curseforge_get_mod", {{"modId", 9}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/mods/9")});
  EXPECT_EQ(a.text,
            R"({"id":9,"name":"JEI","summary":"items","description":"<p>long</p>","downloadCount":18446744073709551615,)"
            R"("thumbnailUrl":"small","author":"mezz","websiteUrl":"w","wikiUrl":null,"issuesUrl":null,"sourceUrl":"",)"
            R"("categories":[{"id":5,"name":"Tech","slug":"tech","iconUrl":null},{"id":5,"name":"Tech","slug":"","iconUrl":"i"}],)"
            R"("screenshots":[{"url":"a","title":" kept as is "},{"url":"thumb","title":null},{"url":"t2","title":null}]})");

  for (const char* links : {"", R"(, "links": null)"}) {
    fake.answer_json("/mods/9", R"({"data": )" + mod_json(links) + "}");
    auto plain = run("curseforge_get_mod", {{"modId", 9}});
    ASSERT_TRUE(plain.ok) << plain.text;
    const json d = json::parse(plain.text);
    for (const char* key : {"websiteUrl", "wikiUrl", "issuesUrl", "sourceUrl", "thumbnailUrl"})
      EXPECT_TRUE(d[key].is_null()) << key;
    EXPECT_EQ(d["description"], "");
    EXPECT_EQ(d["categories"], json::array());
  }

  auto negative = run("curseforge_get_mod", {{"modId", -1}});
  EXPECT_FALSE(negative.ok);
  fake.answer("/mods/4", {.status = 404});
  auto missing = run("curseforge_get_mod", {{"modId", 4}});
  EXPECT_EQ(missing.text, "CurseForge API вернул ошибку 404 Not Found");
}

std::string file_json(int id, const std::string& name, const std::string& date, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "displayName": "D)" + std::to_string(id) + R"(", "fileName": ")" +
         name + R"(", "fileDate": ")" + date + "\"" + extra + "}";
}

TEST(CurseForgeGetModFiles, QueryTable) {
  CfProxyFake fake;
  fake.server.route(CfProxyFake::proxy("/mods/7/files"), fakes::FakeResponse{.body = R"({"data": []})"});
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {" 1.20.1 ", "fabric", "pageSize=50&gameVersion=1.20.1&modLoaderType=4"},
      {"", "fabric", "pageSize=50"},
      {" \t", "forge", "pageSize=50"},
      {"1.20.1", "Fabric", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", " fabric", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", "vanilla", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", "", "pageSize=50&gameVersion=1.20.1"},
      {"1.20 pre", "neoforge", "pageSize=50&gameVersion=1.20%20pre&modLoaderType=6"},
      {"1.20+x", "quilt", "pageSize=50&gameVersion=1.20%2Bx&modLoaderType=5"},
  };
  for (const auto& [version, loader, query] : cases) {
    auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", version}, {"loader", loader}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "[]");
    EXPECT_EQ(fake.targets().back(), CfProxyFake::proxy("/mods/7/files?" + query)) << version << "/" << loader;
  }
}

TEST(CurseForgeGetModFiles, ItemsNewestFirstWithVersionFallbackAndLoaders) {
  CfProxyFake fake;
  fake.server.route(CfProxyFake::proxy("/mods/7/files"),
                    fakes::FakeResponse{.body = "{\"data\": [" +
                        file_json(1, "old-fabric.jar", "2024-04-30T23:59:59Z", R"(, "gameVersions": ["1.20.1", "Fabric"])") + "," +
                        file_json(2, "mod-neoforge.jar", "2024-05-01T10:00:00Z",
                                  R"(, "downloadUrl": "http://x/2.jar", "gameVersions": [],
                                     "sortableGameVersions": [{"gameVersion": "1.20.1", "gameVersionPadded": "x"}, {}, {"gameVersion": null}, {"gameVersion": ""}])") + "," +
                        file_json(3, "same-date-a.jar", "2024-05-01T10:00:00Z", R"(, "downloadUrl": null)") + "," +
                        file_json(4, "create.jar", "2023-01-01T00:00:00Z") + "]}"});
  auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", ""}, {"loader", ""}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text,
            R"([{"id":2,"displayName":"D2","fileName":"mod-neoforge.jar","downloadUrl":"http://x/2.jar","gameVersions":["1.20.1",""],)"
            R"("loaders":["neoforge"],"fileDate":"2024-05-01T10:00:00Z"},)"
            R"({"id":3,"displayName":"D3","fileName":"same-date-a.jar","downloadUrl":null,"gameVersions":[],"loaders":[],"fileDate":"2024-05-01T10:00:00Z"},)"
            R"({"id":1,"displayName":"D1","fileName":"old-fabric.jar","downloadUrl":null,"gameVersions":["1.20.1","Fabric"],)"
            R"("loaders":["fabric"],"fileDate":"2024-04-30T23:59:59Z"},)"
            R"({"id":4,"displayName":"D4","fileName":"create.jar","downloadUrl":null,"gameVersions":[],"loaders":[],"fileDate":"2023-01-01T00:00:00Z"}])");

  // One file without "fileDate" fails the whole list, without naming the key.
  fake.server.route(CfProxyFake::proxy("/mods/7/files"),
                    fakes::FakeResponse{.body = "{\"data\": [" + file_json(1, "a.jar", "2024") +
                                                R"(, {"id": 2, "displayName": "d", "fileName": "b.jar"}]})"});
  auto broken = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", ""}, {"loader", ""}});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.text, "Ошибка разбора ответа CurseForge API: error decoding response body");
}

TEST(CurseForgeListCategories, FilterSortAndNeighbouringDuplicates) {
  CfProxyFake fake;
  fake.server.route(CfProxyFake::proxy("/categories"), fakes::FakeResponse{.body = R"({"data": [
      {"id": 6, "name": "Mods", "isClass": false},
      {"id": 100, "name": "Class entry", "isClass": true},
      {"id": 11, "name": "cosmetic", "classId": 6, "parentCategoryId": 99},
      {"id": 12, "name": "Blocks", "parentCategoryId": 6, "iconUrl": "b.png"},
      {"id": 13, "name": "armor", "slug": "armor", "isClass": null},
      {"id": 14, "name": "Elsewhere", "classId": 12, "parentCategoryId": 99},
      {"id": 15, "name": "No class, other parent", "parentCategoryId": 99},
      {"id": 12, "name": "blocks"},
      {"id": 16, "name": "Zeta", "classId": 7},
      {"id": 13, "name": "zzz"}
    ]})"});
  auto a = run("curseforge_list_categories", {{"contentType", "mod"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/categories?gameId=432&classId=6")});
  std::vector<std::pair<int, std::string>> got;
  for (const auto& c : json::parse(a.text)) got.emplace_back(c["id"].get<int>(), c["name"].get<std::string>());
  // "Blocks" and "blocks" sort side by side, so the second of them goes; the two 13s do not meet.
  const std::vector<std::pair<int, std::string>> expected = {
      {13, "armor"}, {12, "Blocks"}, {11, "cosmetic"}, {16, "Zeta"}, {13, "zzz"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(json::parse(a.text)[1].dump(), R"({"iconUrl":"b.png","id":12,"name":"Blocks","slug":""})");

  auto bad = run("curseforge_list_categories", {{"contentType", "Mods"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(fake.server.requests().size(), 1u);
}

TEST(CurseForgeListMinecraftVersions, KeepsReleaseStyleNamesInOrder) {
  CfProxyFake fake;
  fake.answer_json("/minecraft/version", R"({"data": [
      {"versionString": "1.20.1", "gameVersionId": 9990, "approved": true},
      {"versionString": "24w14a"}, {"versionString": "1.20.5-rc1"}, {"versionString": "1.7.10"},
      {"versionString": "1.20.1"}, {"versionString": "2.0"}]})");
  auto a = run("curseforge_list_minecraft_versions", json::object());
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"(["1.20.1","1.7.10","1.20.1"])");
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/minecraft/version")});

  fake.answer_json("/minecraft/version", R"({"data": []})");
  EXPECT_EQ(run("curseforge_list_minecraft_versions", json::object()).text, "[]");
  fake.answer_json("/minecraft/version", R"({"data": [{"name": "1.20.1"}]})");
  EXPECT_FALSE(run("curseforge_list_minecraft_versions", json::object()).ok);
}

}  // namespace
}  // namespace tarnwick::curseforge
