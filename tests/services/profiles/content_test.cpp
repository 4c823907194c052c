// A profile's content through its command rows: listing with the enabled rule and order of each
// category, switching items on and off, deleting them and ordering resource packs.
#include "commands/content_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/profile_fixture.hpp"

namespace tarnwick::profiles {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// GoogleTest builds a new fixture, and with it a new ProfileHome, for each test. The helpers below
// send one command row each and fold its answer into a single string, a refusal getting "error: "
// in front, so one comparison checks both the outcome and the wording. Tests prepare files through
// `home`, act through the helpers, then look at the listing and at the raw bytes on disk, since a
// listing alone would not show which file a switch changed.
struct ContentTest : ::testing::Test {
  testing::ProfileHome home{commands::content_group::commands};

  // Writes the home's own id over any "id" in `args`, so a test that needs another profile has to
  // call home.run itself. `args` must be a JSON object: a string key on an array throws.
  testing::CommandAnswer run(const std::string& cmd, json args) {
    args["id"] = home.id();
    return home.run(cmd, std::move(args));
  }
  // The items of a category as "name+" (enabled) and "name-" (disabled), in the order answered.
  std::string items(const std::string& category) {
    auto answer = run("list_profile_items", {{"category", category}});
    // This must come before the parse, because a refusal is plain text and json::parse would throw
    // on it.
    if (!answer.ok) return "error: " + answer.text;
    std::string out;
    for (const auto& item : json::parse(answer.text)) {
      if (!out.empty()) out += ' ';
      // at() and get<bool>() throw on a missing key or a wrong type, so a malformed item fails the
      // test instead of passing for a disabled one.
      out += item.at("name").get<std::string>() + (item.at("enabled").get<bool>() ? "+" : "-");
    }
    return out;
  }
  // A successful switch answers the JSON text "null", which is what the tests compare with.
  std::string set(const std::string& category, const std::string& filename, bool enabled) {
    auto answer = run("set_profile_item_enabled", {{"category", category}, {"filename", filename}, {"enabled", enabled}});
    return answer.ok ? answer.text : "error: " + answer.text;
  }
  std::string remove(const std::string& category, const std::string& filename) {
    auto answer = run("delete_item", {{"category", category}, {"filename", filename}});
    return answer.ok ? answer.text : "error: " + answer.text;
  }
  // Takes json so that tests can pass a braced list: plain strings in braces become a JSON array,
  // even when there is just one of them.
  std::string reorder(json names) {
    auto answer = run("reorder_profile_resource_packs", {{"orderedNames", std::move(names)}});
    return answer.ok ? answer.text : "error: " + answer.text;
  }
};

// The tests put the rejected word in place of {}, so the message has to repeat it exactly as sent,
// blanks included.
const std::string unknown_category = "Неизвестная категория контента: {}. Ожидается mod, resourcepack или shader.";

TEST_F(ContentTest, CategoryWordsAndMissingFolders) {
  home.put("mods/a.jar");
  home.put("resourcepacks/r.zip");
  home.put("shaderpacks/s.zip");
  // With nothing else set up, mods and resource packs count as enabled, but a shader pack is off
  // until it is chosen; hence the minus on the shader rows.
  const std::pair<const char*, const char*> words[] = {
      {"mod", "a.jar+"},          {"mods", "a.jar+"},       {"resourcepack", "r.zip+"}, {"resourcepacks", "r.zip+"},
      {"shader", "s.zip-"},       {"shaderpack", "s.zip-"}, {"shaderpacks", "s.zip-"},
  };
  for (const auto& [word, listed] : words) EXPECT_EQ(items(word), listed) << word;
  // Words are matched exactly: case counts, blanks are not trimmed, and "shaders" is refused
  // although "shader" and "shaderpacks" are accepted.
  for (const char* bad : {"Mods", " mods", "mods ", "shaders", ""}) {
    std::string expected = unknown_category;
    expected.replace(expected.find("{}"), 2, bad);
    EXPECT_EQ(items(bad), "error: " + expected) << bad;
    // mods/a.jar exists, so this answer shows that a bad category is reported as such and the file
    // stays untouched.
    EXPECT_EQ(set(bad, "a.jar", false), "error: " + expected) << bad;
    EXPECT_EQ(remove(bad, "a.jar"), "error: " + expected) << bad;
  }
  // A missing folder is an empty listing, not an error. Switching needs the file and is refused,
  // while deleting counts an absent file as done.
  fs::remove_all(home.profile() / "shaderpacks");
  EXPECT_EQ(items("shaderpacks"), "");
  EXPECT_EQ(set("shaderpacks", "s.zip", true), "error: Файл не найден в сборке");
  EXPECT_EQ(remove("shaderpacks", "s.zip"), "null");

  // Goes through home.run directly, since the fixture's run would replace the id "nobody".
  auto other = home.run("list_profile_items", {{"id", "nobody"}, {"category", "mods"}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.text, "Папка сборки не найдена");
  EXPECT_EQ(home.run("delete_item", {{"id", "nobody"}, {"category", "mods"}, {"filename", "a.jar"}}).text,
            "Папка сборки не найдена");
}

TEST_F(ContentTest, ModsListedByNameWithTheirSuffix) {
  // The suffix must be exactly ".disabled" at the very end: capitals or a trailing blank leave the
  // name whole and the item enabled. The bare ".disabled" loses its whole name and shows up as
  // "-". The extension is not checked, so notes.txt is listed too.
  for (const char* f : {"b.jar", "a.jar.disabled", "B.jar", "c.jar.DISABLED", "d.jar.disabled ", "notes.txt", ".disabled"})
    home.put(fs::path("mods") / f);
  // A folder is no mod whatever its name, and a link to one is left out as well. A link to a
  // regular file, made below, is listed under the link's own name.
  fs::create_directories(home.profile() / "mods" / "folder.jar");
  fs::create_symlink(home.profile() / "mods" / "folder.jar", home.profile() / "mods" / "link-to-folder.jar");
  home.put("elsewhere/linked.jar");
  fs::create_symlink(home.profile() / "elsewhere" / "linked.jar", home.profile() / "mods" / "linked.jar");
  // This name is not valid UTF-8, which JSON text cannot carry; the item is left out and the rest
  // of the listing still arrives.
  home.put(fs::path("mods") / "bad-\xff.jar");
  // Sorting works on the shown name, after the suffix is gone, and by character code: the empty
  // name first, then "B.jar" before "a.jar".
  EXPECT_EQ(items("mods"), "- B.jar+ a.jar- b.jar+ c.jar.DISABLED+ d.jar.disabled + linked.jar+ notes.txt+");
}

TEST_F(ContentTest, ModsSwitchedByTheirFileName) {
  // The content "A" is read back after the renames to prove that the same file came through them.
  home.put("mods/a.jar", "A");
  EXPECT_EQ(set("mods", "a.jar", false), "null");
  EXPECT_TRUE(home.has("mods/a.jar.disabled"));
  EXPECT_FALSE(home.has("mods/a.jar"));
  EXPECT_EQ(set("mods", "a.jar", false), "null");  // already off: nothing to rename
  // An item answers to its name on disk as well as to the shown one, so the suffixed name works
  // here and the plain one worked above.
  EXPECT_EQ(set("mods", "a.jar.disabled", true), "null");
  EXPECT_EQ(home.text("mods/a.jar"), "A");
  EXPECT_EQ(items("mods"), "a.jar+");

  // x.jar and x.jar.disabled side by side: two items of one name; enabling finds x.jar and changes
  // nothing, disabling would overwrite the other file.
  home.put("mods/x.jar", "on");
  home.put("mods/x.jar.disabled", "off");
  // The two items share a sort key, so the test looks for both without fixing which comes first.
  const std::string listed = items("mods");
  EXPECT_NE(listed.find("x.jar+"), std::string::npos) << listed;
  EXPECT_NE(listed.find("x.jar-"), std::string::npos) << listed;
  EXPECT_EQ(set("mods", "x.jar", true), "null");
  // The target name is taken, so the switch is refused before any rename; the contents checked
  // next show that neither file replaced the other.
  EXPECT_EQ(set("mods", "x.jar", false), "error: Файл с таким именем уже существует");
  EXPECT_EQ(home.text("mods/x.jar"), "on");
  EXPECT_EQ(home.text("mods/x.jar.disabled"), "off");

  // Only one suffix comes off a name; the target is the name without any of them.
  home.put("mods/y.jar.disabled.disabled", "Y");
  EXPECT_EQ(set("mods", "y.jar.disabled.disabled", true), "null");
  EXPECT_EQ(home.text("mods/y.jar"), "Y");

  // Sent through run because set() takes a real bool. The string "true" is not converted: the
  // refusal names the argument and a.jar keeps its name.
  auto refused = run("set_profile_item_enabled", {{"category", "mods"}, {"filename", "a.jar"}, {"enabled", "true"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("`enabled`"), std::string::npos) << refused.text;
  EXPECT_TRUE(home.has("mods/a.jar"));
}

TEST_F(ContentTest, FileNamesStayInsideTheCategoryFolder) {
  home.put("mods/a.jar");
  // These lie beside the mods folder, one plain and one suffixed, so that a rename leaving the
  // folder in either direction would have a real file to move and the checks at the end would
  // notice.
  home.put("secret.jar", "keep");
  home.put("secret.jar.disabled", "keep");
  home.put("resourcepacks/p.zip");
  // Parent, absolute, nested, backslash and drive-letter forms, plus the empty name. None may be
  // resolved as a path; they get the same answers as a file that does not exist.
  const char* names[] = {"../secret.jar", "..", ".", "", "/etc/passwd", "sub/a.jar", "..\\secret.jar", "c:a.jar",
                         "../secret.jar.disabled"};
  for (const char* name : names) {
    EXPECT_EQ(set("mods", name, false), "error: Файл не найден в сборке") << name;
    // Enabling here and disabling above cover both directions of the rename.
    EXPECT_EQ(set("resourcepacks", name, true), "error: Файл не найден в сборке") << name;
    EXPECT_EQ(remove("mods", name), "null") << name;
  }
  // A name holding NUL is refused before the folder is looked at.
  EXPECT_NE(set("mods", std::string("a.jar\0x", 7), false).find("cannot hold a NUL character"), std::string::npos);
  // The length 7 is needed: without it the string would end at the NUL and become "a.jar", a file
  // that exists and would be deleted.
  EXPECT_NE(remove("mods", std::string("a.jar\0x", 7)).find("cannot hold a NUL character"), std::string::npos);
  EXPECT_EQ(reorder({"../secret.jar"}), "error: Ресурспак не найден: ../secret.jar");
  EXPECT_EQ(home.text("secret.jar"), "keep");
  EXPECT_EQ(home.text("secret.jar.disabled"), "keep");
  EXPECT_TRUE(home.has("mods/a.jar"));
  // Refused switches and orders must not leave an options.txt behind either, since its list
  // decides which packs are on.
  EXPECT_FALSE(home.has("options.txt"));
}

TEST_F(ContentTest, ResourcePacksFollowTheListFromItsEnd) {
  for (const char* f : {"a.zip", "b.zip", "c.zip", "d.zip.disabled"}) home.put(fs::path("resourcepacks") / f);
  // Without options.txt, or with an empty list, every pack but the ".disabled" one is on, by name.
  EXPECT_EQ(items("resourcepacks"), "a.zip+ b.zip+ c.zip+ d.zip-");
  home.put("options.txt", "resourcePacks:[]\n");
  EXPECT_EQ(items("resourcepacks"), "a.zip+ b.zip+ c.zip+ d.zip-");

  // The last entry is the top pack, so [a, b] is shown as b, a, followed by unlisted packs by
  // name. An entry counts with or without "file/". In the third row c.zip appears twice and takes
  // its first place, below a.zip, while d.zip stays off because of its suffix. A list holding just
  // "vanilla" is not empty, so it switches every pack off.
  const std::pair<const char*, const char*> lists[] = {
      {R"(["vanilla","file/a.zip","file/b.zip"])", "b.zip+ a.zip+ c.zip- d.zip-"},
      {R"(["file/b.zip","a.zip"])", "a.zip+ b.zip+ c.zip- d.zip-"},
      {R"(["file/c.zip","file/d.zip","file/a.zip","file/c.zip"])", "a.zip+ c.zip+ b.zip- d.zip-"},
      {R"(["vanilla"])", "a.zip- b.zip- c.zip- d.zip-"},
  };
  for (const auto& [list, listed] : lists) {
    // The line before the list shows that the key is found further down than the first line.
    home.put("options.txt", std::string("fov:0.5\nresourcePacks:") + list + "\n");
    EXPECT_EQ(items("resourcepacks"), listed) << list;
  }

  // An options.txt an older game wrote in Windows-1251 ("Сервер"): the list is read and a switch
  // rewrites only its line.
  const std::string server = "lastServer:\xd1\xe5\xf0\xe2\xe5\xf0\n";
  home.put("options.txt", server + "resourcePacks:[\"file/b.zip\"]\n");
  EXPECT_EQ(items("resourcepacks"), "b.zip+ a.zip- c.zip- d.zip-");
  EXPECT_EQ(set("resourcepacks", "a.zip", true), "null");
  // The new entry goes last, which makes a.zip the top pack, and the bytes that are not UTF-8 come
  // back unchanged.
  EXPECT_EQ(home.text("options.txt"), server + "resourcePacks:[\"file/b.zip\",\"file/a.zip\"]\n");
}

TEST_F(ContentTest, ResourcePackSwitchedInNameAndList) {
  for (const char* f : {"a.zip", "b.zip", "c.zip"}) home.put(fs::path("resourcepacks") / f);
  // Written with CRLF on purpose: a rewrite puts out plain \n, as the expected texts below show.
  home.put("options.txt", "fov:0.5\r\nresourcePacks:[\"vanilla\",\"file/a.zip\",\"file/b.zip\"]\r\nlang:en_us\r\n");

  // Switching off does two things: the file gets its suffix and its entry leaves the list.
  // "vanilla" and the other lines stay.
  EXPECT_EQ(set("resourcepacks", "b.zip", false), "null");
  EXPECT_TRUE(home.has("resourcepacks/b.zip.disabled"));
  EXPECT_EQ(home.text("options.txt"), "fov:0.5\nresourcePacks:[\"vanilla\",\"file/a.zip\"]\nlang:en_us\n");
  // c.zip has no suffix but is off all the same, because a list with entries turns off what it
  // does not name.
  EXPECT_EQ(items("resourcepacks"), "a.zip+ b.zip- c.zip-");

  // Both halves are undone: the suffix goes and the entry is appended at the end, so the pack
  // returns at the top.
  EXPECT_EQ(set("resourcepacks", "b.zip", true), "null");
  EXPECT_TRUE(home.has("resourcepacks/b.zip"));
  EXPECT_EQ(items("resourcepacks"), "b.zip+ a.zip+ c.zip-");

  // A pack that is not ".disabled" but left out of the list: nothing renamed, its entry appended.
  EXPECT_EQ(set("resourcepacks", "c.zip", true), "null");
  EXPECT_EQ(home.text("options.txt"),
            "fov:0.5\nresourcePacks:[\"vanilla\",\"file/a.zip\",\"file/b.zip\",\"file/c.zip\"]\nlang:en_us\n");
  EXPECT_EQ(items("resourcepacks"), "c.zip+ b.zip+ a.zip+");
}

TEST_F(ContentTest, SwitchingOnePackWithoutAListKeepsTheOthersAsShown) {
  for (const char* f : {"a.zip", "b.zip", "c.zip"}) home.put(fs::path("resourcepacks") / f);
  ASSERT_EQ(items("resourcepacks"), "a.zip+ b.zip+ c.zip+");
  // Writing a list of b.zip alone would switch a.zip and c.zip off. The shown order is therefore
  // written out first: a, b, c from the top is stored as c, b, a, and moving b.zip to the end
  // gives c, a, b.
  EXPECT_EQ(set("resourcepacks", "b.zip", true), "null");
  EXPECT_EQ(items("resourcepacks"), "b.zip+ a.zip+ c.zip+");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"file/c.zip\",\"file/a.zip\",\"file/b.zip\"]\n");

  // The same with an empty list, switching one off: the others stay on, in the order shown.
  home.put("options.txt", "resourcePacks:[]\n");
  EXPECT_EQ(set("resourcepacks", "a.zip", false), "null");
  // a.zip now carries the suffix and drops behind the enabled packs; c, b in the file reads as b,
  // c from the top.
  EXPECT_EQ(items("resourcepacks"), "b.zip+ c.zip+ a.zip-");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"file/c.zip\",\"file/b.zip\"]\n");

  // A ".disabled" pack switched on while no list exists goes to the top; the rest keep their order.
  fs::remove(home.profile() / "options.txt");
  EXPECT_EQ(set("resourcepacks", "a.zip", true), "null");
  EXPECT_EQ(items("resourcepacks"), "a.zip+ b.zip+ c.zip+");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"file/c.zip\",\"file/b.zip\",\"file/a.zip\"]\n");
}

TEST_F(ContentTest, ShaderPacksFollowTheOneChosenPack) {
  for (const char* f : {"C.zip", "A.zip", "B.zip.disabled", "D.zip"}) home.put(fs::path("shaderpacks") / f);
  // The chosen name matches a pack whose file is still suffixed, so it counts as off and no pack
  // is on.
  home.put("config/iris.properties", "shaderPack=B.zip\nenableShaders=true\n");
  EXPECT_EQ(items("shaderpacks"), "A.zip- B.zip- C.zip- D.zip-");

  // Takes the suffix off and makes B.zip the chosen pack, which moves it to the front of the
  // listing.
  EXPECT_EQ(set("shaderpacks", "B.zip", true), "null");
  EXPECT_TRUE(home.has("shaderpacks/B.zip"));
  EXPECT_EQ(items("shaderpacks"), "B.zip+ A.zip- C.zip- D.zip-");
  // Choosing D.zip switches B.zip off without renaming it, as there is room for just one choice.
  // Both settings files get the new name.
  EXPECT_EQ(set("shaderpacks", "D.zip", true), "null");
  EXPECT_EQ(items("shaderpacks"), "D.zip+ A.zip- B.zip- C.zip-");
  EXPECT_EQ(home.text("config/iris.properties"), "shaderPack=D.zip\nenableShaders=true\n");
  EXPECT_EQ(home.text("optionsshaders.txt"), "shaderPack=D.zip\n");

  // Switching off a pack that is not the chosen one writes nothing.
  fs::remove(home.profile() / "optionsshaders.txt");
  EXPECT_EQ(set("shaderpacks", "A.zip", false), "null");
  EXPECT_FALSE(home.has("optionsshaders.txt"));
  // Switching off the chosen pack leaves its file name alone. iris.properties keeps the pack's
  // name and turns enableShaders to false, while optionsshaders.txt has OFF in place of the name.
  EXPECT_EQ(set("shaderpacks", "D.zip", false), "null");
  EXPECT_TRUE(home.has("shaderpacks/D.zip"));
  EXPECT_EQ(home.text("config/iris.properties"), "shaderPack=D.zip\nenableShaders=false\n");
  EXPECT_EQ(home.text("optionsshaders.txt"), "shaderPack=OFF\n");
  EXPECT_EQ(items("shaderpacks"), "A.zip- B.zip- C.zip- D.zip-");

  // Without iris.properties, optionsshaders.txt names the pack.
  fs::remove_all(home.profile() / "config");
  home.put("optionsshaders.txt", "shaderPack=C.zip\n");
  EXPECT_EQ(items("shaderpacks"), "C.zip+ A.zip- B.zip- D.zip-");

  // Both files present with the same name: the enabled state cannot change by renaming.
  home.put("shaderpacks/A.zip.disabled");
  EXPECT_EQ(set("shaderpacks", "A.zip.disabled", true), "error: Файл с таким именем уже существует");
}

TEST_F(ContentTest, DeletingItems) {
  home.put("mods/m.jar.disabled");
  // The shown name is enough to delete a file that carries the suffix.
  EXPECT_EQ(remove("mods", "m.jar"), "null");
  EXPECT_FALSE(home.has("mods/m.jar.disabled"));
  // Deleting what is already gone succeeds, so repeating a delete does no harm.
  EXPECT_EQ(remove("mods", "gone.jar"), "null");

  for (const char* f : {"S.zip", "T.zip"}) home.put(fs::path("shaderpacks") / f);
  // Neither settings file exists yet; this switch creates both.
  EXPECT_EQ(set("shaderpacks", "S.zip", true), "null");
  // T.zip is not the chosen pack, so its removal must leave the choice of S.zip standing. Removing
  // S.zip itself turns shaders off.
  EXPECT_EQ(remove("shaderpacks", "T.zip"), "null");
  EXPECT_EQ(home.text("optionsshaders.txt"), "shaderPack=S.zip\n");
  EXPECT_EQ(remove("shaderpacks", "S.zip"), "null");
  EXPECT_NE(home.text("config/iris.properties").find("\nenableShaders=false\n"), std::string::npos);
  EXPECT_EQ(home.text("optionsshaders.txt"), "shaderPack=OFF\n");

  for (const char* f : {"a.zip", "b.zip"}) home.put(fs::path("resourcepacks") / f);
  // The CRLF endings reveal a rewrite, which would turn them into \n. " a.zip", with its leading
  // blank and no prefix, is a second entry for the same pack, and deleting a.zip has to take both
  // away.
  const std::string options = "fov:0.5\r\nresourcePacks:[\"vanilla\",\"file/a.zip\",\" a.zip\"]\r\n";
  home.put("options.txt", options);
  EXPECT_EQ(remove("resourcepacks", "b.zip"), "null");
  EXPECT_EQ(home.text("options.txt"), options);  // no entry named it: the file is left as it was
  EXPECT_EQ(remove("resourcepacks", "a.zip"), "null");
  EXPECT_EQ(home.text("options.txt"), "fov:0.5\nresourcePacks:[\"vanilla\"]\n");
  EXPECT_EQ(items("resourcepacks"), "");
}

TEST_F(ContentTest, ReorderingResourcePacks) {
  // The folder is required even for an empty order, unlike in a listing, where a missing folder is
  // simply empty.
  EXPECT_EQ(reorder(json::array()), "error: Папка resourcepacks не найдена");
  for (const char* f : {"a.zip", "b.zip", "c.zip.disabled"}) home.put(fs::path("resourcepacks") / f);
  // Mixes names that match no file, an entry for a pack disabled on disk and one without the
  // "file/" prefix, to show what a reorder keeps, drops or rewrites.
  const std::string options = "resourcePacks:[\"vanilla\",\"file/c.zip\",\"programmer_art\",\"b.zip\"]\n";
  home.put("options.txt", options);

  // The first two rows begin with a valid a.zip, so an unchanged options.txt proves that the whole
  // order is checked before anything is written.
  const std::pair<json, const char*> refused[] = {
      {json{"a.zip", "a.zip"}, "Повторяющийся ресурспак в порядке: a.zip"},
      {json{"a.zip", "x.zip"}, "Ресурспак не найден: x.zip"},
      {json{"c.zip"}, "Нельзя менять порядок отключённого ресурспака: c.zip"},
      {json{"c.zip.disabled"}, "Нельзя менять порядок отключённого ресурспака: c.zip.disabled"},
  };
  for (const auto& [names, error] : refused) {
    EXPECT_EQ(reorder(names), std::string("error: ") + error) << names;
    EXPECT_EQ(home.text("options.txt"), options);
  }

  // Names come top first and are stored in reverse: a, b becomes file/b, file/a. The entries that
  // are no pack files keep their order in front, the disabled c.zip loses its entry, and b.zip
  // gains its prefix.
  EXPECT_EQ(reorder({"a.zip", "b.zip"}), "null");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"vanilla\",\"programmer_art\",\"file/b.zip\",\"file/a.zip\"]\n");
  EXPECT_EQ(items("resourcepacks"), "a.zip+ b.zip+ c.zip-");
  // A pack left out of the order is switched off through the list alone; its file keeps its name.
  EXPECT_EQ(reorder({"b.zip"}), "null");
  EXPECT_EQ(items("resourcepacks"), "b.zip+ a.zip- c.zip-");
  // An empty order is valid and removes the packs' entries. What remains is not an empty list, so
  // the packs are off rather than on by default.
  EXPECT_EQ(reorder(json::array()), "null");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"vanilla\",\"programmer_art\"]\n");

  // null is refused rather than taken for an empty order, which would have switched the packs off.
  auto null_names = run("reorder_profile_resource_packs", {{"orderedNames", nullptr}});
  EXPECT_FALSE(null_names.ok);
  EXPECT_NE(null_names.text.find("`orderedNames`"), std::string::npos) << null_names.text;

  fs::remove(home.profile() / "options.txt");
  EXPECT_EQ(reorder({"a.zip"}), "null");
  EXPECT_EQ(home.text("options.txt"), "resourcePacks:[\"file/a.zip\"]\n");
}

}  // namespace
}  // namespace tarnwick::profiles
