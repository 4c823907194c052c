// The reading rules of the CurseForge records, and the pure rules of the catalog: the search query,
// the loaders a file name names and the release-style version test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/records.hpp"

namespace tarnwick::curseforge {
namespace {

struct ReadCase {
  const char* what;
  bool (*reads)(const std::string&);  // whether the text reads as its record
  std::string text;
  bool ok;
};

template <class T>
bool reads(const std::string& text) {
  return json::from_text<T>(text).has_value();
}

// A CfMod with every required key, with `extra` spliced in before the closing brace.
std::string mod(const std::string& extra = "", const std::string& id = "\"id\": 1, ") {
  return "{" + id + R"("slug": "s", "name": "n", "summary": "m", "downloadCount": 5, "classId": 6, "authors": [])" +
         extra + "}";
}

TEST(CurseForgeRecords, ReadingRules) {
  const std::vector<ReadCase> cases = {
      {"mod with only its required keys", reads<CfMod>, mod(), true},
      {"description null", reads<CfMod>, mod(R"(, "description": null)"), false},
      {"authors null", reads<CfMod>, mod(R"(, "authors": null)"), false},
      {"authors missing", reads<CfMod>, R"({"id": 1, "slug": "s", "name": "n", "summary": "m", "downloadCount": 5, "classId": 6})", false},
      {"logo and links null", reads<CfMod>, mod(R"(, "logo": null, "links": null)"), true},
      {"logo an empty object", reads<CfMod>, mod(R"(, "logo": {})"), true},
      {"mod classId null", reads<CfMod>, mod(R"(, "classId": null)"), false},
      {"id as a string", reads<CfMod>, mod("", R"("id": "1", )"), false},
      {"id one above the u32 maximum", reads<CfMod>, mod("", R"("id": 4294967296, )"), false},
      {"id the u32 maximum", reads<CfMod>, mod("", R"("id": 4294967295, )"), true},
      {"downloadCount 12.0", reads<CfMod>, R"({"id": 1, "slug": "s", "name": "n", "summary": "m", "downloadCount": 12.0, "classId": 6, "authors": []})", false},
      {"downloadCount 1e3", reads<CfMod>, R"({"id": 1, "slug": "s", "name": "n", "summary": "m", "downloadCount": 1e3, "classId": 6, "authors": []})", false},
      {"downloadCount -1", reads<CfMod>, R"({"id": 1, "slug": "s", "name": "n", "summary": "m", "downloadCount": -1, "classId": 6, "authors": []})", false},
      {"downloadCount the u64 maximum", reads<CfMod>, R"({"id": 1, "slug": "s", "name": "n", "summary": "m", "downloadCount": 18446744073709551615, "classId": 6, "authors": []})", true},
      {"id twice with equal values", reads<CfMod>, mod(R"(, "id": 1)"), false},
      {"a key differing from id only in case", reads<CfMod>, mod("", R"("ID": 1, )"), false},
      {"nested unknown keys, twice", reads<CfMod>, mod(R"(, "extra": {"a": [1, {"b": null}]}, "extra": [[], {}])"), true},
      {"a mod written as an array", reads<CfMod>, R"([1, "s", "n", "m", "", 5, 6, []])", false},
      {"a nested author written as an array", reads<CfMod>, mod(R"(, "authors": [["x"]])"), false},
      {"category with id and name only", reads<CfCategory>, R"({"id": 3, "name": "Magic"})", true},
      {"category classId null", reads<CfCategory>, R"({"id": 3, "name": "Magic", "classId": null})", true},
      {"category without name", reads<CfCategory>, R"({"id": 3})", false},
      {"category isClass a number", reads<CfCategory>, R"({"id": 3, "name": "x", "isClass": 1})", false},
      {"search answer, empty", reads<CfSearchModsResponse>, R"({"data": [], "pagination": {}})", true},
      {"search answer without pagination", reads<CfSearchModsResponse>, R"({"data": []})", false},
      {"search answer without data", reads<CfSearchModsResponse>, R"({"pagination": {}})", false},
      {"pagination null", reads<CfSearchModsResponse>, R"({"data": [], "pagination": null})", false},
      {"pagination as an array", reads<CfPagination>, "[1, 2, 3]", false},
      {"pagination count a fraction", reads<CfPagination>, R"({"totalCount": 1.5})", false},
      {"file with its required keys", reads<CfFile>, R"({"id": 1, "displayName": "d", "fileName": "f", "fileDate": "t"})", true},
      {"file without fileDate", reads<CfFile>, R"({"id": 1, "displayName": "d", "fileName": "f"})", false},
      {"file downloadUrl null", reads<CfFile>, R"({"id": 1, "displayName": "d", "fileName": "f", "fileDate": "t", "downloadUrl": null})", true},
      {"file gameVersions null", reads<CfFile>, R"({"id": 1, "displayName": "d", "fileName": "f", "fileDate": "t", "gameVersions": null})", false},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(c.reads(c.text), c.ok) << c.what << ": " << c.text;
}

TEST(CurseForgeRecords, DefaultsAndOptionalTextsReadAsTheyStand) {
  auto m = json::from_text<CfMod>(mod(R"(, "logo": {"thumbnailUrl": ""}, "categories": [{"id": 2, "name": "c", "iconUrl": ""}])"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->description, "");
  EXPECT_TRUE(m->screenshots.empty());
  EXPECT_FALSE(m->links.has_value());
  ASSERT_TRUE(m->logo.has_value());
  EXPECT_EQ(m->logo->thumbnailUrl, std::optional<std::string>(""));  // empty, not none
  EXPECT_FALSE(m->logo->url.has_value());
  ASSERT_EQ(m->categories.size(), 1u);
  EXPECT_EQ(m->categories[0].iconUrl, std::optional<std::string>(""));
  EXPECT_EQ(m->categories[0].slug, "");
  EXPECT_FALSE(m->categories[0].classId || m->categories[0].parentCategoryId || m->categories[0].isClass);

  auto page = json::from_text<CfSearchModsResponse>(R"({"data": [], "pagination": {}})");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->pagination.totalCount + page->pagination.index + page->pagination.pageSize, 0u);
}

TEST(CurseForgeRecords, EnvelopeNeedsDataOnceAndSkipsTheRest) {
  EXPECT_TRUE(json::from_text<CfApiResponse<std::string>>(R"({"data": "u", "meta": {"x": 1}})").has_value());
  EXPECT_FALSE(json::from_text<CfApiResponse<std::string>>("{}").has_value());
  EXPECT_FALSE(json::from_text<CfApiResponse<std::string>>(R"({"data": "u", "data": "u"})").has_value());
  EXPECT_FALSE(json::from_text<CfApiResponse<std::string>>(R"({"data": null})").has_value());
  EXPECT_FALSE(json::from_text<CfApiResponse<std::string>>(R"({"data": 5})").has_value());
  EXPECT_FALSE(json::from_text<CfApiResponse<std::string>>(R"(["u"])").has_value());
}

struct QueryCase {
  std::string content_type, filter, version, loader;
  std::uint32_t index, page_size;
  std::optional<std::uint8_t> sort;
  std::optional<std::uint32_t> category;
  std::string query;  // after the fixed head "gameId=432&classId=<id>&index=<i>&"
};

TEST(CurseForgeSearch, QueryTable) {
  const std::string head = "gameId=432&classId=6&index=0&";
  const std::vector<QueryCase> cases = {
      {"mod", "", "", "", 0, 20, std::nullopt, std::nullopt, "pageSize=20&sortField=6&sortOrder=desc"},
      {"mod", "", "", "", 0, 0, 2, std::nullopt, "pageSize=1&sortField=2&sortOrder=desc"},
      {"mod", "", "", "", 0, 50, 1, std::nullopt, "pageSize=50&sortField=1&sortOrder=desc"},
      {"mod", "", "", "", 0, 51, 3, std::nullopt, "pageSize=50&sortField=3&sortOrder=desc"},
      {"mod", "", "", "", 0, 1000, 11, std::nullopt, "pageSize=50&sortField=11&sortOrder=desc"},
      {"mod", "", "", "", 0, 5, 0, std::nullopt, "pageSize=5&sortField=6&sortOrder=desc"},
      {"mod", "", "", "", 0, 5, 4, std::nullopt, "pageSize=5&sortField=6&sortOrder=desc"},
      {"mod", "", "", "", 0, 5, 12, std::nullopt, "pageSize=5&sortField=6&sortOrder=desc"},
      {"mod", "", "", "", 0, 5, 255, std::nullopt, "pageSize=5&sortField=6&sortOrder=desc"},
      {"mod", " fabric api ", "", "", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc&searchFilter=fabric%20api"},
      {"mod", " \t ", "", "", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc"},
      {"mod", "мод", "", "", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc&searchFilter=%D0%BC%D0%BE%D0%B4"},
      {"mod", "a+b", "1.20 pre", "", 0, 5, 1, std::nullopt,
       "pageSize=5&sortField=1&sortOrder=desc&searchFilter=a%2Bb&gameVersion=1.20%20pre"},
      {"mod", "", "", "fabric", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc"},
      {"mod", "", "  ", "fabric", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc"},
      {"mod", "", " 1.20.1 ", "fabric", 0, 5, 1, std::nullopt,
       "pageSize=5&sortField=1&sortOrder=desc&gameVersion=1.20.1&modLoaderType=4"},
      {"mod", "", "1.20.1", "Fabric", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc&gameVersion=1.20.1"},
      {"mod", "", "1.20.1", " fabric", 0, 5, 1, std::nullopt, "pageSize=5&sortField=1&sortOrder=desc&gameVersion=1.20.1"},
      {"mod", "", "1.20.1", "neoforge", 0, 5, 1, 0u, "pageSize=5&sortField=1&sortOrder=desc&gameVersion=1.20.1&modLoaderType=6"},
      {"mod", "", "1.20.1", "quilt", 0, 5, 1, 7u,
       "pageSize=5&sortField=1&sortOrder=desc&gameVersion=1.20.1&categoryId=7&modLoaderType=5"},
  };
  for (const QueryCase& c : cases) {
    auto q = curseforge_search_query(c.content_type, c.filter, c.version, c.loader, c.index, c.page_size, c.sort,
                                     c.category);
    ASSERT_TRUE(q.has_value()) << q.error();
    EXPECT_EQ(*q, head + c.query) << "filter '" << c.filter << "' version '" << c.version << "' loader '" << c.loader
                                  << "' size " << c.page_size;
  }
  auto pack = curseforge_search_query("resourcepack", "", "1.20.1", "forge", 60, 30, 2, std::nullopt);
  EXPECT_EQ(pack.value_or(""), "gameId=432&classId=12&index=60&pageSize=30&sortField=2&sortOrder=desc&gameVersion=1.20.1");
}

TEST(CurseForgeSearch, ClassIdsAreExact) {
  EXPECT_EQ(curseforge_class_id("mod").value_or(0), 6u);
  EXPECT_EQ(curseforge_class_id("resourcepack").value_or(0), 12u);
  EXPECT_EQ(curseforge_class_id("shader").value_or(0), 6552u);
  EXPECT_EQ(curseforge_class_id("modpack").value_or(0), 4471u);
  for (const char* bad : {"mods", "Mod", " mod", ""}) {
    auto id = curseforge_class_id(bad);
    ASSERT_FALSE(id.has_value()) << bad;
    EXPECT_EQ(id.error(), std::string("Неизвестный тип контента CurseForge: ") + bad +
                              ". Ожидается mod, resourcepack, shader или modpack.");
  }
}

TEST(CurseForgeFiles, LoadersNamedInText) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"mod-neoforge-1.20.1.jar", {"neoforge"}},
      {"Mod-FORGE-1.20.1.jar", {"forge"}},
      {"mod-fabric-quilt.jar", {"fabric", "quilt"}},
      {"forgefabric.jar", {"forge", "fabric"}},
      {"quilt-fabric-NeoForge.jar", {"neoforge", "fabric", "quilt"}},
      {"create-0.5.1.jar", {}},
      {"", {}},
  };
  for (const auto& [name, loaders] : cases) EXPECT_EQ(loaders_named_in_text(name), loaders) << name;
}

TEST(CurseForgeFiles, DottedNumberVersions) {
  for (const char* yes : {"1.20.1", "1.21", "1.7.10", "01.20", "20.1", "26.1.2", "1.", "1.20.", "1..", "4294967295.0"})
    EXPECT_TRUE(is_dotted_number_version(yes)) << yes;
  for (const char* no : {"1", "1.2.3.4", "0.30", "2.0", "19.4", ".20", "", "24w14a", "1.20.5-rc1", "1.20-Snapshot",
                         "b1.7.3", "4294967296.1", "1.2 ", "+1.2"})
    EXPECT_FALSE(is_dotted_number_version(no)) << no;
}

}  // namespace
}  // namespace tarnwick::curseforge
