#include "commands/desktop_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace tarnwick::commands::desktop_group {
namespace {

namespace fs = std::filesystem;

Call call_of(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
  Call c;
  c.cmd = std::move(cmd);
  c.args = std::move(args);
  return c;
}

struct DesktopCommandsTest : ::testing::Test {
  testing::TempDir home{"desktop-commands"};
  std::optional<std::string> saved;
  Env env;
  void SetUp() override {
    if (const char* v = std::getenv("XDG_DATA_HOME")) saved = v;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
};

TEST_F(DesktopCommandsTest, ThemesThroughTheCommands) {
  auto created = create_empty_theme(env, call_of("create_empty_theme", {{"name", "Dark Night"}}));
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, R"({"id":"dark-night","name":"Dark Night","author":"","description":"","version":"1.0"})");
  EXPECT_EQ(list_themes(env, call_of("list_themes")).value(), "[" + *created + "]");
  ASSERT_TRUE(save_custom_theme_css(env, call_of("save_custom_theme_css", {{"themeId", "dark-night"}, {"css", "a{}"}})));
  EXPECT_EQ(get_theme_css(env, call_of("get_theme_css", {{"themeId", "dark-night"}})).value(), R"("a{}")");
  const fs::path dir = home / "Tarnwick" / "themes" / "dark-night";
  EXPECT_EQ(get_theme_dir(env, call_of("get_theme_dir", {{"themeId", "dark-night"}})).value(),
            nlohmann::json(dir.native()).dump());
  EXPECT_EQ(delete_theme(env, call_of("delete_theme", {{"themeId", "dark-night"}})).value(), "null");
  EXPECT_FALSE(fs::exists(dir));

  auto missing = create_empty_theme(env, call_of("create_empty_theme"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing required key name"), std::string::npos) << missing.error();
}

TEST_F(DesktopCommandsTest, BackgroundPresenceAndLogs) {
  EXPECT_EQ(set_background_image(env, call_of("set_background_image", {{"sourcePath", nullptr}})).value(), "null");
  EXPECT_EQ(get_background_data_uri(env, call_of("get_background_data_uri")).value(), "null");
  auto bad = set_background_image(env, call_of("set_background_image", {{"sourcePath", ""}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Файл не найден.");

  ::setenv("DISCORD_APPLICATION_ID", " ", 1);
  EXPECT_EQ(discord_presence_update(env, call_of("discord_presence_update", {{"details", "x"}, {"tab", nullptr}})).value(), "null");
  EXPECT_FALSE(discord_presence_update(env, call_of("discord_presence_update", {{"state", "x"}})));
  EXPECT_EQ(discord_presence_clear(env, call_of("discord_presence_clear")).value(), "null");
  ::unsetenv("DISCORD_APPLICATION_ID");

  const auto logs = get_launcher_logs(env, call_of("get_launcher_logs"));
  ASSERT_TRUE(logs);
  if (!fs::exists("launcher.log")) {
    EXPECT_EQ(*logs, R"("Логи пусты")");
    EXPECT_EQ(get_launcher_logs_file(env, call_of("get_launcher_logs_file")).value(), R"("Логи пусты или файл не найден")");
  }
}

}  // namespace
}  // namespace tarnwick::commands::desktop_group
