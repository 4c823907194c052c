// The pack archive: where its manifest is, how it reads, the loader it is built on, and the copying
// of its overrides, over archives built here.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cancel.hpp"
#include "core/zip.hpp"
#include "services/curseforge/pack_manifest.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::curseforge {
namespace {

namespace stdfs = std::filesystem;
using testing::RawZipEntry;

// Checks how a pack archive is read and how its overrides are copied, using small zips written to
// a temporary folder and no network. Pack writes the archive, and the functions under test open it
// again by its path: one group looks for the manifest and parses it, one picks the loader from a
// parsed manifest, and one copies the overrides into "target" beside the archive. extract wraps
// that last step and lists what is on disk afterwards, even after a failure. A file that should
// already be in the target has to be written before extract is called.
constexpr std::string_view kMinimal = R"({"minecraft": {"version": "1.20.1"}})";

// One temporary folder with one archive path. A test that needs an empty target again makes
// another Pack.
struct Pack {
  testing::TempDir dir{"cfpack"};
  stdfs::path path() const { return dir / "pack.zip"; }
  // Entries by name and content, in archive order ("\" kept as written).
  void write(const std::vector<std::pair<std::string, std::string>>& entries) const {
    std::vector<RawZipEntry> raw;
    for (const auto& [name, data] : entries) raw.push_back({.name = name, .data = data});
    testing::write_zip(path(), raw);
  }
};

TEST(CfManifestLookup, WhichEntryIsTheManifest) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string folder;  // empty with error set
    // Empty when the lookup must succeed; otherwise the beginning of the expected text.
    std::string error;
  };
  // Its version differs from that of kMinimal, so the version check below shows which of two
  // manifests was read.
  const std::string two = R"({"minecraft": {"version": "2"}})";
  // The last part of the name must be exactly "manifest.json", case included. Archive order
  // decides between two, so "a/manifest.json" beats a later one at the root. A backslash counts as
  // a separator and the folder comes back with a slash. A byte-order mark is not skipped and fails
  // at column 1, while the byte FF, which UTF-8 never contains, fails as a reading error before
  // any parsing.
  const std::vector<Case> cases = {
      {"at the root", {{"manifest.json", std::string(kMinimal)}}, "", ""},
      {"in a folder", {{"a.txt", "x"}, {"pack/manifest.json", std::string(kMinimal)}}, "pack/", ""},
      {"backslash folder", {{"pack\\manifest.json", std::string(kMinimal)}}, "pack/", ""},
      {"only names that look alike",
       {{"mymanifest.json", "{}"}, {"manifest.json.bak", "{}"}, {"Manifest.json", "{}"}, {"manifest.jsonx/a", "{}"}},
       "",
       "В архиве CurseForge нет manifest.json"},
      {"first of two wins", {{"a/manifest.json", std::string(kMinimal)}, {"manifest.json", two}}, "a/", ""},
      {"byte-order mark", {{"manifest.json", "\xEF\xBB\xBF" + std::string(kMinimal)}}, "",
       "Ошибка разбора manifest.json: expected value at line 1 column 1"},
      {"not UTF-8", {{"manifest.json", "{\"minecraft\": {\"version\": \"\xFF\"}}"}}, "", "Ошибка чтения manifest.json: "},
  };
  for (const Case& c : cases) {
    Pack pack;
    pack.write(c.entries);
    auto found = find_cf_manifest(pack.path());
    if (c.error.empty()) {
      ASSERT_TRUE(found.has_value()) << c.what << ": " << found.error();
      EXPECT_EQ(found->folder, c.folder) << c.what;
      EXPECT_EQ(found->manifest.minecraft.version, "1.20.1") << c.what;
    } else {
      ASSERT_FALSE(found.has_value()) << c.what;
      EXPECT_TRUE(found.error().starts_with(c.error)) << c.what << ": " << found.error();
    }
  }
}

