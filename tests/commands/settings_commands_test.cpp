// The settings rows: their argument keys, and the launcher's folders of the command environment.
#include "commands/settings_commands.hpp"

#include "commands/profile_commands.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "services/settings/records.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands::settings_group {
namespace {

namespace fs = std::filesystem;

struct SettingsCommandsTest : ::testing::Test {
  testing::TempDir home{"settings-commands"};
  Env env;
  void SetUp() override { env.folders = testing::folders_under(home.path()); }
  testing::CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing::run_command_row(commands, env, std::move(cmd), std::move(args));
  }
};

TEST_F(SettingsCommandsTest, ArgumentsReachTheServicesInTheGivenFolders) {
  settings::Settings s = settings::default_settings();
  s.ram_mb = 3072;
  ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(s))}}).ok);
  EXPECT_TRUE(fs::exists(env.folders.data / "settings.json"));
  EXPECT_EQ(run("get_settings").text, tarnwick::json::to_compact(s));
  EXPECT_EQ(run("get_effective_settings").text, tarnwick::json::to_compact(s));  // "profileId" may be left out

  const fs::path profile = env.folders.data / "game" / "instances" / "P";
  testing::write_file(profile / "config.json",
                      R"({"id":"p1","name":"P","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  testing::write_file(profile / "settings.json", R"({"ram_mb": 1024})");
  EXPECT_EQ(nlohmann::json::parse(run("get_effective_settings", {{"profileId", "p1"}}).text)["ram_mb"], 1024);

  settings::JavaSettings java;
  java.xmx = "3G";
  const auto java_json = nlohmann::json::parse(tarnwick::json::to_compact(java));
  ASSERT_TRUE(run("set_profile_java_settings", {{"id", "p1"}, {"settings", java_json}}).ok);
  EXPECT_EQ(run("get_profile_java_settings", {{"id", "p1"}}).text, tarnwick::json::to_compact(java));
  EXPECT_EQ(run("get_java_settings").text, tarnwick::json::to_compact(settings::JavaSettings{}));

  const fs::path backup = home / "out" / "backup.json";
  auto exported = run("export_launcher_settings_backup", {{"path", backup.native()}, {"sidebarOrder", {"play"}}});
  ASSERT_TRUE(exported.ok) << exported.text;
  EXPECT_EQ(exported.text, nlohmann::json(backup.native()).dump());
  auto imported = run("import_launcher_settings_backup", {{"path", backup.native()}});
  ASSERT_TRUE(imported.ok) << imported.text;
  EXPECT_EQ(nlohmann::json::parse(imported.text)["sidebar_order"], nlohmann::json({"play"}));

  EXPECT_TRUE(run("clear_launcher_cache").ok);
  EXPECT_EQ(run("get_launcher_cache_size").text, "0");
  EXPECT_TRUE(fs::is_directory(env.folders.data / "cache" / "tmp"));
  EXPECT_TRUE(run("get_system_memory_gb").ok);

  auto missing = run("set_profile_java_settings", {{"id", "p1"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("missing required key settings"), std::string::npos) << missing.text;
  EXPECT_EQ(run("open_profile_folder", {{"profileId", "ghost"}}).text, "Папка сборки не найдена");
}

// The builds the profiles row lists, by id.
std::vector<std::string> listed_ids(Env& env) {
  auto answer = testing::run_command_row(profile_group::commands, env, "get_profiles");
  EXPECT_TRUE(answer.ok) << answer.text;
  std::vector<std::string> ids;
  if (answer.ok)
    for (const auto& p : nlohmann::json::parse(answer.text)) ids.push_back(p["id"].get<std::string>());
  return ids;
}

// A backup's game folder replaces the current one only when it is an absolute path of a folder that
// exists here; the save the Settings screen makes after an import moves nothing either way.
TEST_F(SettingsCommandsTest, ImportKeepsTheGameFolderUnlessItExistsHere) {
  const fs::path game = env.folders.data / "game";
  testing::write_file(game / "instances" / "A" / "config.json",
                      R"({"id":"a","name":"A","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  testing::write_file(game / "libraries" / "lib.jar", "lib");
  const fs::path existing = home / "other-games";
  fs::create_directories(existing);
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"windows path", R"(C:\Users\Player\AppData\Roaming\Tarnwick\game)", std::nullopt},
      {"missing folder", (home / "gone").native(), std::nullopt},
      {"relative path", "games/here", std::nullopt},
      // Last: this one is the new game folder, and the migration carries the default folder's
      // content into it as at every start.
      {"absolute existing folder", existing.native(), existing.native()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).ok);
    settings::Settings in_file = settings::default_settings();
    in_file.game_directory = c.value;
    const fs::path file = home / "backup.json";
    testing::write_file(file, tarnwick::json::to_pretty(in_file));

    auto imported = run("import_launcher_settings_backup", {{"path", file.native()}});
    ASSERT_TRUE(imported.ok) << imported.text;
    const auto settings_json = nlohmann::json::parse(imported.text)["settings"];
    EXPECT_EQ(settings_json["game_directory"], c.stored ? nlohmann::json(*c.stored) : nlohmann::json());
    EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["game_directory"], settings_json["game_directory"]);
    // The Settings screen saves the imported record right away.
    ASSERT_TRUE(run("set_settings", {{"settings", settings_json}}).ok);

    if (!c.stored) {
      EXPECT_EQ(testing::read_file(game / "libraries" / "lib.jar"), "lib");
      EXPECT_TRUE(fs::exists(game / "instances" / "A" / "config.json"));
      EXPECT_FALSE(fs::exists(fs::path(c.value)));
      EXPECT_FALSE(fs::exists(fs::current_path() / "games" / "here"));
    }
    EXPECT_EQ(listed_ids(env), std::vector<std::string>{"a"});
  }
}

// A new game folder inside the current one is refused before settings.json or its sidecar change,
// and the builds stay where they are and listed.
TEST_F(SettingsCommandsTest, NestedGameFolderIsRefusedBeforeAnythingIsStored) {
  const fs::path game = env.folders.data / "game";
  testing::write_file(game / "instances" / "A" / "config.json",
                      R"({"id":"a","name":"A","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).ok);
  const auto before = testing::read_file(env.folders.data / "settings.json");
  const auto sidecar_before = testing::read_file(env.folders.data / "game_directory.json");

  settings::Settings nested = settings::default_settings();
  nested.game_directory = (game / "instances" / "deeper").native();
  auto refused = run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(nested))}});
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("находится внутри старой"), std::string::npos) << refused.text;
  EXPECT_EQ(testing::read_file(env.folders.data / "settings.json"), before);
  EXPECT_EQ(testing::read_file(env.folders.data / "game_directory.json"), sidecar_before);
  EXPECT_FALSE(fs::exists(game / "instances" / "deeper"));
  EXPECT_EQ(listed_ids(env), std::vector<std::string>{"a"});
  EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["game_directory"], nlohmann::json());
}

TEST_F(SettingsCommandsTest, UnknownDataFolderIsAnError) {
  env.folders = Folders{};
  EXPECT_EQ(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).text,
            "Не удалось получить папку данных");
  EXPECT_EQ(run("get_launcher_cache_size").text, "Не удалось получить папку данных");
  EXPECT_EQ(run("open_game_folder").text, "Не удалось получить системную папку данных");
}

}  // namespace
}  // namespace tarnwick::commands::settings_group
