// The catalog commands against the fake proxy: what they ask for and what they make of the answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "support/command_runner.hpp"
#include "support/query_text.hpp"

namespace tarnwick::curseforge {
namespace {

using nlohmann::json;
using testing::CfProxyFake;

// The answers are CurseForge's own records (support: cf_mod, cf_file) with only what a case needs set.
constexpr std::uint64_t most_downloads = 18446744073709551615u;
constexpr const char* jei_thumbnail = "https://media.forgecdn.net/avatars/thumbnails/29/69/256/256/635838945588716414.jpeg";

// JEI's record as mod 9, "JEI", with the most downloads a count can hold and a second author.
json jei(json set = json::object()) {
  json mod = testing::cf_mod(9, "JEI", {{"downloadCount", most_downloads}});
  json other = mod["authors"][0];
  other["name"] = "other";
  mod["authors"].push_back(other);
  mod.update(set);
  return mod;
}

json data(json payload) { return json{{"data", std::move(payload)}}; }

testing::CommandAnswer run(std::string cmd, json args) {
  commands::Env env;
  return testing::run_command_row(commands::curseforge_group::commands, env, std::move(cmd), std::move(args));
}

TEST(CurseForgeSearchMods, TheFullExamplePathAndPagingFromTheAnswer) {
  CfProxyFake fake;
  TW_NEED_API_REAL();
  json logo = testing::cf_mod(1, "A")["logo"];
  json full_only = logo, empty_small = logo;
  full_only.erase("thumbnailUrl");
  full_only["url"] = "full";
  empty_small["thumbnailUrl"] = "";
  empty_small["url"] = "full";
  json page_answer = testing::api_real_json("curseforge/mods-search-jei.json");
  page_answer["data"] = json::array({jei(), testing::cf_mod(1, "A", {{"authors", json::array()}, {"logo", full_only}}),
                                     testing::cf_mod(2, "B", {{"classId", 12}, {"logo", empty_small}}),
                                     testing::cf_mod(3, "C", {{"logo", json::object()}})});
  page_answer["pagination"].update({{"totalCount", 4000}, {"index", 30}, {"pageSize", 25}, {"resultCount", 4}});
  fake.answer_json("/mods/search", page_answer.dump());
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
  EXPECT_NE(a.text.find(std::string(R"({"hits":[{"id":9,"slug":"mod-9","name":"JEI","summary":"View Items and Recipes",)"
                                    R"("downloadCount":18446744073709551615,"thumbnailUrl":")") + jei_thumbnail +
                        R"(","author":"mezz","classId":6},)"),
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
  TW_NEED_API_REAL();
  json page_answer = testing::api_real_json("curseforge/mods-search-jei.json");
  std::string faulty = testing::cf_mod(2, "B").dump();
  faulty.insert(faulty.size() - 1, R"(,"id":2)");
  fake.answer_json("/mods/search", R"({"data": [)" + jei().dump() + "," + faulty + R"(], "pagination": )" +
                                       page_answer["pagination"].dump() + "}");
  auto broken = run("curseforge_search_mods", {{"contentType", "shader"}, {"searchFilter", ""}, {"gameVersion", ""},
                                               {"loader", ""}, {"index", 0}, {"pageSize", 30}, {"sortField", nullptr},
                                               {"categoryId", nullptr}});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.text, "Ошибка разбора ответа CurseForge API: error decoding response body");
  EXPECT_EQ(fake.targets().back(),
            CfProxyFake::proxy("/mods/search?gameId=432&classId=6552&index=0&pageSize=30&sortField=6&sortOrder=desc"));
}

TEST(CurseForgeGetMod, LinksCategoriesAndScreenshots) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  // JEI's record as CurseForge sends it: no description key; links, logo, categories and
  // screenshots as they are.
  const json real = jei();
  fake.answer_json("/mods/9", data(real).dump());
  auto a = run("curseforge_get_mod", {{"modId", 9}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(fake.targets(), (std::vector<std::string>{CfProxyFake::proxy("/mods/9"), CfProxyFake::proxy("/mods/9/description")}));
  const json got = json::parse(a.text);
  EXPECT_EQ(got["description"], "");  // the description route has no answer here
  EXPECT_EQ(got["thumbnailUrl"], jei_thumbnail);
  EXPECT_EQ(got["author"], "mezz");
  for (const char* key : {"websiteUrl", "wikiUrl", "issuesUrl", "sourceUrl"}) EXPECT_EQ(got[key], real["links"][key]) << key;
  ASSERT_EQ(got["categories"].size(), 2u);
  EXPECT_EQ(got["categories"][0], (json{{"id", 421}, {"name", "API and Library"}, {"slug", "library-api"},
                                        {"iconUrl", real["categories"][0]["iconUrl"]}}));
  ASSERT_EQ(got["screenshots"].size(), real["screenshots"].size());
  EXPECT_EQ(got["screenshots"][0], (json{{"url", real["screenshots"][0]["url"]}, {"title", "Recipe Completion"}}));

  fake.answer_json("/mods/9", data(jei({{"description", "<p>long</p>"},
      {"logo", {{"thumbnailUrl", "small"}, {"url", "big"}}},
      {"links", {{"websiteUrl", "w"}, {"wikiUrl", nullptr}, {"sourceUrl", ""}}},
      {"categories", json::parse(R"([{"id": 5, "name": "Tech", "slug": "tech", "classId": 6, "parentCategoryId": 6, "isClass": true},
                                     {"id": 5, "name": "Tech", "iconUrl": "i"}])")},
      {"screenshots", json::parse(R"([{"title": "only a title"},
                                      {"title": " kept as is ", "url": " a "},
                                      {"url": "  ", "thumbnailUrl": "thumb"},
                                      {"thumbnailUrl": " thumb "},
                                      {"url": null, "thumbnailUrl": "t2"}])")}})).dump());
  auto odd = run("curseforge_get_mod", {{"modId", 9}});
  ASSERT_TRUE(odd.ok) << odd.text;
  EXPECT_EQ(odd.text,
            R"({"id":9,"name":"JEI","summary":"View Items and Recipes","description":"<p>long</p>","downloadCount":18446744073709551615,)"
            R"("thumbnailUrl":"small","author":"mezz","websiteUrl":"w","wikiUrl":null,"issuesUrl":null,"sourceUrl":"",)"
            R"("categories":[{"id":5,"name":"Tech","slug":"tech","iconUrl":null},{"id":5,"name":"Tech","slug":"","iconUrl":"i"}],)"
            R"("screenshots":[{"url":"a","title":" kept as is "},{"url":"thumb","title":null},{"url":"t2","title":null}]})");

  for (bool without_links : {true, false}) {  // no links key, or links null
    json mod = jei({{"logo", nullptr}});
    if (without_links) mod.erase("links");
    else mod["links"] = nullptr;
    fake.answer_json("/mods/9", data(mod).dump());
    auto plain = run("curseforge_get_mod", {{"modId", 9}});
    ASSERT_TRUE(plain.ok) << plain.text;
    const json d = json::parse(plain.text);
    for (const char* key : {"websiteUrl", "wikiUrl", "issuesUrl", "sourceUrl", "thumbnailUrl"})
      EXPECT_TRUE(d[key].is_null()) << key;
  }

  auto negative = run("curseforge_get_mod", {{"modId", -1}});
  EXPECT_FALSE(negative.ok);
  fake.answer("/mods/4", {.status = 404});
  auto missing = run("curseforge_get_mod", {{"modId", 4}});
  EXPECT_EQ(missing.text, "CurseForge API вернул ошибку 404 Not Found");
}

// A project's record carries no description: CurseForge serves it on a route of its own, GET
// /v1/mods/{modId}/description, as {"data": "<html>"}. No answer of that route is kept, so the fake
// answers as CurseForge's API reference gives it (docs.curseforge.com, "Get Mod Description"). When
// it fails, or answers anything but a text, the details still come, with the description empty (the
// page then shows the summary).
TEST(CurseForgeGetMod, DescriptionFromItsOwnRoute) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  fake.answer_json("/mods/9", data(jei()).dump());
  fake.answer_json("/mods/9/description", data("<p>Items and <b>recipes</b></p>").dump());
  auto a = run("curseforge_get_mod", {{"modId", 9}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json::parse(a.text)["description"], "<p>Items and <b>recipes</b></p>");
  EXPECT_EQ(fake.targets(), (std::vector<std::string>{CfProxyFake::proxy("/mods/9"), CfProxyFake::proxy("/mods/9/description")}));
  EXPECT_EQ(fake.server.requests().back().header("Accept"), "application/json");

  for (const fakes::FakeResponse& failed : {fakes::FakeResponse{.status = 500, .body = "down"},
                                            fakes::FakeResponse{.body = R"({"data":null})"}, fakes::FakeResponse{.body = "<p>"}}) {
    fake.answer("/mods/9/description", failed);
    auto b = run("curseforge_get_mod", {{"modId", 9}});
    ASSERT_TRUE(b.ok) << b.text;
    EXPECT_EQ(json::parse(b.text)["description"], "") << failed.body;
    EXPECT_EQ(json::parse(b.text)["summary"], "View Items and Recipes");
  }
}

// CurseForge has no kept answer of a mod's file list; its API reference gives it as
// {"data": [File], "pagination": {...}}, so the list is made of the kept file record.
json file_record(int id, const std::string& name, const std::string& date, json set = json::object()) {
  json file = testing::cf_file(id, 7, name, {{"displayName", "D" + std::to_string(id)}, {"fileDate", date}});
  file.update(set);
  return file;
}
std::string file_list(json files) {
  json pagination = testing::api_real_json("curseforge/mods-search-jei.json")["pagination"];
  pagination.update({{"pageSize", 50}, {"resultCount", files.size()}, {"totalCount", files.size()}});
  return json{{"data", std::move(files)}, {"pagination", pagination}}.dump();
}

TEST(CurseForgeGetModFiles, QueryTable) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  fake.answer_json("/mods/7/files", file_list(json::array()));
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {" 1.20.1 ", "fabric", "pageSize=50&gameVersion=1.20.1&modLoaderType=4"},
      {"", "fabric", "pageSize=50"},
      {" \t", "forge", "pageSize=50"},
      {"1.20.1", "Fabric", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", " fabric", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", "vanilla", "pageSize=50&gameVersion=1.20.1"},
      {"1.20.1", "", "pageSize=50&gameVersion=1.20.1"},
      {"1.20 pre", "neoforge", "pageSize=50&gameVersion=1.20%20pre&modLoaderType=6"},
      // A Quilt build runs Fabric's mods too: the list is not narrowed to Quilt's files.
      {"1.20+x", "quilt", "pageSize=50&gameVersion=1.20%2Bx"},
  };
  for (const auto& [version, loader, query] : cases) {
    auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", version}, {"loader", loader}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "[]");
    EXPECT_EQ(fake.targets().back(), CfProxyFake::proxy("/mods/7/files?" + query)) << version << "/" << loader;
  }
}

// CurseForge narrows the list to the asked loader's files (a loader is a tag among the game
// versions): a Quilt build still gets a mod's Fabric file.
TEST(CurseForgeGetModFiles, AQuiltBuildGetsTheFabricFiles) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  const json files = {file_record(1, "mod-fabric.jar", "2024-05-01T10:00:00Z", {{"gameVersions", {"1.20.1", "Fabric"}}}),
                      file_record(2, "mod-quilt.jar", "2024-04-01T10:00:00Z", {{"gameVersions", {"1.20.1", "Quilt"}}})};
  fake.server.route(CfProxyFake::proxy("/mods/7/files"), [files](const fakes::FakeRequest& r) {
    const std::string type = testing::query_param(r.query, "modLoaderType");
    const char* wanted = type == "4" ? "Fabric" : type == "5" ? "Quilt" : nullptr;
    json passing = json::array();
    for (const auto& f : files)
      if (wanted == nullptr || std::find(f["gameVersions"].begin(), f["gameVersions"].end(), wanted) != f["gameVersions"].end())
        passing.push_back(f);
    return fakes::FakeResponse{.body = file_list(passing)};
  });
  auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", "1.20.1"}, {"loader", "quilt"}});
  ASSERT_TRUE(a.ok) << a.text;
  std::vector<std::string> names;
  for (const auto& f : json::parse(a.text)) names.push_back(f["fileName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"mod-fabric.jar", "mod-quilt.jar"}));
}

TEST(CurseForgeGetModFiles, ItemsNewestFirstWithVersionFallbackAndLoaders) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  const json sortable_edge = json::parse(R"([{"gameVersion": "1.20.1", "gameVersionPadded": "x"}, {}, {"gameVersion": null}, {"gameVersion": ""}])");
  fake.answer_json("/mods/7/files",
                   file_list({file_record(1, "old-fabric.jar", "2024-04-30T23:59:59Z", {{"gameVersions", {"1.20.1", "Fabric"}}}),
                              file_record(2, "mod-neoforge.jar", "2024-05-01T10:00:00Z",
                                          {{"downloadUrl", "http://x/2.jar"}, {"gameVersions", json::array()},
                                           {"sortableGameVersions", sortable_edge}}),
                              file_record(3, "same-date-a.jar", "2024-05-01T10:00:00Z"),
                              file_record(4, "create.jar", "2023-01-01T00:00:00Z",
                                          {{"gameVersions", json::array()}, {"sortableGameVersions", json::array()}})}));
  auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", ""}, {"loader", ""}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text,
            R"([{"id":2,"displayName":"D2","fileName":"mod-neoforge.jar","downloadUrl":"http://x/2.jar","gameVersions":["1.20.1",""],)"
            R"("loaders":["neoforge"],"fileDate":"2024-05-01T10:00:00Z"},)"
            R"({"id":3,"displayName":"D3","fileName":"same-date-a.jar","downloadUrl":null,"gameVersions":["1.19.2","Forge"],"loaders":["forge"],"fileDate":"2024-05-01T10:00:00Z"},)"
            R"({"id":1,"displayName":"D1","fileName":"old-fabric.jar","downloadUrl":null,"gameVersions":["1.20.1","Fabric"],)"
            R"("loaders":["fabric"],"fileDate":"2024-04-30T23:59:59Z"},)"
            R"({"id":4,"displayName":"D4","fileName":"create.jar","downloadUrl":null,"gameVersions":[],"loaders":[],"fileDate":"2023-01-01T00:00:00Z"}])");

  // One file without "fileDate" fails the whole list, without naming the key.
  json undated = file_record(2, "b.jar", "");
  undated.erase("fileDate");
  fake.answer_json("/mods/7/files", file_list({file_record(1, "a.jar", "2024"), undated}));
  auto broken = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", ""}, {"loader", ""}});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.text, "Ошибка разбора ответа CurseForge API: error decoding response body");
}

// A file's loaders are the loader labels CurseForge files it under: in `gameVersions` (the kept file
// record has ["1.19.2", "Forge"]), else in the `gameVersionName`s of `sortableGameVersions`; only a
// file labelled with no loader (JEI's 1.12.2 files in its kept record) is read by its name.
TEST(CurseForgeGetModFiles, LoadersFromTheFilesLabels) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  const auto labelled = [](std::string name, std::vector<std::string> labels) {
    return testing::cf_game_versions(testing::cf_file(1, 7, std::move(name)), labels);
  };
  json sortable_only = labelled("sortable.jar", {"1.20.1", "Fabric"});
  sortable_only["gameVersions"] = json::array();
  const std::vector<std::pair<json, std::vector<std::string>>> cases = {
      {testing::cf_file(1, 7, "jei-11.6.0.1016.jar"), {"forge"}},
      {labelled("create-0.5.1.jar", {"NeoForge", "1.21.1"}), {"neoforge"}},
      {labelled("both.jar", {"1.20.1", "NeoForge", "Forge"}), {"neoforge", "forge"}},
      {labelled("mod.jar", {"Quilt", "Fabric", "1.20.1"}), {"fabric", "quilt"}},
      {labelled("mod-forge-compat.jar", {"1.20.1", "Fabric"}), {"fabric"}},
      {sortable_only, {"fabric"}},
      {labelled("jei_1.12.2-forge.jar", {"1.12.2"}), {"forge"}},
      {labelled("jei_1.12.2-4.16.1.301.jar", {"1.12.2"}), {}},
  };
  for (const auto& [file, loaders] : cases) {
    fake.answer_json("/mods/7/files", file_list(json::array({file})));
    auto a = run("curseforge_get_mod_files", {{"modId", 7}, {"gameVersion", ""}, {"loader", ""}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(json::parse(a.text).at(0)["loaders"], json(loaders)) << file["fileName"];
  }
}

// A category as CurseForge sends it (one of JEI's, from its kept record) with the id, name, class
// and parent a case needs; a null `parent` leaves the key out.
json category(int id, const std::string& name, int class_id, json parent) {
  json c = testing::cf_mod(1, "A")["categories"][0];
  c.update({{"id", id}, {"name", name}, {"slug", text::to_lower(name)}, {"classId", class_id}, {"parentCategoryId", parent}});
  if (parent.is_null()) c.erase("parentCategoryId");
  return c;
}

TEST(CurseForgeListCategories, FilterSortAndNeighbouringDuplicates) {
  TW_NEED_API_REAL();
  CfProxyFake fake;
  // The classes themselves (CurseForge's own list, "Mods" among them), the class's id again as a
  // category, and categories of this class, of others and without a parent.
  json list = testing::api_real_json("curseforge/categories-classes.json")["data"];
  json blocks = category(12, "Blocks", 6, 6);
  blocks["iconUrl"] = "b.png";
  for (json c : {category(6, "Mods", 6, 6), category(11, "cosmetic", 6, 99), blocks, category(13, "armor", 6, 6),
                 category(14, "Elsewhere", 12, 99), category(15, "Other class, other parent", 12, 99),
                 category(12, "blocks", 6, 6), category(16, "Zeta", 7, nullptr), category(13, "zzz", 6, 6)})
    list.push_back(std::move(c));
  fake.answer_json("/categories", data(list).dump());
  auto a = run("curseforge_list_categories", {{"contentType", "mod"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/categories?gameId=432&classId=6")});
  std::vector<std::pair<int, std::string>> got;
  for (const auto& c : json::parse(a.text)) got.emplace_back(c["id"].get<int>(), c["name"].get<std::string>());
  // "Blocks" and "blocks" sort side by side, so the second of them goes; the two 13s do not meet.
  const std::vector<std::pair<int, std::string>> expected = {
      {13, "armor"}, {12, "Blocks"}, {11, "cosmetic"}, {16, "Zeta"}, {13, "zzz"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(json::parse(a.text)[1].dump(), R"({"iconUrl":"b.png","id":12,"name":"Blocks","slug":"blocks"})");

  auto bad = run("curseforge_list_categories", {{"contentType", "Mods"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(fake.server.requests().size(), 1u);
}

// No answer of /minecraft/version is kept; this is the MinecraftGameVersion record of CurseForge's
// API reference (docs.curseforge.com, "Get Minecraft Versions") with `version` as its versionString.
json minecraft_version(int id, const std::string& version) {
  return {{"id", id}, {"gameVersionId", 9990 + id}, {"versionString", version}, {"jarDownloadUrl", ""},
          {"jsonDownloadUrl", ""}, {"approved", true}, {"dateModified", "2023-06-12T13:25:51.000Z"},
          {"gameVersionTypeId", 75125}, {"gameVersionStatus", 1}, {"gameVersionTypeStatus", 1}};
}

TEST(CurseForgeListMinecraftVersions, KeepsReleaseStyleNamesInOrder) {
  CfProxyFake fake;
  json versions = json::array();
  for (const char* v : {"1.20.1", "24w14a", "1.20.5-rc1", "1.7.10", "1.20.1", "2.0"})
    versions.push_back(minecraft_version(static_cast<int>(versions.size()), v));
  fake.answer_json("/minecraft/version", data(versions).dump());
  auto a = run("curseforge_list_minecraft_versions", json::object());
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"(["1.20.1","1.7.10","1.20.1"])");
  EXPECT_EQ(fake.targets(), std::vector<std::string>{CfProxyFake::proxy("/minecraft/version")});

  fake.answer_json("/minecraft/version", data(json::array()).dump());
  EXPECT_EQ(run("curseforge_list_minecraft_versions", json::object()).text, "[]");
  json nameless = minecraft_version(1, "1.20.1");
  nameless.erase("versionString");
  fake.answer_json("/minecraft/version", data(json::array({nameless})).dump());
  EXPECT_FALSE(run("curseforge_list_minecraft_versions", json::object()).ok);
}

}  // namespace
}  // namespace tarnwick::curseforge
