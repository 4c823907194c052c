// The game's option files: the resource-pack list of options.txt read and written back byte for
// byte, the entry forms, and the shader choice in iris.properties and optionsshaders.txt.
#include "services/profiles/options_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::profiles {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

// Checks the reading and editing of the game's option files on real files in a temporary folder
// that stands in for the game folder. Most tests walk a table of cases: write a starting text,
// call the function, then compare the result or the whole file, so that a change to an unrelated
// line also fails. The pack list lives in options.txt, while the shader choice is written to two
// files that follow different rules when read back. The pure text helpers for entries, lines and
// escapes are tested directly, without files.
struct OptionsFilesTest : ::testing::Test {
  testing::TempDir dir{"options-files"};
  fs::path options() const { return dir / "options.txt"; }
  // A missing file turns into a marker text, so a comparison fails with a readable message instead
  // of reading an empty optional.
  std::string text(const fs::path& relative) const { return testing::read_file(dir / relative).value_or("<missing>"); }
};

TEST_F(OptionsFilesTest, ReadsTheFirstResourcePackLineThatParses) {
  struct Case {
    const char* what;
    const char* text;
    List list;
  };
  // A line that does not parse is skipped and the search goes on, but an empty value stops it with
  // an empty list, even if a good line follows. The key must match exactly, case included, so the
  // incompatible list is never mistaken for the real one.
  const Case cases[] = {
      {"JSON", "fov:0.0\nresourcePacks:[\"vanilla\",\"file/a.zip\"]\nlang:en_us\n", {"vanilla", "file/a.zip"}},
      {"apostrophes", "resourcePacks:['vanilla','file/b.zip']", {"vanilla", "file/b.zip"}},
      {"blanks around", "  resourcePacks:  [ \"file/a.zip\" ]  \n", {"file/a.zip"}},
      {"second line parses", "resourcePacks:[broken\nresourcePacks:[\"file/x.zip\"]\n", {"file/x.zip"}},
      {"empty value ends the search", "resourcePacks:\nresourcePacks:[\"file/x.zip\"]\n", {}},
      {"not strings", "resourcePacks:[1,2]\n", {}},
      {"incompatible list only", "incompatibleResourcePacks:[\"file/x.zip\"]\n", {}},
      {"CRLF", "version:3465\r\nresourcePacks:[\"file/a.zip\"]\r\n", {"file/a.zip"}},
      {"key case matters", "resourcepacks:[\"file/a.zip\"]\n", {}},
      {"non-ASCII", "resourcePacks:[\"file/Пак.zip\"]", {"file/Пак.zip"}},
  };
  for (const auto& c : cases) {
    testing::write_file(options(), c.text);
    auto list = read_resource_pack_order(options());
    ASSERT_TRUE(list) << c.what << ": " << list.error();
    EXPECT_EQ(*list, c.list) << c.what;
  }
  // A file that does not exist reads as an empty list, not as an error.
  fs::remove(options());
  EXPECT_EQ(read_resource_pack_order(options()).value(), List{});

}

