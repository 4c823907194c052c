// Adding chosen files to a profile's content folder or to a build folder, through the asynchronous
// command rows.
#include "commands/content_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/profile_fixture.hpp"

namespace tarnwick::profiles {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct AddFilesTest : ::testing::Test {
  testing::ProfileHome home{commands::content_group::commands};
  // Initialised from `home`, so it must stay declared after it.
  fs::path picked = home.root() / "picked";

  // A file the player picked, outside the profile.
  std::string pick(const std::string& name, std::string_view bytes) {
    testing::write_file(picked / name, bytes);
    return (picked / name).native();
  }
  // Goes through the command row, so argument parsing is tested too. The answer's text is JSON on
  // success, "null" when there is no value, and the bare message on failure.
  testing::CommandAnswer add(const std::string& category, json files) {
    return home.run("add_profile_files", {{"id", home.id()}, {"category", category}, {"files", std::move(files)}});
  }
  // Takes a build name instead of a profile id: the destination is worked out from that name
  // alone, which is why the name has to be checked so strictly.
  testing::CommandAnswer import(const std::string& modpack, const std::string& category, json files) {
    return home.run("import_modpack_files", {{"modpackId", modpack}, {"category", category}, {"files", std::move(files)}});
  }
};

TEST_F(AddFilesTest, CopiesUnderTheirOwnNamesAndReplacesSameNames) {
  // The folder must be absent here, so that the first add proves it is created on demand.
  ASSERT_FALSE(home.has("mods"));
  const auto a = pick("a.jar", "new A");
  const auto x = pick("x.jar", "X");
  home.put("resourcepacks/keep.zip");
  // vanished.jar was never written. A picked file that no longer exists is passed over and the
  // call still succeeds.
  auto done = add("mods", {a, x, (picked / "vanished.jar").native()});
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "null");
  EXPECT_EQ(home.text("mods/a.jar"), "new A");
  EXPECT_EQ(home.text("mods/x.jar"), "X");
  EXPECT_EQ(testing::read_file(a), "new A");  // copied, not moved

  // Sets up a same-named file with other content to be replaced, and a disabled y.jar whose full
  // file name differs from the one about to be added.
  home.put("mods/a.jar", "old A");
  home.put("mods/y.jar.disabled", "off");
  const auto y = pick("y.jar", "on");
  // The singular "mod" leads to the same mods folder as "mods".
  ASSERT_TRUE(add("mod", {a, y}).ok);
  EXPECT_EQ(home.text("mods/a.jar"), "new A");
  EXPECT_EQ(home.text("mods/y.jar"), "on");
  // Replacement goes by the full file name, so the disabled twin is neither overwritten nor
  // removed.
  EXPECT_EQ(home.text("mods/y.jar.disabled"), "off");
  // Two items named y.jar; their order among themselves is the folder listing's.
  auto listed = json::parse(home.run("list_profile_items", {{"id", home.id()}, {"category", "mods"}}).text);
  // a.jar, x.jar and y.jar twice: the listing drops the ".disabled" suffix from the name and
  // reports it through `enabled`.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0], (json{{"name", "a.jar"}, {"enabled", true}}));
  EXPECT_EQ(listed[1], (json{{"name", "x.jar"}, {"enabled", true}}));
  EXPECT_EQ(listed[2]["name"], "y.jar");
  EXPECT_EQ(listed[3]["name"], "y.jar");
  // Two booleans that differ mean exactly one of the twins is enabled, whichever is listed first.
  EXPECT_NE(listed[2]["enabled"], listed[3]["enabled"]);

  // A file picked from the folder it goes to stays whole.
  ASSERT_TRUE(add("mods", {(home.profile() / "mods" / "x.jar").native()}).ok);
  // Source and destination are one file here; truncating the destination before reading the source
  // would have left it empty.
  EXPECT_EQ(home.text("mods/x.jar"), "X");

  ASSERT_TRUE(add("shader", {pick("s.zip", "S")}).ok);
  EXPECT_EQ(home.text("shaderpacks/s.zip"), "S");
  ASSERT_TRUE(add("resourcepack", {pick("r.zip", "R")}).ok);
  EXPECT_EQ(home.text("resourcepacks/r.zip"), "R");

  // Nothing but the copies is left behind in the folders written.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(home.profile() / "mods")) names.push_back(e.path().filename());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jar", "x.jar", "y.jar", "y.jar.disabled"}));
}

