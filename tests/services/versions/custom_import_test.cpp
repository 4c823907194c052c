/*
 * Runs import_custom_version against a temporary folder tree and reads the results back from disk,
 * so a test checks both the returned id or refusal and what was left behind. Picked files are
 * first written outside the game folder and handed over by path; the import puts the description
 * and a marker under versions/<id> and the jar in the game root. The name is judged first, then
 * the description, then the files are written, and the refusals are told apart by which fault is
 * met first. The last test sends the same import through the command table.
 */
#include "services/versions/custom_import.hpp"

#include <gtest/gtest.h>

#include <string>

#include "commands/version_commands.hpp"
#include "services/versions/version_detail.hpp"
#include "support/command_runner.hpp"
#include "support/size_limited.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::versions {
namespace {

namespace fsys = std::filesystem;

// The id key differs from the file names used below, so a test notices if the version id is taken
// from the JSON.
constexpr std::string_view description = R"({"id":"something-else","mainClass":"net.minecraft.client.main.Main",
  "libraries":[],"inheritsFrom":"1.20.1"})";

// folders is built from home.path(), so home has to stay declared before it.
struct ImportFixture : ::testing::Test {
  testing::TempDir home{"import"};
  Folders folders = testing::folders_under(home.path());

  fsys::path game() const { return folders.data / "game"; }
  fsys::path versions() const { return game() / "versions"; }
  // A file picked by the player, outside the game folder.
  std::string picked(std::string_view name, std::string_view bytes) const {
    const fsys::path p = home / "picked" / name;
    testing::write_file(p, bytes);
    return p.string();
  }
  // A missing file reads as "<missing>", so a comparison fails with a visible value and not on an
  // empty optional.
  std::string text(const fsys::path& p) const { return testing::read_file(p).value_or("<missing>"); }
};

TEST_F(ImportFixture, DescriptionMarkerAndJarWritten) {
  const std::string json = picked("my-version.json", description);
  const std::string jar = picked("client.jar", "PK\x03\x04 jar bytes");
  EXPECT_EQ(import_custom_version(folders, json, jar).value(), "my-version");
  // The copy keeps its own id key; the version id comes from the file name.
  EXPECT_EQ(text(versions() / "my-version" / "my-version.json"), description);
  EXPECT_EQ(text(versions() / "my-version" / ".custom"), "my-version");
  EXPECT_EQ(text(game() / "my-version.jar"), "PK\x03\x04 jar bytes");
  EXPECT_FALSE(fsys::exists(versions() / "my-version" / "my-version.jar"));

  // Again, without a jar: the folder is reused, other files in it stay, the earlier jar stays.
  testing::write_file(versions() / "my-version" / "notes.txt", "kept");
  testing::write_file(json, R"({"mainClass":"b"})");
  EXPECT_EQ(import_custom_version(folders, json, std::nullopt).value(), "my-version");
  EXPECT_EQ(text(versions() / "my-version" / "my-version.json"), R"({"mainClass":"b"})");
  EXPECT_EQ(text(versions() / "my-version" / "notes.txt"), "kept");
  EXPECT_EQ(text(game() / "my-version.jar"), "PK\x03\x04 jar bytes");
  // Exactly one entry also rules out a second folder or a temporary file left beside the first.
  EXPECT_EQ(std::distance(fsys::directory_iterator(versions()), fsys::directory_iterator()), 1);

  // An empty jar path fails after the description and marker are in place.
  const std::string other = picked("other.json", description);
  // nullopt means that no jar was picked, whereas an empty string counts as a path that is looked
  // up and not found; the path after the colon is empty here.
  EXPECT_EQ(import_custom_version(folders, other, "").error(), "JAR не найден: ");
  EXPECT_TRUE(fsys::exists(versions() / "other" / ".custom"));
}

