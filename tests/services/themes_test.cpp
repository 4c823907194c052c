/*
 * Exercises the theme store on a temporary data folder: deriving and checking ids, listing,
 * creating, deleting, editing style sheets, opening files and installing the shipped themes. A
 * theme is a folder under data/themes, named by its id, that holds both theme.json and style.css.
 * The tests write such folders directly or through the calls under test, then compare returned
 * values, error texts and the files left on disk. Errors come back as values with Russian messages
 * that the tests match.
 */
#include "services/themes/themes.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/fake_opener.hpp"
#include "support/size_limited.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::themes {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The members are initialised in the order declared, each path from the one above. The themes
// folder does not exist until a test or a tested call creates it.
struct ThemesTest : ::testing::Test {
  testing::TempDir dir{"themes"};
  fs::path data = dir / "data";
  fs::path themes = data / "themes";
  Folders folders{data, {}, {}};

  // Writes both files that a listed theme needs. The short default style sheet is for tests that
  // care only about the description.
  void make_theme(const std::string& id, const std::string& meta, const std::string& css = "a{}") {
    write_file(themes / id / "theme.json", meta);
    write_file(themes / id / "style.css", css);
  }
  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    // The list is held in a local because value() on a temporary gives a reference into it, which
    // a loop directly over that expression could outlive.
    const auto listed = list_themes(folders).value();
    for (const auto& t : listed) ids.push_back(t.id);
    return ids;
  }
};

// Ids for created themes are trimmed and lower-cased, and ids for imported ones are neither: "  My
// Theme! " becomes "my-theme-", but " a-b " becomes "-a-b-". In both, letters of any script,
// digits, "_" and "-" stay.
TEST(ThemeIds, NewAndImportedThemeIds) {
  // Each replaced character gives one dash and runs are not merged, so "***" becomes "---".
  const std::pair<std::string, std::string> created[] = {
      {"  My Theme! ", "my-theme-"}, {"Тёмная тема", "тёмная-тема"}, {"a/b", "a-b"},
      {"***", "---"},                {"  Ночная Тема  ", "ночная-тема"}, {"x_y-z 2", "x_y-z-2"},
      {"Ⅻ½", "ⅻ½"},  // letter and other numbers stay
  };
  for (const auto& [name, id] : created) EXPECT_EQ(sanitize_theme_id(name), id) << name;
  // A name with nothing left after trimming gets a numbered id instead: one to ten digits without
  // leading zeros. The number varies, so only its form is checked.
  const std::regex random_form("theme-(0|[1-9][0-9]{0,9})");
  EXPECT_TRUE(std::regex_match(sanitize_theme_id("   "), random_form));
  EXPECT_TRUE(std::regex_match(sanitize_theme_id(""), random_form));

  const std::pair<std::string, std::string> imported[] = {
      {"My Theme", "My-Theme"}, {"dark.blue", "dark-blue"}, {"Тема_1", "Тема_1"}, {" a-b ", "-a-b-"}};
  for (const auto& [stem, id] : imported) EXPECT_EQ(sanitize_theme_zip_id(stem), id) << stem;
  EXPECT_TRUE(std::regex_match(sanitize_theme_zip_id(""), random_form));

  // An id is used as a folder name, so separators, a drive colon, NUL and the special names "."
  // and ".." are refused. The explicit length 3 keeps the NUL inside the last one.
  const std::string bad_ids[] = {"", ".", "..", "a/b", "a\\b", "C:", "../x", std::string("a\0b", 3)};
  for (const std::string& bad : bad_ids)
    EXPECT_FALSE(is_valid_theme_id(bad)) << bad;
  // Three dots are an ordinary file name, unlike one or two.
  for (const char* good : {"x", "...", "my-theme", "Тема"}) EXPECT_TRUE(is_valid_theme_id(good)) << good;
}

