/*
 * Builds small zip archives in a temporary folder and checks which title and icon are read from
 * them, then checks the JSON cache that holds such results per file name. ArchiveReading writes an
 * archive for a table row, passes its path and content category to the reader, and compares the
 * answer with an icon data URI made by uri(). MetadataCache keeps one cache path, where its tests
 * put text or a saved cache and then load it back. Loading answers unusable input with an empty
 * cache, while saving reports a failure as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_uri.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;
using Entries = testing::ArchiveEntries;

// Uses the project's own encoder, so the tables test which image was chosen and its media type,
// not the base64 step. uri("image/png", "PACK") gives data:image/png;base64,UEFDSw==.
std::string uri(std::string_view type, std::string_view bytes) {
  return "data:" + std::string(type) + ";base64," + data_uri::base64_encode(bytes);
}

class ArchiveReading : public ::testing::Test {
 protected:
  // Raises the counter before naming the file, so a test gets a1.jar, then a2.jar, and an earlier
  // archive is never overwritten while its path is still in use.
  stdfs::path archive(const Entries& entries) {
    const auto path = dir / ("a" + std::to_string(++count) + ".jar");
    testing::write_archive(path, entries);
    return path;
  }
  testing::TempDir dir{"archives"};
  int count = 0;
};

TEST_F(ArchiveReading, Table) {
  // A whole archive and the category it is read under; nullopt means the reader must leave that
  // field unset, not return an empty string.
  struct Row {
    std::string what;
    Entries entries;
    std::string category;
    std::optional<std::string> title, icon;
  };
  const std::string png = "image/png";
  const Entries pack = {{"pack.mcmeta", "{}"}, {"pack.png", "PACK"}};
  // The category alone decides whether pack.png counts, as the first three rows share their
  // entries. Otherwise the icon named in fabric.mod.json beats one under assets/, and logo.png
  // beats icon.png at the root. A title is kept only when the icon came from the named entry or
  // from assets/: name M with assets/icon.png gives M, but with only logo.png it gives no title. A
  // zero-byte image counts as missing and the search moves on. The media type follows the
  // extension in either case, so Icon.JPG gives image/jpeg.
  const std::vector<Row> rows = {
      {"pack.png of a resource pack", pack, "resourcepacks", std::nullopt, uri(png, "PACK")},
      {"pack.png of a shader pack", pack, "shaderpacks", std::nullopt, uri(png, "PACK")},
      {"pack.png means nothing to a mod", pack, "mods", std::nullopt, std::nullopt},
      {"pack.png before fabric.mod.json", {{"fabric.mod.json", R"({"name":"M"})"}, {"logo.png", "L"}, {"pack.png", "P"}},
       "resourcepacks", std::nullopt, uri(png, "P")},
      {"zero-byte pack.png is absent", {{"pack.png", ""}, {"logo.png", "L"}}, "resourcepacks", std::nullopt, uri(png, "L")},
      {"trimmed name, backslashed assets icon",
       {{"fabric.mod.json", R"({"name":"  Sodium \n","icon":"assets\\sodium\\icon.png"})"}, {"assets/sodium/icon.png", "S"}},
       "mods", "Sodium", uri(png, "S")},
      {"backslashed icon elsewhere", {{"fabric.mod.json", R"({"icon":"img\\i.png"})"}, {"img/i.png", "I"}, {"logo.png", "L"}},
       "mods", std::nullopt, uri(png, "I")},
      {"the named icon before the assets ones",
       {{"assets/a/icon.png", "A"}, {"fabric.mod.json", R"({"name":"M","icon":"art.png"})"}, {"art.png", "R"}}, "mods", "M",
       uri(png, "R")},
      {"a title without any icon", {{"fabric.mod.json", R"({"name":"Lonely"})"}}, "mods", std::nullopt, std::nullopt},
      {"a title with only logo.png", {{"fabric.mod.json", R"({"name":"M"})"}, {"logo.png", "L"}}, "mods", std::nullopt,
       uri(png, "L")},
      {"logo.png before icon.png", {{"icon.png", "C"}, {"logo.png", "L"}}, "mods", std::nullopt, uri(png, "L")},
      {"JPG", {{"fabric.mod.json", R"({"name":"M","icon":"pics/Icon.JPG"})"}, {"pics/Icon.JPG", "J"}}, "mods", "M",
       uri("image/jpeg", "J")},
      {"./ with a title goes to the assets",
       {{"fabric.mod.json", R"({"name":"M","icon":"./pic.png"})"}, {"pic.png", "X"}, {"assets/m/textures/icon.png", "A"}},
       "mods", "M", uri(png, "A")},
      {"./ without a title goes to the root names",
       {{"fabric.mod.json", R"({"icon":"./pic.png"})"}, {"pic.png", "X"}, {"icon.png", "C"}}, "mods", std::nullopt,
       uri(png, "C")},
      {"assets/icon.png with a title", {{"fabric.mod.json", R"({"name":"M"})"}, {"assets/icon.png", "A"}}, "mods", "M",
       uri(png, "A")},
      {"assets/icon.png without one", {{"assets/icon.png", "A"}}, "mods", std::nullopt, uri(png, "A")},
      {"an empty assets icon is passed over", {{"assets/a/icon.png", ""}, {"assets/b/icon.png", "B"}}, "mods", std::nullopt,
       uri(png, "B")},
      {"numeric name", {{"fabric.mod.json", R"({"name":5,"icon":7})"}, {"logo.png", "L"}}, "mods", std::nullopt, uri(png, "L")},
      {"array top level", {{"fabric.mod.json", R"([{"name":"M"}])"}, {"icon.png", "C"}}, "mods", std::nullopt, uri(png, "C")},
      {"not JSON", {{"fabric.mod.json", R"({"name":"M",})"}, {"icon.png", "C"}}, "mods", std::nullopt, uri(png, "C")},
      {"webp", {{"fabric.mod.json", R"({"name":"M","icon":"i.webp"})"}, {"i.webp", "W"}}, "mods", "M", uri("image/webp", "W")},
      {"gif", {{"fabric.mod.json", R"({"name":"M","icon":"i.GIF"})"}, {"i.GIF", "G"}}, "mods", "M", uri("image/gif", "G")},
  };
  for (const auto& r : rows) {
    const ArchiveMetadata got = read_archive_title_and_icon(archive(r.entries), r.category);
    EXPECT_EQ(got.title, r.title) << r.what;
    EXPECT_EQ(got.icon_data_uri, r.icon) << r.what;
  }
  testing::write_file(dir / "text.jar", "not an archive at all");
  EXPECT_FALSE(read_archive_title_and_icon(dir / "text.jar", "mods").title);
  EXPECT_FALSE(read_archive_title_and_icon(dir / "text.jar", "mods").icon_data_uri);
  // Without an extension the type falls back to image/png, and empty bytes give no URI at all.
  EXPECT_EQ(image_data_uri("x", "noext"), uri(png, "x"));
  EXPECT_EQ(image_data_uri("", "a.png"), std::nullopt);
}

TEST_F(ArchiveReading, BatchKeepsOnlyFilesWithSomething) {
  const auto lonely = archive({{"fabric.mod.json", R"({"name":"Lonely"})"}});
  const auto icon = archive({{"icon.png", "C"}});
  const auto titled = archive({{"fabric.mod.json", R"({"name":"T"})"}, {"assets/icon.png", "A"}});
  testing::write_file(dir / "text.jar", "text");
  auto got = read_archives_metadata({{"lonely.jar", lonely}, {"text.jar", dir / "text.jar"}, {"x.jar", icon},
                                     {"x.jar", titled}, {"gone.jar", dir / "gone.jar"}},
                                    "mods");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.at("x.jar").title, "T");  // the later pair of a name wins
}

class MetadataCache : public ::testing::Test {
 protected:
  testing::TempDir dir{"mdcache"};
  // Must stay declared after dir, because members are initialised in declaration order and this
  // path is built from it.
  stdfs::path path = item_metadata_cache_path(dir.path() / "profile", "mods");
};

TEST_F(MetadataCache, LoadRules) {
  EXPECT_EQ(path, dir.path() / "profile" / ".launcher" / "item-metadata" / "mods.json");
  EXPECT_NE(item_metadata_cache_path(dir.path(), "mod"), item_metadata_cache_path(dir.path(), "mods"));
  EXPECT_TRUE(load_item_metadata_cache(path).entries.empty());  // no file yet

  // A valid entry to set beside a broken one: the count of 0 in the row without sha1 shows that
  // one bad entry drops the whole cache, not just itself.
  const std::string good = R"("a.jar":{"sha1":"aa","source":"modrinth"})";
  struct Row {
    std::string what, text;
    std::size_t entries;
  };
  const Row rows[] = {
      {"empty object", "{}", 0},
      {"entries null", R"({"entries":null})", 0},
      {"one entry without sha1", R"({"entries":{)" + good + R"(,"b.jar":{"title":"B"}}})", 0},
      {"sha1 null", R"({"entries":{"b.jar":{"sha1":null}}})", 0},
      {"a key twice in an entry", R"({"entries":{"b.jar":{"sha1":"b","sha1":"c"}}})", 0},
      {"null title and extra keys", R"({"entries":{)" + good + R"(,"b.jar":{"sha1":"bb","title":null,"x":[1]}},"v":2})", 2},
      {"not UTF-8", "{\"entries\":{\"\xFF.jar\":{\"sha1\":\"aa\"}}}", 0},
      {"not JSON", R"({"entries":{)", 0},
  };
  for (const auto& r : rows) {
    testing::write_file(path, r.text);
    EXPECT_EQ(load_item_metadata_cache(path).entries.size(), r.entries) << r.what;
  }
  // A file name repeated under entries is accepted and the last one wins, unlike a key repeated
  // inside an entry, which empties the cache.
  testing::write_file(path, R"({"entries":{"a.jar":{"sha1":"first"},"a.jar":{"sha1":"second","title":null}}})");
  auto twice = load_item_metadata_cache(path);
  ASSERT_EQ(twice.entries.size(), 1u);
  EXPECT_EQ(twice.entries.at("a.jar").sha1, "second");
  EXPECT_FALSE(twice.entries.at("a.jar").title);

  // The file has to go first, since create_directories fails on a path that holds a regular file.
  stdfs::remove(path);
  stdfs::create_directories(path);  // a folder in the file's place
  EXPECT_TRUE(load_item_metadata_cache(path).entries.empty());
  auto saved = save_item_metadata_cache(path, twice);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Не удалось записать кеш метаданных: ")) << saved.error();
}

TEST_F(MetadataCache, SavedBytes) {
  ASSERT_TRUE(save_item_metadata_cache(path, {}));  // makes .launcher/item-metadata
  EXPECT_EQ(testing::read_file(path), "{\n  \"entries\": {}\n}");
  MetadataCacheFile cache;
  // Entries go in as b, a, c and come out sorted by file name. Unset fields are left out of the
  // JSON, not written as null, and Ж is stored as itself, not as an escape.
  cache.entries["b.zip"] = {"bbb", std::nullopt, std::nullopt, std::nullopt, "curseforge"};
  cache.entries["a.jar"] = {"aaa", "A \"quoted\"", "https://x/a.png", std::nullopt, "modrinth"};
  cache.entries["c.jar"] = {"ccc", "Ж", std::nullopt, "data:image/png;base64,QQ==", std::nullopt};
  ASSERT_TRUE(save_item_metadata_cache(path, cache));
  EXPECT_EQ(testing::read_file(path), R"({
  "entries": {
    "a.jar": {
      "sha1": "aaa",
      "title": "A \"quoted\"",
      "icon_url": "https://x/a.png",
      "source": "modrinth"
    },
    "b.zip": {
      "sha1": "bbb",
      "source": "curseforge"
    },
    "c.jar": {
      "sha1": "ccc",
      "title": "Ж",
      "icon_data_uri": "data:image/png;base64,QQ=="
    }
  }
})");
  EXPECT_EQ(load_item_metadata_cache(path).entries.size(), 3u);
  std::vector<std::string> beside;
  for (const auto& e : stdfs::directory_iterator(path.parent_path())) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"mods.json"});
}

}  // namespace
}  // namespace tarnwick::modrinth