TEST_F(AddFilesTest, RefusalsAndTheFirstFailureEndingTheCopies) {
  // An empty list answers "null" before anything else is looked at: both the unknown id and the
  // unknown category would be refused otherwise.
  EXPECT_EQ(home.run("add_profile_files", {{"id", "nobody"}, {"category", "Shaders"}, {"files", json::array()}}).text,
            "null");
  EXPECT_EQ(import("..", "Shaders", json::array()).text, "null");
  // Even the name ".." passes with an empty list, and no folder is created for it.
  EXPECT_FALSE(fs::exists(home.game() / "modpacks"));

  // Categories are matched with case: "shader" is accepted, "Shaders" is not.
  auto unknown = add("Shaders", {pick("s.zip", "S")});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Неизвестная категория контента сборки: Shaders. Ожидается mod, resourcepack или shader.");
  // The category is valid this time, so the refusal can only be about the profile.
  auto missing = home.run("add_profile_files", {{"id", "nobody"}, {"category", "mods"}, {"files", {"/x"}}});
  EXPECT_EQ(missing.text, "Папка сборки не найдена");

  const auto first = pick("first.jar", "1");
  fs::create_directories(picked / "folder.jar");
  const auto last = pick("last.jar", "3");
  // The bad path stands between two good ones to show the order: the first copy stays, the failure
  // ends the loop, and the last file is not reached.
  auto failed = add("mods", {first, (picked / "folder.jar").native() + "/", last});
  EXPECT_FALSE(failed.ok);
  // rfind with position 0 is a prefix test; the system's reason after the colon is left open.
  EXPECT_EQ(failed.text.rfind("Не удалось скопировать файл сборки \"" + (picked / "folder.jar").native() + "/\": ", 0),
            0u)
      << failed.text;
  EXPECT_TRUE(home.has("mods/first.jar"));
  EXPECT_FALSE(home.has("mods/folder.jar"));
  EXPECT_FALSE(home.has("mods/last.jar"));

  // Paths whose last part names no file are skipped: nothing lands beside or above the folder.
  auto skipped = add("mods", {(picked / "..").native(), "/"});
  ASSERT_TRUE(skipped.ok) << skipped.text;
  // A path holding NUL is refused before anything is copied.
  auto nul = add("mods", {std::string("/etc/passwd\0/x.jar", 18)});
  // The length 18 is 11 for "/etc/passwd", 1 for the NUL and 6 for "/x.jar". Without it the string
  // would end at the NUL and the test would pass a plain path.
  EXPECT_FALSE(nul.ok);
  EXPECT_NE(nul.text.find("cannot hold a NUL character"), std::string::npos) << nul.text;
  EXPECT_FALSE(home.has("picked"));
  EXPECT_FALSE(home.has("x.jar"));
  EXPECT_FALSE(home.has("mods/x.jar"));
  // "x.jar" is the name after the NUL and "passwd" the name before it; neither reading may produce
  // a file.
  EXPECT_FALSE(home.has("mods/passwd"));

  // Puts a regular file where the category folder belongs, so that creating the folder has to
  // fail.
  home.put("resourcepacks-file", "");
  fs::remove_all(home.profile() / "resourcepacks");
  fs::rename(home.profile() / "resourcepacks-file", home.profile() / "resourcepacks");
  auto no_folder = add("resourcepacks", {first});
  EXPECT_FALSE(no_folder.ok);
  EXPECT_EQ(no_folder.text.rfind("Не удалось создать папку 'resourcepacks' для сборки: ", 0), 0u) << no_folder.text;
}

TEST_F(AddFilesTest, ImportIntoABuildFolder) {
  const auto m = pick("m.jar", "M");
  ASSERT_TRUE(import("My build", "mods", {m}).ok);
  EXPECT_EQ(testing::read_file(home.game() / "modpacks" / "My build" / "mods" / "m.jar"), "M");
  ASSERT_TRUE(import("My build", "shaderpack", {m}).ok);
  EXPECT_TRUE(fs::exists(home.game() / "modpacks" / "My build" / "shaderpacks" / "m.jar"));

  // The category is not trimmed: the trailing space makes it unknown, and the message repeats it
  // as given.
  auto unknown = import("My build", "mods ", {m});
  EXPECT_EQ(unknown.text, "Неизвестный тип контента сборки: mods . Ожидается mod, resourcepack или shader.");
  // Empty and dot names, both kinds of separator and a colon are refused, since each could lead
  // somewhere other than a direct child of modpacks.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:"}) {
    auto refused = import(bad, "mods", {m});
    EXPECT_FALSE(refused.ok) << bad;
    EXPECT_EQ(refused.text, std::string("Некорректное имя сборки: ") + bad);
  }
  // 8 characters of "My build", the NUL and 5 of "/../x" make 14. Cut at the NUL, this would be a
  // valid name.
  auto nul = import(std::string("My build\0/../x", 14), "mods", {m});
  EXPECT_FALSE(nul.ok);
  std::vector<std::string> builds;
  for (const auto& e : fs::directory_iterator(home.game() / "modpacks")) builds.push_back(e.path().filename());
  // The one folder is from the valid imports; no refused name left one of its own.
  EXPECT_EQ(builds, std::vector<std::string>{"My build"});
  // This is where an import named ".." would have put its files.
  EXPECT_FALSE(fs::exists(home.game() / "mods"));

  // The path climbs two levels from the profile to the game folder, so the file occupies the place
  // of the build folder.
  home.put("../../modpacks/Other", "a file where the build folder should be");
  auto no_folder = import("Other", "mods", {m});
  EXPECT_FALSE(no_folder.ok);
  EXPECT_EQ(no_folder.text.rfind("Не удалось создать папку сборки 'mods': ", 0), 0u) << no_folder.text;

  // `files` is a plain string instead of an array; the refusal has to name that argument.
  auto bad_arg = home.run("import_modpack_files", {{"modpackId", "My build"}, {"category", "mods"}, {"files", m}});
  EXPECT_FALSE(bad_arg.ok);
  EXPECT_NE(bad_arg.text.find("`files`"), std::string::npos) << bad_arg.text;
}

}  // namespace
}  // namespace tarnwick::profiles
