/*
 * Runs the theme, background, presence and log commands by name against a temporary home folder
 * and compares the text of their answers, JSON or error, with what the page should get. The
 * fixture points every folder of Env under that home, and run() sends a name and JSON arguments
 * through the group's own table, so argument decoding is tested along with the bodies. Steps
 * within a test build on each other: a theme is created before its CSS is saved, and a picture is
 * written before it is set.
 */
#include "commands/desktop_commands.hpp"

#include <gtest/gtest.h>

#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands::desktop_group {
namespace {

namespace fs = std::filesystem;

struct DesktopCommandsTest : ::testing::Test {
  testing::TempDir home{"desktop-commands"};
  Env env;
  void SetUp() override { env.folders = testing::folders_under(home.path()); }
  testing::CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing::run_command_row(commands, env, std::move(cmd), std::move(args));
  }
};

TEST_F(DesktopCommandsTest, ThemesThroughTheCommands) {
  auto created = run("create_empty_theme", {{"name", "Dark Night"}});
  ASSERT_TRUE(created.ok) << created.text;
  // The id comes from the name: "Dark Night" becomes dark-night, which is also the folder name the
  // later steps use.
  EXPECT_EQ(created.text, R"({"id":"dark-night","name":"Dark Night","author":"","description":"","version":"1.0"})");
  EXPECT_EQ(run("list_themes").text, "[" + created.text + "]");
  ASSERT_TRUE(run("save_custom_theme_css", {{"themeId", "dark-night"}, {"css", "a{}"}}).ok);
  EXPECT_EQ(run("get_theme_css", {{"themeId", "dark-night"}}).text, R"("a{}")");
  const fs::path dir = env.folders.data / "themes" / "dark-night";
  EXPECT_EQ(run("get_theme_dir", {{"themeId", "dark-night"}}).text, nlohmann::json(dir.native()).dump());
  EXPECT_EQ(run("delete_theme", {{"themeId", "dark-night"}}).text, "null");
  EXPECT_FALSE(fs::exists(dir));

  auto missing = run("create_empty_theme");
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("missing required key name"), std::string::npos) << missing.text;
}

TEST_F(DesktopCommandsTest, UnknownDataFolderRefusesEveryThemeCommandFirst) {
  env.folders.data.clear();
  testing::write_file(home / "pic.png", "P");
  // Several arguments would fail by themselves, such as a missing zip or the id ../x. Getting the
  // folder error for these too shows that the data folder is checked before the arguments are
  // used.
  const std::pair<const char*, nlohmann::json> calls[] = {
      {"list_themes", nlohmann::json::object()},
      {"create_empty_theme", {{"name", "x"}}},
      {"import_theme_zip", {{"sourcePath", "/no/such.zip"}}},
      {"delete_theme", {{"themeId", "../x"}}},
      {"get_theme_css", {{"themeId", "../x"}}},
      {"save_custom_theme_css", {{"themeId", "t"}, {"css", ""}}},
      {"get_theme_dir", {{"themeId", "t"}}},
      {"open_themes_folder", nlohmann::json::object()},
      {"open_theme_css_file", {{"themeId", "t"}}},
      {"set_background_image", {{"sourcePath", (home / "pic.png").native()}}},
  };
  for (const auto& [cmd, args] : calls) {
    SCOPED_TRACE(cmd);
    const auto answer = run(cmd, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Не удалось получить папку данных");
  }
  EXPECT_FALSE(fs::exists(home / "data"));
  // An empty data path joined with "themes" is the relative path "themes", which would land in the
  // working directory.
  EXPECT_FALSE(fs::exists("themes"));  // nothing made beside the process either
}

TEST_F(DesktopCommandsTest, BackgroundPresenceAndLogs) {
  EXPECT_EQ(run("set_background_image", {{"sourcePath", nullptr}}).text, "null");
  EXPECT_EQ(run("get_background_data_uri").text, "null");
  // Null is accepted as a value, but an empty string counts as a path and is refused.
  auto bad = run("set_background_image", {{"sourcePath", ""}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "Файл не найден.");

  testing::write_file(home / "pic.png", "P");
  auto set = run("set_background_image", {{"sourcePath", (home / "pic.png").native()}});
  ASSERT_TRUE(set.ok) << set.text;
  EXPECT_EQ(set.text, nlohmann::json((env.folders.data / "background.png").native()).dump());
  // The byte P is 0x50, bits 010100 00; padded to 010100 000000 they give U and A, then two
  // padding signs.
  EXPECT_EQ(run("get_background_data_uri").text, R"("data:image/png;base64,UA==")");

  testing::EnvGuard presence_off("DISCORD_APPLICATION_ID", " ");
  EXPECT_EQ(run("discord_presence_update", {{"details", "x"}, {"tab", nullptr}}).text, "null");
  EXPECT_FALSE(run("discord_presence_update", {{"state", "x"}}).ok);
  EXPECT_EQ(run("discord_presence_clear").text, "null");

  const auto logs = run("get_launcher_logs");
  ASSERT_TRUE(logs.ok);
  // The log is looked for in the working directory, so a file left there by another run would
  // change both texts.
  if (!fs::exists("launcher.log")) {
    EXPECT_EQ(logs.text, R"("Логи пусты")");
    EXPECT_EQ(run("get_launcher_logs_file").text, R"("Логи пусты или файл не найден")");
  }
}

}  // namespace
}  // namespace tarnwick::commands::desktop_group