// What an older game wrote in Windows-1251: "Сервер" in another line and "Пак" in an entry, neither
// of them UTF-8. The list reads with the entry's own bytes, and a write changes nothing else.
TEST_F(OptionsFilesTest, AnEightBitCodePageKeepsItsBytes) {
  // 0xd1 opens a two-byte UTF-8 sequence, but 0xe5 cannot continue one, so a reader that insists
  // on UTF-8 would reject or alter this line.
  const std::string server = "lastServer:\xd1\xe5\xf0\xe2\xe5\xf0";
  const std::string pack = "file/\xcf\xe0\xea.zip";
  testing::write_file(options(), "fov:0.5\n" + server + "\nresourcePacks:[\"vanilla\",\"" + pack + "\"]\nlang:ru_ru\n");
  auto list = read_resource_pack_order(options());
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (List{"vanilla", pack}));
  // The list just read goes straight back in, so the pack's raw bytes must survive both the parse
  // and the write.
  ASSERT_TRUE(write_resource_pack_order(options(), add_resource_pack_entry(*list, "b.zip")));
  EXPECT_EQ(text("options.txt"),
            "fov:0.5\n" + server + "\nresourcePacks:[\"vanilla\",\"" + pack + "\",\"file/b.zip\"]\nlang:ru_ru\n");
  // Apostrophes and an escape beside the code page's bytes.
  testing::write_file(options(), server + "\nresourcePacks:['" + pack + "','file/\\u00e9.zip']\n");
  // The escape in the file is six plain characters and is decoded to UTF-8, while the raw bytes of
  // the neighbouring entry stay as they are.
  EXPECT_EQ(read_resource_pack_order(options()).value(), (List{pack, "file/\u00e9.zip"}));

  const std::string comment = "# \xd8\xe5\xe9\xe4\xe5\xf0\xfb";  // "Шейдеры"
  testing::write_file(dir / "optionsshaders.txt", comment + "\nshaderPack=OFF\n");
  testing::write_file(dir / "config" / "iris.properties", comment + "\nshaderPack=\nenableShaders=false\n");
  ASSERT_TRUE(read_active_shader_pack(dir.path()));
  ASSERT_TRUE(set_active_shader_pack(dir.path(), ShaderChoice{"s.zip", true}));
  EXPECT_EQ(text("optionsshaders.txt"), comment + "\nshaderPack=s.zip\n");
  EXPECT_EQ(text("config/iris.properties"), comment + "\nshaderPack=s.zip\nenableShaders=true\n");
  auto choice = read_active_shader_pack(dir.path());
  ASSERT_TRUE(choice) << choice.error();
  EXPECT_EQ(choice->name, "s.zip");
  EXPECT_TRUE(choice->enabled);
}

