// The import rows: the launcher type texts, the usual folders from $HOME and the data folder, the
// listing and an import that sends its progress to every window.
#include "commands/external_import_commands.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands::external_import_group {
namespace {

namespace fsys = std::filesystem;

// The hook stored in env captures this fixture, so env must not be used once the fixture is gone.
// Events from the calls of a test pile up in sent in the order they arrive.
struct ExternalImportCommands : ::testing::Test {
  testing::TempDir root{"ext-commands"};
  testing::EnvGuard vars;
  Env env;
  std::vector<std::pair<std::string, nlohmann::json>> sent;

  // Both variables point below the temp root, so the search of the usual folders meets what a test
  // has put there and not a launcher installed on the machine that runs it. They have to be set
  // before the first call of run.
  void SetUp() override {
    vars.set("HOME", (root / "home").native());
    vars.set("XDG_DATA_HOME", (root / "data").native());
    env.folders = testing::folders_under(root / "launcher");
    // Each payload is parsed on arrival, so one that is not valid JSON throws here instead of
    // failing a later comparison.
    env.send_event = [this](std::string_view name, std::string_view payload) {
      sent.emplace_back(std::string(name), nlohmann::json::parse(payload));
    };
  }
  testing::CommandAnswer run(std::string cmd, nlohmann::json args) {
    return testing::run_command_row(commands, env, std::move(cmd), std::move(args));
  }
};

// The answers are compared as raw text, because a missing folder is the JSON word null and a
// refusal is plain text with ok false.
TEST_F(ExternalImportCommands, ReadTheTypeTextsExactly) {
  fsys::create_directories(root / "data" / "PrismLauncher");
  auto path = [&](const char* type) { return run("default_external_launcher_path", {{"launcherType", type}}); };
  // The path is dumped as JSON, which gives the expected text the same quotes and escapes as the
  // answer.
  EXPECT_EQ(path("prism_launcher").text, nlohmann::json((root / "data" / "PrismLauncher").native()).dump());
  EXPECT_EQ(path("multi_m_c").text, "null");
  EXPECT_EQ(path("auto").text, "null");
  EXPECT_EQ(path("unknown").text, "null");
  // These are near misses: "multimc" lacks the underscores and "Auto" differs from an accepted
  // text by one capital. A looser match would let them through.
  for (const char* refused : {"multimc", "MultiMC", "curseforge", "Auto"}) {
    auto answer = path(refused);
    EXPECT_FALSE(answer.ok) << refused;
    EXPECT_EQ(answer.text, "invalid args `launcherType` for command `default_external_launcher_path`: unknown variant `" +
                               std::string(refused) +
                               "`, expected one of `auto`, `multi_m_c`, `prism_launcher`, `a_t_launcher`, "
                               "`g_d_launcher`, `curse_forge`, `unknown`");
  }
  // No default for the type, not even in the listing.
  for (const char* cmd : {"default_external_launcher_path", "list_importable_instances"}) {
    auto missing = run(cmd, nlohmann::json::object());
    EXPECT_FALSE(missing.ok) << cmd;
    EXPECT_NE(missing.text.find("missing required key launcherType"), std::string::npos) << missing.text;
  }
  // An explicit null does not stand for "auto" either, although basePath may be null in the
  // listing further down.
  EXPECT_FALSE(run("default_external_launcher_path", {{"launcherType", nullptr}}).ok);
}

TEST_F(ExternalImportCommands, ListAndImportFromTheUsualRoot) {
  const fsys::path prism = root / "data" / "PrismLauncher";
  // InstanceDir is relative here, and the instance is written below the launcher's own folder to
  // match it.
  testing::write_file(prism / "prismlauncher.cfg", "InstanceDir=instances\n");
  testing::write_file(prism / "instances" / "Pack" / "instance.cfg", "name=Pack\n");
  // The component list names the game and no loader, which is why the summary reports "vanilla"
  // later.
  testing::write_file(prism / "instances" / "Pack" / "mmc-pack.json",
                      R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})");
  testing::write_file(prism / "instances" / "Pack" / ".minecraft" / "mods" / "a.jar", "A");

  auto listed = run("list_importable_instances", {{"launcherType", "prism_launcher"}});
  ASSERT_TRUE(listed.ok) << listed.text;
  const auto list = nlohmann::json::parse(listed.text);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["launcher_type"], "prism_launcher");
  EXPECT_EQ(list[0]["mods_count"], 1);

  // This refers into list and is read again at the end of the test, so list has to stay alive and
  // unchanged.
  const nlohmann::json& i = list[0];
  // The listed fields go back as they came, null values included, so this also checks that the
  // listing's output fits the import's arguments. With basePath null, instancePath alone says what
  // to import.
  auto imported = run("import_selected_external_instance",
                      {{"launcherType", i["launcher_type"]}, {"basePath", nullptr}, {"instancePath", i["path"]},
                       {"displayName", i["display_name"]}, {"loader", i["loader"]}, {"gameVersion", i["game_version"]},
                       {"iconPath", i["icon_path"]}});
  ASSERT_TRUE(imported.ok) << imported.text;
  const auto summary = nlohmann::json::parse(imported.text);
  EXPECT_EQ(summary["name"], "Pack");
  EXPECT_EQ(summary["loader"], "vanilla");
  // The jar lay in .minecraft/mods and is expected in mods directly below the new directory: the
  // .minecraft level is dropped.
  EXPECT_TRUE(fsys::exists(fsys::path(summary["directory"].get<std::string>()) / "mods" / "a.jar"));
  std::vector<std::string> phases;
  for (const auto& [name, payload] : sent) {
    EXPECT_EQ(name, "external-import-progress");
    phases.push_back(payload["phase"]);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"start", "copy", "layout", "done"}));
  // Whole objects are compared, so message must be present as null and an extra key would fail.
  EXPECT_EQ(sent.back().second, nlohmann::json::parse(R"({"phase":"done","current":1,"total":1,"message":null})"));

  // "Detect automatically" with the folder left empty searches the usual folders and finds it too.
  auto found = run("list_importable_instances", {{"launcherType", "auto"}, {"basePath", nullptr}});
  ASSERT_TRUE(found.ok) << found.text;
  const auto auto_list = nlohmann::json::parse(found.text);
  ASSERT_EQ(auto_list.size(), 1u);
  // The import has run by now, and the instance is still listed under the same path: it was
  // copied, not moved. The entry carries the concrete type and not "auto".
  EXPECT_EQ(auto_list[0]["path"], i["path"]);
  EXPECT_EQ(auto_list[0]["launcher_type"], "prism_launcher");
}

}  // namespace
}  // namespace tarnwick::commands::external_import_group
