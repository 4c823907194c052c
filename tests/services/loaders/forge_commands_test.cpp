/*
 * Runs install commands with bad arguments through the command table and compares the error text
 * the caller gets. Every call must fail, and the data folder must still be absent at the end.
 */
#include "commands/forge_commands.hpp"

#include <gtest/gtest.h>

#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

TEST(ForgeCommands, RowsDecodeTheirKeysAndRefuseBadIdsBeforeAnythingIsWritten) {
  testing::TempDir dir{"forge-cmd"};
  commands::Env env;
  env.folders = testing::folders_under(dir.path());
  struct Case {
    const char* cmd;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"install_neoforge", {{"versionId", "1.21.1-neoforge- "}}, "Некорректный id NeoForge версии: 1.21.1-neoforge- "},
      {"install_neoforge", {{"versionId", "1.21.1-neoforge-../x"}}, "Некорректный id версии Forge/NeoForge: 1.21.1-neoforge-../x"},
      {"install_forge", {{"versionId", "../1.20.1-forge-47"}, {"installerUrl", "http://127.0.0.1:9/x.jar"}},
       "Некорректный id версии Forge/NeoForge: ../1.20.1-forge-47"},
      {"install_forge", {{"versionId", "1.20.1"}, {"installerUrl", "http://127.0.0.1:9/x.jar"}},
       "Некорректный id версии Forge/NeoForge: 1.20.1"},
  };
  // A lone space after the NeoForge prefix gets its own message, while `../x` there gets the
  // wording shared with Forge.
  for (const auto& c : cases) {
    auto a = testing::run_command_row(commands::forge_group::commands, env, c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.cmd;
    EXPECT_EQ(a.text, c.error) << c.cmd;
  }
  // The id `x` lacks the Forge form too, yet the error must name the absent key, so decoding comes
  // before the id check.
  auto missing = testing::run_command_row(commands::forge_group::commands, env, "install_forge", {{"versionId", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("installerUrl"), std::string::npos) << missing.text;
  // Checked once after all five calls, so a folder left by any of them fails the test.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

}  // namespace
}  // namespace tarnwick::loaders