TEST(CfManifestLookup, ArchivesThatCannotBeRead) {
  Pack pack;
  // The three errors in this test have their own openings: the file cannot be opened, its contents
  // are no zip, or one entry cannot be read.
  auto missing = read_cf_manifest(pack.dir / "none.zip");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("Не удалось открыть архив CurseForge: ")) << missing.error();

  testing::write_file(pack.path(), "not a zip at all");
  auto garbage = read_cf_manifest(pack.path());
  ASSERT_FALSE(garbage.has_value());
  EXPECT_TRUE(garbage.error().starts_with("Ошибка чтения ZIP CurseForge: ")) << garbage.error();

  // An entry that cannot be opened stops the search, even before the manifest.
  testing::write_zip(pack.path(), {{.name = "secret.bin", .data = "x", .encrypted = true},
                                   {.name = "manifest.json", .data = std::string(kMinimal)}});
  auto encrypted = read_cf_manifest(pack.path());
  ASSERT_FALSE(encrypted.has_value());
  EXPECT_TRUE(encrypted.error().starts_with("Ошибка чтения entry ZIP: ")) << encrypted.error();
}

TEST(CfManifestRecords, ReadingRules) {
  // Parses the text directly, so the rules can be checked without building an archive for each
  // one.
  auto read = [](std::string_view text) { return json::from_text<Manifest>(text); };
  auto minimal = read(kMinimal);
  ASSERT_TRUE(minimal.has_value());
  EXPECT_FALSE(minimal->name || minimal->version || minimal->author);
  EXPECT_TRUE(minimal->files.empty());
  EXPECT_TRUE(minimal->minecraft.modLoaders.empty());
  // A missing "overrides" falls back to this name, but an explicit null is refused in the list
  // below.
  EXPECT_EQ(minimal->overrides, "overrides");

  // A file is required unless it says otherwise, and unknown keys such as "extra" are passed over,
  // nested values included.
  auto files = read(R"({"minecraft": {"version": "1"}, "files": [{"projectID": 1, "fileID": 2},
                        {"projectID": 3, "fileID": 4, "required": false, "extra": {"x": [1]}}]})");
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_TRUE(files->files[0].required);
  EXPECT_FALSE(files->files[1].required);

  // Ids have to be whole, non-negative JSON numbers, not strings or fractions. An array is not
  // taken in place of an object, a repeated key is an error instead of the last one winning, and
  // "minecraft" and "projectID" cannot be left out.
  for (const char* bad : {R"({"minecraft": {"version": "1"}, "files": [{"projectID": "1", "fileID": 2}]})",
                          R"({"minecraft": {"version": "1"}, "files": [{"projectID": -1, "fileID": 2}]})",
                          R"({"minecraft": {"version": "1"}, "files": [{"projectID": 1.5, "fileID": 2}]})",
                          R"({"minecraft": {"version": "1"}, "files": [[1, 2]]})",
                          R"({"minecraft": {"version": "1"}, "files": [{"fileID": 2}]})",
                          R"({"minecraft": {"version": "1"}, "name": "a", "name": "a"})",
                          R"({"minecraft": {"version": "1"}, "overrides": null})",
                          R"({"minecraft": ["1"]})", R"({"name": "x"})"})
    EXPECT_FALSE(read(bad).has_value()) << bad;

  Pack pack;
  pack.write({{"manifest.json", R"({"minecraft": {"version": "1"}, "files": [{"projectID": "7", "fileID": 2}]})"}});
  auto failed = read_cf_manifest(pack.path());
  ASSERT_FALSE(failed.has_value());
  // Columns count from 1 and the error points at the end of the bad value: the closing quote of
  // "7" is character 59 of the line.
  EXPECT_EQ(failed.error(), "Ошибка разбора manifest.json: invalid type: string \"7\", expected u32 at line 1 column 59");
}

