// The settings rows: their argument keys, and the launcher's folders of the command environment.
#include "commands/settings_commands.hpp"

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

TEST_F(SettingsCommandsTest, UnknownDataFolderIsAnError) {
  env.folders = Folders{};
  EXPECT_EQ(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).text,
            "Не удалось получить папку данных");
  EXPECT_EQ(run("get_launcher_cache_size").text, "Не удалось получить папку данных");
  EXPECT_EQ(run("open_game_folder").text, "Не удалось получить системную папку данных");
}

}  // namespace
}  // namespace tarnwick::commands::settings_group