// A theme with an unusable description is still listed, under its folder name, so that a bad
// theme.json does not hide it. A folder lacking either file is not listed, and neither is a plain
// file in the themes folder.
TEST_F(ThemesTest, ListingReadsDescriptionsLeniently) {
  EXPECT_TRUE(list_themes(folders).value().empty());  // created on the way
  EXPECT_TRUE(fs::is_directory(themes));

  make_theme("empty", "{}");
  make_theme("nullname", R"({"name": null, "author": "A"})");
  make_theme("numver", R"({"name": "N", "version": 2})");
  // Valid JSON to many readers, but a repeated key makes the description unusable here.
  make_theme("twice", R"({"name": "T", "name": "U"})");
  make_theme("trailing", R"({"name": "R"} x)");
  make_theme("notjson", "not json at all");
  // Unknown keys, blanks around the object and a line break after it are all accepted.
  make_theme("extra", " {\"junk\": [1, {\"a\": null}], \"name\": \"Extra\", \"author\": \"Me\"}\r\n");
  make_theme("spaces", R"({"name": "   "})");
  // Bytes that are not UTF-8 go further than broken JSON: this theme is left out of the list
  // altogether.
  make_theme("badutf8", "{\"name\": \"\xFF\"}");
  write_file(themes / "cssonly" / "style.css", "");
  write_file(themes / "jsononly" / "theme.json", "{}");
  write_file(themes / "file.txt", "");

  const auto listed = list_themes(folders).value();
  std::map<std::string, ThemeInfo> by_id;
  for (const auto& t : listed) by_id[t.id] = t;
  // Eight are left of the ten folders made through make_theme and by hand, plus the file: six with
  // unusable descriptions, then "extra" and "spaces".
  EXPECT_EQ(by_id.size(), 8u);
  EXPECT_FALSE(by_id.contains("badutf8"));
  EXPECT_FALSE(by_id.contains("cssonly"));
  EXPECT_FALSE(by_id.contains("jsononly"));
  // The description is dropped as a whole: "nullname" has a good author "A", yet its author comes
  // back empty.
  for (const char* broken : {"empty", "nullname", "numver", "twice", "trailing", "notjson"})
    EXPECT_EQ(by_id[broken], (ThemeInfo{broken, broken, "", "", ""})) << broken;
  EXPECT_EQ(by_id["extra"], (ThemeInfo{"extra", "Extra", "Me", "", ""}));
  // A name of blanks is present and valid, so it is kept as written and the folder name does not
  // replace it.
  EXPECT_EQ(by_id["spaces"].name, "   ");
  // Pins the key names and their order in the JSON form, including the empty fields, which are
  // written and not left out.
  EXPECT_EQ(json::to_compact(by_id["extra"]), R"({"id":"extra","name":"Extra","author":"Me","description":"","version":""})");
}

// "Alpha" and "alpha" are equal once lower-cased, so the sort must not swap them. "beta" is made
// first but has to come last.
TEST_F(ThemesTest, ListingSortsByLowerCasedNameStably) {
  make_theme("b", R"({"name": "beta"})");
  make_theme("a1", R"({"name": "Alpha"})");
  make_theme("a2", R"({"name": "alpha"})");
  // The two "alpha" themes keep the folder listing's order.
  std::vector<std::string> folder_order;
  // The order of a folder listing is unspecified, so the expected order is read from the same
  // folder rather than assumed.
  for (const auto& e : fs::directory_iterator(themes))
    if (e.path().filename() != "b") folder_order.push_back(e.path().filename());
  folder_order.push_back("b");
  EXPECT_EQ(listed_ids(), folder_order);
}

// The name is trimmed but keeps its capitals, while the id made from it is lower-cased and dashed.
TEST_F(ThemesTest, CreateEmptyTheme) {
  auto info = create_empty_theme(folders, "  Ночная Тема  ");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (ThemeInfo{"ночная-тема", "Ночная Тема", "", "", "1.0"}));
  EXPECT_EQ(read_file(themes / "ночная-тема" / "theme.json"),
            "{\n  \"name\": \"Ночная Тема\",\n  \"author\": \"\",\n  \"description\": \"\",\n  \"version\": \"1.0\"\n}");
  const auto css = read_file(themes / "ночная-тема" / "style.css");
  ASSERT_TRUE(css);
  // The fixed size catches a change to the template itself, which the comparison with css_template
  // below would follow unnoticed.
  EXPECT_EQ(css->size(), 239u);
  EXPECT_EQ(*css, css_template);

  // The spelling differs from the first name but gives the same id, and the id decides whether a
  // theme exists.
  auto again = create_empty_theme(folders, "ночная тема");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Тема с таким именем уже существует.");

  write_file(themes / "half" / "style.css", "");  // not listed, but its name is taken
  EXPECT_EQ(create_empty_theme(folders, "Half").error(), "Тема с таким именем уже существует.");

  // With no name to work from, the id is a generated one and also serves as the shown name in the
  // result.
  auto unnamed = create_empty_theme(folders, "");
  ASSERT_TRUE(unnamed);
  EXPECT_TRUE(unnamed->id.starts_with("theme-"));
  EXPECT_EQ(unnamed->name, unnamed->id);
  // The file keeps the empty name as given; the id stands in for it only in the returned
  // description.
  EXPECT_NE(read_file(themes / unnamed->id / "theme.json")->find("\"name\": \"\","), std::string::npos);
}