TEST(CfPrimaryLoader, Choice) {
  struct Case {
    std::vector<ManifestModLoader> loaders;
    std::string loader;
    // id is the manifest's text unchanged, while version is the cleaned part after the loader's
    // name. Both are empty when the pack names no loader.
    std::optional<std::string> version, id;
  };
  // The entry marked primary wins, even from second place; without one, the first is taken.
  // "NeoForge-21.1.5-Beta" gives "neoforge" and "21.1.5-beta": only the dash after the name
  // splits. Blanks around a version are trimmed and an empty version counts as none. "Forge47" and
  // " forge-47" are not split and come back whole, in lower case.
  const std::vector<Case> cases = {
      {{}, "vanilla", std::nullopt, std::nullopt},
      {{{"forge-47.2.0", false}, {"fabric-0.15.0", true}}, "fabric", "0.15.0", "fabric-0.15.0"},
      {{{"quilt-0.20.0", false}, {"fabric-0.15.0", false}}, "quilt", "0.20.0", "quilt-0.20.0"},
      {{{"NeoForge-21.1.5-Beta", true}}, "neoforge", "21.1.5-beta", "NeoForge-21.1.5-Beta"},
      {{{"forge-", false}}, "forge", std::nullopt, "forge-"},
      {{{"forge- 47 ", false}}, "forge", "47", "forge- 47 "},
      {{{"Forge47", false}}, "forge47", std::nullopt, "Forge47"},
      {{{" forge-47", false}}, " forge-47", std::nullopt, " forge-47"},
  };
  for (const Case& c : cases) {
    Manifest m;
    m.minecraft.modLoaders = c.loaders;
    const CfLoaderChoice got = cf_primary_loader(m);
    EXPECT_EQ(got.loader, c.loader);
    EXPECT_EQ(got.version, c.version) << c.loader;
    EXPECT_EQ(got.id, c.id) << c.loader;
  }
}

// result is the number of files written or the error text; files is what the disk holds, so a test
// can see what a failed run left behind.
struct Extracted {
  std::expected<std::uint32_t, std::string> result;
  std::vector<std::string> files;  // relative paths of the files below the target, sorted
};

// The target is created if it is missing but never emptied, so files put there earlier take part
// and show up in the list.
Extracted extract(const Pack& pack, std::string_view overrides, std::string_view folder = "",
                  const CancelToken& cancel = CancelToken::never()) {
  const stdfs::path target = pack.dir / "target";
  stdfs::create_directories(target);
  // The copying happens while out is being built, before the walk below looks at the target.
  Extracted out{extract_cf_overrides(pack.path(), overrides, target, folder, cancel), {}};
  for (const auto& e : stdfs::recursive_directory_iterator(target))
    if (e.is_regular_file()) out.files.push_back(stdfs::relative(e.path(), target).generic_string());
  // Directory iteration has no set order, so the list is sorted before it can be compared.
  std::sort(out.files.begin(), out.files.end());
  return out;
}

TEST(CfOverrides, WhatIsCopiedAndWhere) {
  struct Case {
    const char* what;
    std::string overrides;
    std::string folder;
    std::vector<std::string> files;
  };
  // The same archive serves all the cases. Once its prefix is cut, "overrides//etc/z" leaves
  // "/etc/z", and joining an absolute path to the target with the path operator would replace the
  // target altogether. The two ".." entries would climb out of it, one with each kind of slash.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"manifest.json", std::string(kMinimal)},
      {"overrides/", ""},
      {"overrides/config/", ""},
      {"overrides/config/a.cfg", "a"},
      {"overrides\\config\\b.cfg", "b"},
      {"overrides/../x", "escape"},
      {"overrides/..\\y", "escape"},
      {"overrides//etc/z", "rooted below the prefix"},
      {"outside.txt", "o"},
      {"Overrides/c.cfg", "case"},
      {"/rooted.cfg", "r"},
      {"pack/overrides/options.txt", "beside"},
      {"custom/k.txt", "k"},
  };
  // Slashes around the configured name are dropped and one is put after it. An empty name thus
  // becomes the prefix "/", which only "/rooted.cfg" has. With the folder "pack/", both
  // "overrides/" and "pack/overrides/" are copied into the same target.
  const std::vector<Case> cases = {
      {"default folder", "overrides", "", {"config/a.cfg", "config/b.cfg"}},
      {"slashes around the name", "/overrides/", "", {"config/a.cfg", "config/b.cfg"}},
      {"another folder", "custom", "", {"k.txt"}},
      {"empty name: only rooted entries", "", "", {"rooted.cfg"}},
      {"beside a manifest in pack/", "overrides", "pack/", {"config/a.cfg", "config/b.cfg", "options.txt"}},
  };
  for (const Case& c : cases) {
    // A new Pack for each case, or files copied by the previous one would appear in the list.
    Pack pack;
    pack.write(entries);
    auto got = extract(pack, c.overrides, c.folder);
    ASSERT_TRUE(got.result.has_value()) << c.what << ": " << got.result.error();
    EXPECT_EQ(got.files, c.files) << c.what;
    // Folder entries such as "overrides/config/" do not count as written files.
    EXPECT_EQ(*got.result, c.files.size()) << c.what;
    // This is where "overrides/../x" would land, one level above the target.
    EXPECT_FALSE(stdfs::exists(pack.dir / "x")) << c.what;
  }
}