TEST_F(OptionsFilesTest, WritesOnlyTheFirstResourcePackLine) {
  struct Case {
    const char* what;
    // No value means that the file does not exist before the write.
    std::optional<std::string> before;
    List list;
    std::string after;
  };
  // The writer replaces the first line with the key even when it is broken and a later one parses,
  // whereas the reader would have skipped it. CRLF becomes LF, but a CR without LF belongs to its
  // line. When the key is absent, a line is appended, after closing an unfinished last line with a
  // newline.
  const Case cases[] = {
      {"missing file", std::nullopt, {"file/a.zip"}, "resourcePacks:[\"file/a.zip\"]\n"},
      {"CRLF, blank lines at the end kept",
       "version:3465\r\nresourcePacks:[\"vanilla\"]\r\nlang:en_us\r\n\r\n\r\n",
       {"vanilla", "file/a.zip"},
       "version:3465\nresourcePacks:[\"vanilla\",\"file/a.zip\"]\nlang:en_us\n\n\n"},
      {"first line replaced although the second parses",
       "resourcePacks:[broken\nfov:0.5\n  resourcePacks:[\"file/x.zip\"]\n",
       {},
       "resourcePacks:[]\nfov:0.5\n  resourcePacks:[\"file/x.zip\"]\n"},
      {"appended after the last line, incompatible list untouched",
       "incompatibleResourcePacks:[\"file/old.zip\"]\nfov:0.5",
       {"file/b.zip"},
       "incompatibleResourcePacks:[\"file/old.zip\"]\nfov:0.5\nresourcePacks:[\"file/b.zip\"]\n"},
      {"escapes, non-ASCII as it is",
       "resourcePacks:[]\n",
       {"file/Über \"pack\"\\1.zip", "tab\there"},
       "resourcePacks:[\"file/Über \\\"pack\\\"\\\\1.zip\",\"tab\\there\"]\n"},
      {"lone CR stays in its line", "a\rb\nresourcePacks:[]\n", {}, "a\rb\nresourcePacks:[]\n"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // Clears the previous case's file, so that a case without a starting text really begins with
    // none; the error code overload keeps a failed removal from throwing.
    fs::remove(options(), ec);
    if (c.before) testing::write_file(options(), *c.before);
    auto written = write_resource_pack_order(options(), c.list);
    ASSERT_TRUE(written) << c.what << ": " << written.error();
    EXPECT_EQ(text("options.txt"), c.after) << c.what;
    // Reading back gives the same list because the rewritten line comes first, even where an older
    // line with the key remains below it.
    EXPECT_EQ(read_resource_pack_order(options()).value(), c.list) << c.what;
  }
  // Nothing but options.txt is left in the folder: no temporary file, no copy.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"options.txt"});
}

TEST_F(OptionsFilesTest, EntryFormsAndListEdits) {
  // Blanks are trimmed at the ends of the whole entry, not after the prefix, so "file/ sub/x.zip"
  // keeps its inner blank. A slash is accepted only behind "file/", and the built-in names are
  // matched with their case, which makes "Vanilla" a file name.
  const std::pair<const char*, std::optional<std::string>> entries[] = {
      {"file/a.zip", "a.zip"},  {"  file/a.zip  ", "a.zip"},  {"a.zip", "a.zip"},      {" a.zip ", "a.zip"},
      {"abc", "abc"},           {"file/", std::nullopt},      {"abc/def", std::nullopt}, {"", std::nullopt},
      {"vanilla", std::nullopt}, {"high_contrast", std::nullopt}, {"programmer_art", std::nullopt},
      {"black_and_white", std::nullopt}, {"file/ sub/x.zip", " sub/x.zip"}, {"Vanilla", "Vanilla"},
  };
  for (const auto& [entry, file] : entries) EXPECT_EQ(resource_pack_entry_file(entry), file) << entry;

  // Entries that name no file keep their order and come first; the old file entries are dropped
  // and the given files follow from last to first. So {c, a} ends as a, c.
  EXPECT_EQ(rebuild_resource_pack_order({"vanilla", "file/a.zip", "programmer_art"}, {"c.zip", "a.zip"}),
            (List{"vanilla", "programmer_art", "file/a.zip", "file/c.zip"}));
  // Malformed entries name no file and are therefore kept, while "abc" and " b.zip" do name files
  // and go, as the new file list is empty.
  EXPECT_EQ(rebuild_resource_pack_order({"", "file/", "abc/def", "abc", " b.zip"}, {}), (List{"", "file/", "abc/def"}));

  EXPECT_EQ(add_resource_pack_entry({"file/a.zip"}, "a.zip"), (List{"file/a.zip"}));
  // Adding looks for the exact prefixed form, so a bare "a.zip" does not prevent a second entry
  // for the same file.
  EXPECT_EQ(add_resource_pack_entry({"a.zip"}, "a.zip"), (List{"a.zip", "file/a.zip"}));
  // Removal compares the file each entry stands for, so the prefixed, padded and bare forms all
  // disappear.
  EXPECT_EQ(remove_resource_pack_entry({"vanilla", "file/a.zip", " a.zip ", "a.zip", "file/b.zip"}, "a.zip"),
            (List{"vanilla", "file/b.zip"}));

  // With the last argument false, the answer is true although the pack is not in the list. With
  // true, an empty list still counts as listing it, but a non-empty one must hold an entry for the
  // file, and the bare form is enough.
  EXPECT_TRUE(is_resource_pack_listed({"file/a.zip"}, "b.zip", false));
  EXPECT_TRUE(is_resource_pack_listed({}, "b.zip", true));
  EXPECT_TRUE(is_resource_pack_listed({"vanilla", "b.zip"}, "b.zip", true));
  EXPECT_FALSE(is_resource_pack_listed({"vanilla"}, "b.zip", true));
}

TEST_F(OptionsFilesTest, PropertiesLinesAndEscapes) {
  struct SetCase {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  };
  // All lines with the key are rewritten, not just the first, and lose the blanks around them.
  // Comments, longer keys and a key without "=" do not match, so a new line is appended. The emoji
  // is U+1F600: less 0x10000 that leaves 0xF600, whose upper and lower ten bits give the
  // surrogates d83d and de00. The characters = : # ! stay unescaped.
  const SetCase sets[] = {
      {"a=1\nshaderPack=x\nb=2\n  shaderPack = y \n", "shaderPack", "z", "a=1\nshaderPack=z\nb=2\nshaderPack=z\n"},
      {"#shaderPack=old\n!shaderPack=old", "shaderPack", "z", "#shaderPack=old\n!shaderPack=old\nshaderPack=z\n"},
      {"", "k", "v", "k=v\n"},
      {"k=1\r\nother\r\n", "k", "", "k=\nother\n"},
      {"k=1\n\n\n", "k", "2", "k=2\n\n"},
      {"shaderPackX=1\nshaderPack\n", "shaderPack", "a", "shaderPackX=1\nshaderPack\nshaderPack=a\n"},
      {"", "shaderPack", "Éclat 😀\tx\\y=z:#!\n", "shaderPack=\\u00c9clat \\ud83d\\ude00\\tx\\\\y=z:#!\\n\n"},
  };
  for (const auto& c : sets) EXPECT_EQ(properties_set_key(c.before, c.key, c.value), c.after) << c.before;

  const std::pair<const char*, const char*> unescapes[] = {
      {"\\u00c9clat", "Éclat"},   {"\\u+0c9", "É"},           {"\\ud83d\\ude00!", "😀!"},
      {"a\\ud83db", "ab"},        {"\\ude00x", "x"},          {"\\uzzzzq", "q"},
      {"a\\u41", "aA"},           {"\\n\\r\\t", "\n\r\t"},   {"\\q\\=\\\\", "q=\\"},
      {"end\\", "end\\"},         {"\\u", ""},                {"\\uПривет", "ет"},
  };
  for (const auto& [in, out] : unescapes) EXPECT_EQ(unescape_properties_value(in), out) << in;
  // Escaping followed by unescaping must return the same name, including a backslash, control
  // characters and a character that needs two surrogates.
  for (const char* name : {"Éclat.zip", "😀 pack\\1.zip", "tab\tand\nline"})
    EXPECT_EQ(unescape_properties_value(escape_properties_value(name)), name);

  // The split is at the first "=", so a value may contain more of them. An empty value differs
  // from a missing key: the first gives an empty string, the second no value.
  EXPECT_EQ(properties_value_for_key("  key = value  ", "key"), "value");
  EXPECT_EQ(properties_value_for_key("key=", "key"), "");
  EXPECT_EQ(properties_value_for_key("key=a=b", "key"), "a=b");
  EXPECT_EQ(properties_value_for_key("Key=a", "key"), std::nullopt);
  EXPECT_EQ(properties_value_for_key("# key=a", "key"), std::nullopt);

  // OFF is recognised in any case, but "(internal)" only in small letters, which is why
  // "(Internal)" below is an ordinary name.
  for (const char* none : {"", "  ", "(internal)", "OFF", "off", "oFf", " off "})
    EXPECT_EQ(shader_value_name(none), std::nullopt) << none;
  EXPECT_EQ(shader_value_name(" BSL.zip "), "BSL.zip");
  EXPECT_EQ(shader_value_name("(Internal)"), "(Internal)");
}

TEST_F(OptionsFilesTest, ShaderChoiceFromEitherFile) {
  struct Case {
    const char* what;
    std::optional<std::string> iris;
    std::optional<std::string> optionsshaders;
    ShaderChoice choice;
  };
  // If iris.properties exists it decides alone, even without a shaderPack line. There the last
  // line with a key wins, names are unescaped, and shaders are on unless the value is "false" in
  // any case. In optionsshaders.txt the first line wins, the name is taken literally, and shaders
  // are on exactly when there is a name.
  const Case cases[] = {
      {"iris on", "shaderPack=BSL.zip\nenableShaders=true\n", std::nullopt, {"BSL.zip", true}},
      {"iris without enableShaders", "shaderPack=BSL.zip", std::nullopt, {"BSL.zip", true}},
      {"internal", "shaderPack=(internal)\n", std::nullopt, {std::nullopt, true}},
      {"OFF in any case", "shaderPack=oFF\n", std::nullopt, {std::nullopt, true}},
      {"empty value, FALSE", "shaderPack=\nenableShaders=FALSE\n", std::nullopt, {std::nullopt, false}},
      {"any other value is on", "shaderPack=a\nenableShaders=no\n", std::nullopt, {"a", true}},
      {"last lines win", "shaderPack=a\nshaderPack=b\nenableShaders=false\nenableShaders=yes\n", std::nullopt,
       {"b", true}},
      {"escaped name", "shaderPack=\\u00c9clat \\ud83d\\ude00.zip\r\n", std::nullopt, {"Éclat 😀.zip", true}},
      {"iris alone decides", "enableShaders=true\n", "shaderPack=X.zip\n", {std::nullopt, true}},
      {"optionsshaders", std::nullopt, "shaderPack=X.zip\nshaderPack=Y.zip\n", {"X.zip", true}},
      {"optionsshaders not unescaped", std::nullopt, "shaderPack=\\u00c9.zip\n", {"\\u00c9.zip", true}},
      {"optionsshaders OFF", std::nullopt, "shaderPack=OFF\n", {std::nullopt, false}},
      {"optionsshaders without the key", std::nullopt, "other=1\n", {std::nullopt, false}},
      {"neither file", std::nullopt, std::nullopt, {std::nullopt, false}},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // All cases share one folder, and a leftover iris.properties would hide the optionsshaders.txt
    // of the next case.
    fs::remove_all(dir / "config", ec);
    fs::remove(dir / "optionsshaders.txt", ec);
    if (c.iris) testing::write_file(dir / "config" / "iris.properties", *c.iris);
    if (c.optionsshaders) testing::write_file(dir / "optionsshaders.txt", *c.optionsshaders);
    auto choice = read_active_shader_pack(dir.path());
    ASSERT_TRUE(choice) << c.what << ": " << choice.error();
    EXPECT_EQ(choice->name, c.choice.name) << c.what;
    EXPECT_EQ(choice->enabled, c.choice.enabled) << c.what;
  }

  fs::remove(dir / "config" / "iris.properties");
  // A folder in place of iris.properties does not count as a file, so the reader moves on to
  // optionsshaders.txt and the error has to name that one.
  fs::create_directories(dir / "config" / "iris.properties");
  testing::write_file(dir / "optionsshaders.txt", "shaderPack=a.zip\n");
  fs::permissions(dir / "optionsshaders.txt", fs::perms::none);
  // Root can read a file whatever its permission bits say, so the failure cannot be provoked under
  // that user.
  if (::geteuid() != 0) {
    auto bad = read_active_shader_pack(dir.path());
    ASSERT_FALSE(bad);
    // Only the start of the message is compared, because the system's own reason follows it.
    EXPECT_EQ(bad.error().rfind("Не удалось прочитать " + (dir / "optionsshaders.txt").string() + ": ", 0), 0u)
        << bad.error();
  }
  fs::permissions(dir / "optionsshaders.txt", fs::perms::owner_all);
}

TEST_F(OptionsFilesTest, ShaderChoiceWrittenToBothFiles) {
  const std::string header =
      "# This file stores configuration options for Iris, such as the currently active shaderpack\n";
  // Pins the length of the header, newline included, so that an accidental edit of the expected
  // text shows up here first.
  ASSERT_EQ(header.size(), 91u);

  // Neither file nor the config folder exists yet, so this call has to create them; the header
  // appears in a newly made iris.properties only.
  ASSERT_TRUE(set_active_shader_pack(dir.path(), {"Éclat.zip", true}));
  EXPECT_EQ(text("config/iris.properties"), header + "shaderPack=\\u00c9clat.zip\nenableShaders=true\n");
  EXPECT_EQ(text("optionsshaders.txt"), "shaderPack=\\u00c9clat.zip\n");
  EXPECT_EQ(read_active_shader_pack(dir.path()).value(), (ShaderChoice{"Éclat.zip", true}));

  // Another pack's name succeeds without changing anything, so callers need not check first which
  // pack is active.
  ASSERT_TRUE(deactivate_shader_if_active(dir.path(), "other.zip"));
  EXPECT_EQ(text("optionsshaders.txt"), "shaderPack=\\u00c9clat.zip\n");
  ASSERT_TRUE(deactivate_shader_if_active(dir.path(), "Éclat.zip"));
  // Here the name stays and only the switch goes to false, while optionsshaders.txt has no
  // separate switch and gets OFF. The read that follows therefore still returns the name, with
  // enabled false.
  EXPECT_EQ(text("config/iris.properties"), header + "shaderPack=\\u00c9clat.zip\nenableShaders=false\n");
  EXPECT_EQ(text("optionsshaders.txt"), "shaderPack=OFF\n");
  EXPECT_EQ(read_active_shader_pack(dir.path()).value(), (ShaderChoice{"Éclat.zip", false}));

  // Other lines and comments stay in place; CRLF comes back as LF.
  testing::write_file(dir / "config" / "iris.properties",
                      "#comment\r\ncolorSpace=SRGB\r\nenableShaders=false\r\n#shaderPack=old\r\nmaxShadowRenderDistance=32");
  testing::write_file(dir / "optionsshaders.txt", "antialiasingLevel=0\nshaderPack=OFF\nshadowResMul=1.0\n");
  // enableShaders is changed where it stands. The commented shaderPack line does not count, so the
  // key is added at the end, after the unfinished last line gets its newline.
  ASSERT_TRUE(set_active_shader_pack(dir.path(), {"BSL.zip", true}));
  EXPECT_EQ(text("config/iris.properties"),
            "#comment\ncolorSpace=SRGB\nenableShaders=true\n#shaderPack=old\nmaxShadowRenderDistance=32\nshaderPack=BSL.zip\n");
  EXPECT_EQ(text("optionsshaders.txt"), "antialiasingLevel=0\nshaderPack=BSL.zip\nshadowResMul=1.0\n");

  // No name: shaders are off whatever `enabled` says.
  ASSERT_TRUE(set_active_shader_pack(dir.path(), {std::nullopt, true}));
  EXPECT_EQ(read_active_shader_pack(dir.path()).value(), (ShaderChoice{std::nullopt, false}));
  EXPECT_EQ(text("optionsshaders.txt"), "antialiasingLevel=0\nshaderPack=OFF\nshadowResMul=1.0\n");
}

// Option files shared between builds through symbolic links stay shared: the link stays a link
// (also a relative one, and a chain of two), and the file it leads to gets the new content.
TEST_F(OptionsFilesTest, LinkedOptionFilesAreWrittenAtTheirTargets) {
  testing::write_file(dir / "shared" / "options.txt", "fov:90\n");
  testing::write_file(dir / "shared" / "iris.properties", "colorSpace=SRGB\n");
  const fs::path build = dir / "build";
  fs::create_directories(build / "config");
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory of the process.
  fs::create_symlink("../shared/options.txt", build / "options.txt");
  fs::create_symlink(dir / "shared" / "iris.properties", dir / "shared" / "iris-link");
  // Completes a chain of two links: the config entry leads to iris-link, which leads to the shared
  // file.
  fs::create_symlink(dir / "shared" / "iris-link", build / "config" / "iris.properties");

  ASSERT_TRUE(write_resource_pack_order(build / "options.txt", {"vanilla", "file/A.zip"}));
  ASSERT_TRUE(set_active_shader_pack(build, {"BSL.zip", true}));
  // Renaming a new file over the link would replace it with a plain file and silently end the
  // sharing, so the links are checked as well as the contents.
  EXPECT_TRUE(fs::is_symlink(build / "options.txt"));
  EXPECT_TRUE(fs::is_symlink(build / "config" / "iris.properties"));
  EXPECT_TRUE(fs::is_symlink(dir / "shared" / "iris-link"));
  EXPECT_EQ(text("shared/options.txt"), "fov:90\nresourcePacks:[\"vanilla\",\"file/A.zip\"]\n");
  EXPECT_EQ(text("shared/iris.properties"), "colorSpace=SRGB\nshaderPack=BSL.zip\nenableShaders=true\n");

  // Two links that point at each other have no final target; the write must report failure instead
  // of following them forever.
  fs::create_symlink(build / "loop-b", build / "loop-a");
  fs::create_symlink(build / "loop-a", build / "loop-b");
  EXPECT_FALSE(write_text_creating_dirs(build / "loop-a", "x"));
}

TEST_F(OptionsFilesTest, TextFilesAndLines) {
  // Absence is a successful read without a text, and a folder under that name is treated alike, so
  // callers can tell both from a real read error.
  EXPECT_EQ(read_text_if_file(dir / "none.txt").value(), std::nullopt);
  fs::create_directory(dir / "folder.txt");
  EXPECT_EQ(read_text_if_file(dir / "folder.txt").value(), std::nullopt);

  ASSERT_TRUE(write_text_creating_dirs(dir / "a" / "b" / "c.txt", "hello"));
  EXPECT_EQ(text("a/b/c.txt"), "hello");
  // c.txt is a file, so it cannot serve as a parent folder; the error names that path and not the
  // file to be written.
  auto blocked = write_text_creating_dirs(dir / "a" / "b" / "c.txt" / "d.txt", "x");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("Не удалось создать папку " + (dir / "a" / "b" / "c.txt").string() + ": ", 0), 0u)
      << blocked.error();

  using Lines = std::vector<std::string_view>;
  // A newline ends a line and does not open another, so "a\n\n" is two lines and an empty text has
  // none. A CR is dropped only directly before LF, which keeps the one in "a\r".
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a"), Lines{"a"});
  EXPECT_EQ(split_lines("a\r\n\r\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(split_lines("a\r"), Lines{"a\r"});
}

}  // namespace
}  // namespace tarnwick::profiles
