// Paths and file names from the page that hold a NUL: the file system's calls would stop at it
// ("a\0b.json" opens "a"), so every command that hands a page value to the file system refuses the
// call before anything is opened or written.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/registry.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace commands = tarnwick::commands;
using nlohmann::json;

// Each case puts the NUL in one argument and expects the refusal to name that argument. Profile
// "p" and the files named in the cases are never created, so a command that looked them up first
// could fail with a different text.
TEST(PagePaths, ANulInAPathOrFileNameIsRefusedBeforeAnythingIsTouched) {
  tarnwick::testing::TempDir home{"page-paths"};
  commands::Env env;
  env.folders = tarnwick::testing::folders_under(home.path());
  const std::string dir = (home / "out").string();
  fs::create_directories(dir);
  // The NUL is added as a one-character string, because a literal containing it would be cut there
  // when converted from a char pointer. Cut at the NUL, this path would be the file "a" in dir.
  const std::string nul_path = dir + "/a" + std::string(1, '\0') + "b.json";
  const std::string nul_name = std::string("a") + '\0' + "b";

  // key is the argument the error must name, which for a nested value is the outer argument and
  // not the field inside it.
  struct Case {
    const char* cmd;
    const char* key;
    json args;
  };
  json settings = json::parse(R"({"game_directory":null})");
  // The bad path sits inside the settings object, so the check has to reach into the fields of an
  // argument as well as plain strings.
  settings["game_directory"] = nul_path;
  json java = json::object();
  java["java_path"] = nul_path;
  // Some rows place a good value before the bad one: import_custom_version gets a clean jsonPath
  // with a bad jarPath, and add_profile_files a clean first entry with a bad second. A check that
  // stopped at the first path would miss both. A new command that takes a path or file name from
  // the page needs a row here.
  const std::vector<Case> cases = {
      {"export_launcher_settings_backup", "path", {{"path", nul_path}}},
      {"import_launcher_settings_backup", "path", {{"path", nul_path}}},
      {"import_custom_version", "jsonPath", {{"jsonPath", nul_path}}},
      {"import_custom_version", "jarPath", {{"jsonPath", dir + "/v.json"}, {"jarPath", nul_path}}},
      {"import_theme_zip", "sourcePath", {{"sourcePath", nul_path}}},
      {"set_background_image", "sourcePath", {{"sourcePath", nul_path}}},
      {"set_profile_icon_from_file", "iconSourcePath", {{"profileId", "p"}, {"iconSourcePath", nul_path}}},
      {"create_profile", "iconSourcePath",
       {{"name", "P"}, {"gameVersion", "1.20.1"}, {"loader", "vanilla"}, {"iconSourcePath", nul_path}}},
      {"add_profile_files", "files", {{"id", "p"}, {"category", "mods"}, {"files", {dir + "/ok.jar", nul_path}}}},
      {"import_modpack_files", "files", {{"modpackId", "p"}, {"category", "mods"}, {"files", {nul_path}}}},
      {"validate_java_args", "javaPath", {{"javaPath", nul_path}, {"args", ""}}},
      {"delete_item", "filename", {{"id", "p"}, {"category", "mods"}, {"filename", nul_name}}},
      {"download_curseforge_modpack_and_import", "filename", {{"modId", 1}, {"fileId", 2}, {"filename", nul_name}}},
      {"delete_screenshot", "name", {{"profileId", "p"}, {"name", nul_name}}},
      {"create_empty_theme", "name", {{"name", nul_name}}},
      {"delete_profile", "id", {{"id", nul_name}}},
      {"open_profile_folder", "profileId", {{"profileId", nul_name}}},
      {"delete_theme", "themeId", {{"themeId", nul_name}}},
      {"delete_profile_backup", "backupId", {{"profileId", "p"}, {"backupId", nul_name}}},
      {"install_local_version", "versionId", {{"versionId", nul_name}}},
      {"delete_minecraft_installation", "itemId", {{"loader", "vanilla"}, {"itemId", nul_name}, {"scope", "all"}}},
      {"reorder_profile_resource_packs", "orderedNames", {{"id", "p"}, {"orderedNames", {nul_name}}}},
      {"set_settings", "settings", {{"settings", settings}}},
      {"set_java_settings", "settings", {{"settings", java}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    // The row is looked up among the registered groups, so a renamed or unregistered command fails
    // here by its name instead of being skipped.
    const commands::CommandDef* def = commands::find_command(commands::builtin_groups, c.cmd);
    ASSERT_NE(def, nullptr);
    // The runner gets a table of one row, the one just found, so no other command can answer.
    auto answer = tarnwick::testing::run_command_row(std::span(def, 1), env, c.cmd, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, std::string("invalid args `") + c.key + "` for command `" + c.cmd +
                               "`: a path or file name cannot hold a NUL character");
  }
  // A NUL in a value of the wrong type is a type error first, as for any other value of that type.
  {
    const commands::CommandDef* def = commands::find_command(commands::builtin_groups, "set_settings");
    // The length is given because "\0" alone would convert to an empty string. ram_mb does not
    // take text, so the type error must win and the answer must not mention the NUL.
    auto answer = tarnwick::testing::run_command_row(std::span(def, 1), env, "set_settings",
                                                     {{"settings", {{"ram_mb", std::string("\0", 1)}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("invalid type: string"), std::string::npos) << answer.text;
    EXPECT_EQ(answer.text.find("NUL"), std::string::npos) << answer.text;
  }
  // Nothing was written: neither the cut name nor anything else.
  EXPECT_TRUE(fs::is_empty(dir));
  // The refused settings must not have been saved either, not even with the path cut short.
  EXPECT_FALSE(fs::exists(env.folders.data / "settings.json"));
}

}  // namespace