TEST_F(ThemesTest, DeleteTheme) {
  make_theme("keep", "{}");
  make_theme("gone", "{}");
  write_file(themes / "gone" / "img" / "bg.png", "x");
  // These would name the data folder or the themes folder itself, so deleting by them would remove
  // far more than one theme.
  for (const char* bad : {"..", "", "."}) {
    auto r = delete_theme(folders, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Недопустимый путь темы.") << bad;
  }
  EXPECT_TRUE(fs::exists(themes / "keep" / "style.css"));
  EXPECT_EQ(delete_theme(folders, "nothing").error(), "Тема «nothing» не найдена.");
  // An id with a separator is answered as an unknown theme, not as a bad path.
  EXPECT_EQ(delete_theme(folders, "../x").error(), "Тема «../x» не найдена.");
  // The whole folder goes, including the nested img folder.
  ASSERT_TRUE(delete_theme(folders, "gone"));
  EXPECT_FALSE(fs::exists(themes / "gone"));
  EXPECT_TRUE(fs::exists(themes / "keep"));
}

// A save that fails while writing (the file-size limit standing in for a full disk) keeps the
// theme's earlier style sheet whole, and leaves no temporary file in the theme folder.
TEST_F(ThemesTest, FailedCssSaveKeepsTheEarlierSheet) {
  // The sheet saved next has 100000 bytes against a limit of 4096, so the write fails partway.
  make_theme("t", "{}", "body{color:blue}");
  EXPECT_FALSE(testing::run_with_file_size_limit(
      4096, [&] { return static_cast<bool>(save_custom_theme_css(folders, "t", std::string(100000, 'a'))); }));
  EXPECT_EQ(read_file(themes / "t" / "style.css"), "body{color:blue}");
  // The two entries are theme.json and style.css; a leftover temporary file would make three.
  EXPECT_EQ(std::distance(fs::directory_iterator(themes / "t"), fs::directory_iterator()), 2);
}

// Follows one theme through reading, saving and opening, with the opener replaced by a recorder so
// that no program starts. Later steps use the folders that earlier ones left behind.
TEST_F(ThemesTest, CssDirAndOpeners) {
  make_theme("t", "{}", "body{}");
  write_file(data / "x" / "style.css", "outside");
  testing::FakeOpener opener;
  // Refers to the recorder's own list, so paths opened later show up here.
  std::vector<fs::path>& opened = opener.opened;

  EXPECT_EQ(get_theme_css(folders, "t").value(), "body{}");
  EXPECT_EQ(get_theme_dir(folders, "t").value(), (themes / "t").native());
  ASSERT_TRUE(save_custom_theme_css(folders, "t", ".a{color:red}"));
  EXPECT_EQ(read_file(themes / "t" / "style.css"), ".a{color:red}");
  EXPECT_TRUE(theme_is_installed(folders, "t"));

  // "../x" names a real style sheet outside the themes folder: never reached.
  EXPECT_EQ(get_theme_css(folders, "../x").error(), "Файл стилей темы «../x» не найден.");
  EXPECT_EQ(open_theme_css_file(folders, "../x", opener).error(), "Файл стилей темы «../x» не найден.");
  EXPECT_EQ(get_theme_dir(folders, "../x").error(), "Тема «../x» не найдена.");
  EXPECT_EQ(save_custom_theme_css(folders, "../x", "evil").error(), "Тема «../x» не найдена.");
  EXPECT_EQ(read_file(data / "x" / "style.css"), "outside");
  EXPECT_FALSE(theme_is_installed(folders, "../x"));
  // The refusal came before the opener was called.
  EXPECT_TRUE(opened.empty());

  // A folder without a style sheet gets one; a missing folder does not.
  fs::create_directories(themes / "bare");
  // A theme counts as installed only when its style sheet is there; the folder alone is not
  // enough.
  EXPECT_FALSE(theme_is_installed(folders, "bare"));
  EXPECT_EQ(get_theme_css(folders, "bare").error(), "Файл стилей темы «bare» не найден.");
  ASSERT_TRUE(save_custom_theme_css(folders, "bare", "p{}"));
  EXPECT_EQ(read_file(themes / "bare" / "style.css"), "p{}");
  EXPECT_EQ(save_custom_theme_css(folders, "absent", "p{}").error(), "Тема «absent» не найдена.");

  // A sheet that exists but is not UTF-8 gives a reading error, not the "not found" one.
  write_file(themes / "t" / "style.css", "\xFF");
  EXPECT_TRUE(get_theme_css(folders, "t").error().starts_with("Не удалось прочитать style.css: "));

  ASSERT_TRUE(open_theme_css_file(folders, "t", opener));
  // With the whole folder gone, opening it must first create it again, or the file manager would
  // be sent to a missing path.
  fs::remove_all(themes);
  ASSERT_TRUE(open_themes_folder(folders, opener));
  // The list holds both successful calls in order: the style sheet first, then the folder.
  EXPECT_EQ(opened, (std::vector<fs::path>{themes / "t" / "style.css", themes}));
  EXPECT_TRUE(fs::is_directory(themes));

  testing::FakeOpener failing;
  failing.fail = "no handler";
  EXPECT_EQ(open_themes_folder(folders, failing).error(), "Не удалось открыть папку: no handler");
  // The theme went with the folder above. Without it the call would stop at the missing style
  // sheet and never reach the failing opener.
  make_theme("t", "{}");
  EXPECT_EQ(open_theme_css_file(folders, "t", failing).error(), "Не удалось открыть файл: no handler");
}

// From a shipped theme only theme.json, style.css and README.txt are taken; its subfolders and
// other files stay behind. Whether to install depends on the theme being present in the user's
// folder, so repeated starts do no harm to edits.
TEST_F(ThemesTest, ShippedThemesAreInstalledOnceAndNeverOverwritten) {
  const fs::path resources = dir / "app";
  write_file(resources / "themes" / "neon" / "theme.json", R"({"name": "Neon"})");
  write_file(resources / "themes" / "neon" / "style.css", "neon{}");
  write_file(resources / "themes" / "neon" / "README.txt", "read me");
  write_file(resources / "themes" / "neon" / "img" / "bg.png", "png");
  write_file(resources / "themes" / "neon" / "extra.css", "x");
  write_file(resources / "themes" / "broken" / "style.css", "x");  // no theme.json: not shipped
  write_file(resources / "themes" / "loose.css", "x");

  init_themes(folders, resources);
  EXPECT_EQ(read_file(themes / "neon" / "style.css"), "neon{}");
  EXPECT_EQ(read_file(themes / "neon" / "README.txt"), "read me");
  EXPECT_FALSE(fs::exists(themes / "neon" / "img"));
  EXPECT_FALSE(fs::exists(themes / "neon" / "extra.css"));
  EXPECT_FALSE(fs::exists(themes / "broken"));
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"neon"});

  // The user's edits survive later starts; a deleted shipped theme comes back.
  write_file(themes / "neon" / "style.css", "edited{}");
  // A single removed file is not restored while the theme is still there.
  fs::remove(themes / "neon" / "README.txt");
  init_themes(folders, resources);
  EXPECT_EQ(read_file(themes / "neon" / "style.css"), "edited{}");
  EXPECT_FALSE(fs::exists(themes / "neon" / "README.txt"));
  // With the theme gone, the next start copies the shipped one afresh, so the text is "neon{}"
  // again and not the edited one.
  ASSERT_TRUE(delete_theme(folders, "neon"));
  init_themes(folders, resources);
  EXPECT_EQ(read_file(themes / "neon" / "style.css"), "neon{}");

  // There is no result to check: the test passes if a missing resource folder throws nothing.
  init_themes(folders, dir / "no-such-folder");  // silent
}

}  // namespace
}  // namespace tarnwick::themes
