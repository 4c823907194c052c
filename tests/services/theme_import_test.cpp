/*
 * Builds small ZIP archives on disk, imports them as themes, and checks both the returned
 * description and the files written under data/themes. Each test goes through the same path:
 * make_zip writes the archive, the fixture's import passes its native path to import_theme_zip,
 * and the test reads the results back. The cases cover stripping a wrapping folder, importing
 * twice, entry names that point outside the theme folder, and the error text of each refusal.
 */
#include "services/themes/theme_import.hpp"

#include <gtest/gtest.h>

#include "core/zip.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::themes {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

struct Item {
  std::string name;
  std::string data;  // a folder entry when the name ends with "/"
};

// Creates missing parent folders first, so a test can name an archive in a folder that does not
// exist yet. A failed ASSERT ends only this function, not the calling test, but the test is still
// marked as failed.
void make_zip(const fs::path& path, const std::vector<Item>& items) {
  fs::create_directories(path.parent_path());
  auto w = zip::Writer::create(path);
  ASSERT_TRUE(w) << w.error();
  for (const auto& item : items) {
    auto r = item.name.ends_with('/') ? w->add_directory(item.name) : w->add_bytes(item.name, item.data);
    ASSERT_TRUE(r) << item.name << ": " << r.error();
  }
  ASSERT_TRUE(w->finish());
}

// The members are initialised in the order declared, each from the ones above it, so dir must stay
// first. The importer gets only data and finds the themes folder below it by itself; themes serves
// the checks.
struct ThemeImportTest : ::testing::Test {
  testing::TempDir dir{"theme-import"};
  fs::path data = dir / "data";
  fs::path themes = data / "themes";
  Folders folders{data, {}, {}};

  std::expected<ThemeInfo, std::string> import(const fs::path& source) const {
    return import_theme_zip(folders, source.native());
  }
};

// The id comes from the archive's file name, with the blank turned into a dash, and the shown name
// from theme.json. The wrapping "Neon Pack/" folder must not appear on disk.
TEST_F(ThemeImportTest, PrefixFolderIsStrippedAndReimportKeepsOtherFiles) {
  const fs::path archive = dir / "in" / "Neon Pack.zip";
  make_zip(archive, {{"Neon Pack/", ""},
                     {"Neon Pack/theme.json", R"({"name": "Neon", "author": "N"})"},
                     {"Neon Pack/style.css", "neon{}"},
                     {"Neon Pack/img/bg.png", "PNG"}});
  auto info = import(archive);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (ThemeInfo{"Neon-Pack", "Neon", "N", "", ""}));
  EXPECT_EQ(read_file(themes / "Neon-Pack" / "style.css"), "neon{}");
  EXPECT_EQ(read_file(themes / "Neon-Pack" / "img" / "bg.png"), "PNG");

  // One file the archive doesn't hold and one it does: the second import must leave the first
  // alone and put the second back to the archive's text.
  write_file(themes / "Neon-Pack" / "mine.txt", "user file");
  write_file(themes / "Neon-Pack" / "style.css", "edited");
  auto again = import(archive);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *info);
  EXPECT_EQ(read_file(themes / "Neon-Pack" / "style.css"), "neon{}");
  EXPECT_EQ(read_file(themes / "Neon-Pack" / "mine.txt"), "user file");
}

// Only the last extension is dropped, so "dark.blue.zip" has the stem "dark.blue" and the id
// "dark-blue". A backslash in an entry name separates folders, so extra\readme.md lands in extra.
TEST_F(ThemeImportTest, TopLevelFilesKeepTheirPaths) {
  const fs::path archive = dir / "dark.blue.zip";
  make_zip(archive, {{"theme.json", "{}"}, {"style.css", "x{}"}, {"extra\\readme.md", "hi"}});
  auto info = import(archive);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->id, "dark-blue");
  EXPECT_EQ(read_file(themes / "dark-blue" / "extra" / "readme.md"), "hi");
}

// One bad entry name does not fail the import: that entry is left out and the rest is written.
// "a..b.png" is left out too, although none of its path parts is a bare "..".
TEST_F(ThemeImportTest, HostileEntriesAreSkipped) {
  const fs::path archive = dir / "evil.zip";
  make_zip(archive, {{"theme.json", "{}"},
                     {"style.css", "ok{}"},
                     {"../evil.css", "1"},
                     {"/abs.css", "2"},
                     {"C:/x.css", "3"},
                     {"a..b.png", "4"},
                     {"sub/../../escape.css", "5"},
                     {"..\\back.css", "6"},
                     {"fine/ok.css", "7"}});
  auto info = import(archive);
  ASSERT_TRUE(info) << info.error();
  const fs::path folder = themes / "evil";
  EXPECT_EQ(read_file(folder / "fine" / "ok.css"), "7");
  EXPECT_FALSE(fs::exists(themes / "evil.css"));
  EXPECT_FALSE(fs::exists(data / "escape.css"));
  EXPECT_FALSE(fs::exists(themes / "back.css"));
  EXPECT_FALSE(fs::exists(folder / "a..b.png"));
  EXPECT_FALSE(fs::exists("/abs.css"));
  // Counting every file under data also catches one written to a place not checked by name, such
  // as themes/escape.css. The archive lies beside data, so it doesn't count.
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 3u);  // theme.json, style.css, fine/ok.css
}

TEST_F(ThemeImportTest, Failures) {
  EXPECT_EQ(import(dir / "missing.zip").error(), "Файл не найден.");
  EXPECT_EQ(import("").error(), "Файл не найден.");

  write_file(dir / "notzip.zip", "this is not an archive");
  auto r = import(dir / "notzip.zip");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось прочитать ZIP-архив: ")) << r.error();

  make_zip(dir / "none.zip", {{"readme.txt", "x"}});
  EXPECT_EQ(import(dir / "none.zip").error(), "ZIP-архив не содержит theme.json.");
  // A NUL would cut the path short, to "none.zip".
  EXPECT_EQ(import((dir / "none.zip").native() + std::string("\0.zip", 5)).error(), "Файл не найден.");
  // File names inside the archive are case-sensitive: "Style.css" is no style sheet. The refusal
  // comes before anything is written, so no theme folder appears.
  make_zip(dir / "nocss.zip", {{"t/theme.json", "{}"}, {"t/Style.css", "x"}});
  EXPECT_EQ(import(dir / "nocss.zip").error(), "ZIP-архив не содержит style.css.");
  EXPECT_FALSE(fs::exists(themes / "nocss"));

  // Both files present, but in different folders: written, then not readable as a theme.
  make_zip(dir / "split.zip", {{"a/theme.json", "{}"}, {"b/style.css", "x"}});
  // The folder of theme.json sets the prefix to strip: a/theme.json becomes theme.json, while
  // b/style.css lies outside a/ and keeps its path. The theme then has no style.css at its top.
  r = import(dir / "split.zip");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось прочитать импортированную тему.");
  EXPECT_TRUE(fs::exists(themes / "split" / "theme.json"));
  EXPECT_TRUE(fs::exists(themes / "split" / "b" / "style.css"));
}

}  // namespace
}  // namespace tarnwick::themes