TEST(CfOverrides, OverwritesAndCountsEveryWrite) {
  Pack pack;
  // Both names lead to the same path once the backslash is read as a slash. They are written in
  // archive order, so "second" stays, and the count is 2 although one file results.
  pack.write({{"overrides/a.cfg", "first"}, {"overrides\\a.cfg", "second"}});
  testing::write_file(pack.dir / "target" / "a.cfg", "old");
  auto got = extract(pack, "overrides");
  EXPECT_EQ(got.result.value_or(0), 2u);
  EXPECT_EQ(testing::read_file(pack.dir / "target" / "a.cfg").value_or(""), "second");
}

TEST(CfOverrides, FailuresStopTheExtraction) {
  Pack pack;
  // A name the file system refuses (a component longer than it allows) stops everything after it.
  pack.write({{"overrides/a.cfg", "a"}, {"overrides/" + std::string(300, 'n'), "long"}, {"overrides/b.cfg", "b"}});
  auto refused = extract(pack, "overrides");
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_TRUE(refused.result.error().starts_with("Не удалось создать файл override: ")) << refused.result.error();
  // Files written before the failure stay, with no rollback, and b.cfg after it is never reached.
  EXPECT_EQ(refused.files, std::vector<std::string>{"a.cfg"});

  Pack blocked;
  blocked.write({{"overrides/config/a.cfg", "a"}});
  // With a plain file named "config" in the way, the folder for config/a.cfg cannot be made.
  testing::write_file(blocked.dir / "target" / "config", "a file where the folder goes");
  auto folder = extract(blocked, "overrides");
  ASSERT_FALSE(folder.result.has_value());
  EXPECT_TRUE(folder.result.error().starts_with("Не удалось создать папку override: ")) << folder.result.error();

  Pack locked;
  // The encrypted entry lies outside the overrides and still fails the call, because the entries
  // that are not copied are opened too.
  testing::write_zip(locked.path(), {{.name = "overrides/a.cfg", .data = "a"},
                                     {.name = "other/secret", .data = "x", .encrypted = true}});
  auto encrypted = extract(locked, "overrides");
  ASSERT_FALSE(encrypted.result.has_value());
  EXPECT_TRUE(encrypted.result.error().starts_with("Ошибка чтения entry ZIP: ")) << encrypted.result.error();

  // A few kilobytes that unpack to megabytes while stating a few bytes: refused at the stated size,
  // and the file cut short is not left in the build.
  Pack bomb;
  // 3u << 20 is 3,145,728 zero bytes against a stated size of 4, the number that the error text
  // quotes.
  testing::write_zip(bomb.path(), {{.name = "overrides/a.cfg", .data = "a"},
                                   {.name = "overrides/world/region.mca", .data = std::string(3u << 20, '\0'),
                                    .method = testing::ZipMethod::bzip2, .stated_size = 4},
                                   {.name = "overrides/b.cfg", .data = "b"}});
  auto inflated = extract(bomb, "overrides");
  ASSERT_FALSE(inflated.result.has_value());
  EXPECT_EQ(inflated.result.error(), "Ошибка распаковки override: запись больше заявленного размера (4 байт)");
  // a.cfg came before the oversized entry and stays; b.cfg came after it and was not written.
  EXPECT_EQ(inflated.files, std::vector<std::string>{"a.cfg"});
}

TEST(CfOverrides, ACancelBeforeTheCallWritesNothing) {
  Pack pack;
  pack.write({{"overrides/a.cfg", "a"}});
  // The token is const and still can be tripped, and extract sees the trip through its const
  // reference.
  const CancelToken token = CancelToken::make();
  token.trip();
  auto got = extract(pack, "overrides", "", token);
  ASSERT_FALSE(got.result.has_value());
  EXPECT_EQ(got.result.error(), "Загрузка отменена пользователем");
  // extract makes the target folder itself before the call, so it is the absence of files that
  // counts here.
  EXPECT_TRUE(got.files.empty());
}

}  // namespace
}  // namespace tarnwick::curseforge
