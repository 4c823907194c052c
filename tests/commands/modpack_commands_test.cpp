/*
 * Runs the modpack import commands through their command rows, so argument decoding, the import
 * and the answer text are tested together. Each test works in its own temp folder, and a hook in
 * the environment records the events that the commands send. Bad arguments must fail before any
 * event goes out. A small pack is then imported as a new profile, and the id from that answer is
 * used to import the same pack again into the existing profile.
 */
#include "commands/modpack_commands.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cancel.hpp"
#include "core/zip.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands {
namespace {

using nlohmann::json;

class ModpackCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is reached through a function and outlives the fixture, so a cancel left set by
    // another test could stop the imports here.
    download_cancel_flag() = false;
    env.folders = testing::folders_under(home.path());
    env.send_event = [this](std::string_view event, std::string_view payload) {
      // The lock allows the hook to be called from more than one thread. The tests read sent
      // without it, after run has returned.
      std::lock_guard g(mu);
      sent.emplace_back(std::string(event), json::parse(payload));
    };
  }
  testing::CommandAnswer run(std::string cmd, json args) {
    return testing::run_command_row(modpack_group::commands, env, std::move(cmd), std::move(args));
  }

  testing::TempDir home{"modpack-commands"};
  Env env;
  std::mutex mu;
  std::vector<std::pair<std::string, json>> sent;
};

TEST_F(ModpackCommands, ArgumentsAreReadByTheirKeys) {
  // A key of the wrong type (5 for a path) starts its error just as a missing key does. In the
  // last two cases another argument is present, so the error must name the one that is absent.
  for (const auto& [cmd, args, key] : std::vector<std::tuple<std::string, json, std::string>>{
           {"import_mrpack_as_new_profile", json::object(), "mrpackPath"},
           {"import_mrpack_as_new_profile", {{"mrpackPath", 5}}, "mrpackPath"},
           {"download_modrinth_modpack_and_import", {{"url", "http://127.0.0.1:1/p"}}, "filename"},
           {"import_mrpack", {{"mrpackPath", "/x.mrpack"}}, "profileId"},
       }) {
    auto answer = run(cmd, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("invalid args `" + key + "` for command `" + cmd + "`")) << answer.text;
  }
  EXPECT_TRUE(sent.empty());
}

TEST_F(ModpackCommands, ImportAnswersTheSummaryAndSendsItsEvents) {
  const auto pack = home.path() / "p.mrpack";
  {
    // The pack holds nothing but an index with a name: no file list and no game version. finish
    // has to come before the import, since a zip archive is readable only once its directory has
    // been written at the end.
    auto w = zip::Writer::create(pack);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->add_bytes("modrinth.index.json", R"({"name":"Row Pack"})"));
    ASSERT_TRUE(w->finish());
  }
  auto answer = run("import_mrpack_as_new_profile", {{"mrpackPath", pack.native()}, {"iconUrl", nullptr}});
  ASSERT_TRUE(answer.ok) << answer.text;
  const json summary = json::parse(answer.text);
  EXPECT_EQ(summary.at("name"), "Row Pack");
  // Checked on the raw text, because a parsed json object sorts its keys and no longer shows which
  // one came first.
  EXPECT_EQ(answer.text.find("{\"id\":"), 0u);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (std::pair<std::string, json>{"mrpack-import-progress",
                                                   {{"phase", "start"}, {"current", nullptr}, {"total", nullptr},
                                                    {"message", nullptr}}}));
  // The index lists no files, so the phase is still announced, with a total of 0.
  EXPECT_EQ(sent[2].second, (json{{"phase", "files"}, {"current", 0}, {"total", 0}, {"message", nullptr}}));

  auto into = run("import_mrpack", {{"profileId", "nobody"}, {"mrpackPath", pack.native()}});
  EXPECT_FALSE(into.ok);
  EXPECT_EQ(into.text, "Папка сборки не найдена");
  // The profile made by the first import is the target now. Success answers null here, not a
  // summary.
  auto again = run("import_mrpack", {{"profileId", summary.at("id")}, {"mrpackPath", pack.native()}});
  EXPECT_TRUE(again.ok) << again.text;
  EXPECT_EQ(again.text, "null");
}

}  // namespace
}  // namespace tarnwick::commands