// A re-import that fails while writing (here: the file-size limit, as a full disk would) leaves the
// version's earlier description and jar whole.
TEST_F(ImportFixture, FailedReimportKeepsTheEarlierFiles) {
  const std::string json = picked("kept.json", description);
  const std::string jar = picked("client.jar", "old jar");
  ASSERT_TRUE(import_custom_version(folders, json, jar));
  // Valid JSON of over 300000 bytes, so it passes the parser and fails only when it is written
  // under the 100000-byte limit.
  const std::string big_description = std::string(R"({"mainClass":"m","libraries":[],"pad":")") + std::string(300000, 'x') + "\"}";
  struct Case {
    const char* name;
    std::string json_bytes;
    std::string jar_bytes;
  };
  const Case cases[] = {
      {"description past the limit", big_description, "new jar"},
      {"jar past the limit", std::string(description), std::string(300000, 'j')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picked files are written outside the limited call, so only the import's own writes can
    // hit the limit.
    testing::write_file(json, c.json_bytes);
    testing::write_file(jar, c.jar_bytes);
    EXPECT_FALSE(testing::run_with_file_size_limit(
        100000, [&] { return static_cast<bool>(import_custom_version(folders, json, jar)); }));
    const std::string earlier = text(versions() / "kept" / "kept.json");
    EXPECT_TRUE(earlier == description || earlier == c.json_bytes) << earlier.size();
    // In the first case the new jar is only 7 bytes and would fit, so the old one staying shows
    // that a failed description stops the import before the jar is touched.
    EXPECT_EQ(text(game() / "kept.jar"), "old jar");
  }
  EXPECT_EQ(text(versions() / "kept" / "kept.json"), description);
}

TEST_F(ImportFixture, IdFromTheFileName) {
  struct Case {
    std::string_view file;
    std::string want;  // the id, or the refusal
  };
  // Only the last extension is cut, then blanks are trimmed: "  spaced .json" gives "  spaced "
  // and then "spaced". "...json" leaves "..", "..json" leaves "." and "   .json" leaves nothing,
  // so none of them can name a folder. A backslash or colon is refused even where the file system
  // allows it in a name.
  const Case cases[] = {
      {"my.build.json", "my.build"},
      {"  spaced .json", "spaced"},
      {".json", ".json"},  // a name that begins with its only dot keeps it whole
      {"noext", "noext"},
      {"...json", "Не удалось определить id версии из имени JSON-файла"},
      {"..json", "Не удалось определить id версии из имени JSON-файла"},
      {"   .json", "Не удалось определить id версии из имени JSON-файла"},
      {"a\\b.json", "Не удалось определить id версии из имени JSON-файла"},
      {"C:x.json", "Не удалось определить id версии из имени JSON-файла"},
      {"1.20.1-forge-47.2.0.json", "Имя версии не должно совпадать с профилем mod loader"},
      {"1.21-neoforge-21.0.1.json", "Имя версии не должно совпадать с профилем mod loader"},
      {"fabric-loader-0.16.5-1.21.1.json", "Имя версии не должно совпадать с профилем mod loader"},
      {"quilt-loader-0.26.4-1.21.1.json", "Имя версии не должно совпадать с профилем mod loader"},
  };
  for (const Case& c : cases) {
    auto got = import_custom_version(folders, picked(c.file, description), std::nullopt);
    EXPECT_EQ(got ? *got : got.error(), c.want) << c.file;
  }
  // The refused names were refused before their file was read: a loader name with no valid JSON.
  EXPECT_EQ(import_custom_version(folders, picked("x-forge-1.json", "not json"), std::nullopt).error(),
            "Имя версии не должно совпадать с профилем mod loader");
  // "absent" is an acceptable id, so the call gets past the name check and fails on the file.
  EXPECT_EQ(import_custom_version(folders, (home / "picked" / "absent.json").string(), std::nullopt).error(),
            "Файл version.json не найден: " + (home / "picked" / "absent.json").string());
}

TEST_F(ImportFixture, BadDescriptionsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string_view bytes;
    std::string want;
  };
  // Takes the tail of the expected text from the parser itself, so a reworded parser message does
  // not break this test while a changed prefix does.
  const auto refused = [](std::string_view bytes) {
    return "Некорректный JSON версии Minecraft: " + parse_version_detail(bytes).error();
  };
  // A byte order mark ahead of the brace is refused, not skipped. The stray \xff byte is reported
  // by the reading step, under another message than a parse error. An empty inheritsFrom is
  // refused, although leaving the key out is accepted.
  const Case cases[] = {
      {R"({"id":"x","libraries":[]})", refused(R"({"id":"x","libraries":[]})")},
      {"", refused("")},
      {"\xEF\xBB\xBF{\"mainClass\":\"m\"}", refused("\xEF\xBB\xBF{\"mainClass\":\"m\"}")},
      {"{\"mainClass\":\"m\xff\"}", "Не удалось прочитать JSON: stream did not contain valid UTF-8"},
      // A parent that would be looked up outside the versions folder.
      {R"({"mainClass":"m","inheritsFrom":"../1.20.1"})", "Некорректный id версии: ../1.20.1"},
      {R"({"mainClass":"m","inheritsFrom":""})", "Некорректный id версии: "},
  };
  for (const Case& c : cases) {
    // The jar is a good one in every case, so the description alone can cause the refusal.
    EXPECT_EQ(import_custom_version(folders, picked("v.json", c.bytes), picked("v.jar", "jar")).error(), c.want)
        << c.bytes;
  }
  // Checked once after all the cases: none of them may have created even the game folder.
  EXPECT_FALSE(fsys::exists(game()));
}

TEST_F(ImportFixture, CommandRow) {
  commands::Env env;
  env.folders = folders;
  const std::string json = picked("custom-1.json", description);
  // A null jarPath takes the place of nullopt. The answer is JSON text, hence the quotes around
  // the id.
  auto a = testing::run_command_row(commands::version_group::commands, env, "import_custom_version",
                                    {{"jsonPath", json}, {"jarPath", nullptr}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"("custom-1")");
  EXPECT_TRUE(fsys::exists(versions() / "custom-1" / "custom-1.json"));
}

}  // namespace
}  // namespace tarnwick::versions
