// The updater's plug-in rows end to end against loopback feeds at the addresses in force: the
// check's answer, the install refused before a download, the download's events and the install.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/plugin_commands.hpp"
#include "commands/registry.hpp"
#include "core/data_uri.hpp"
#include "fakes/fake_server.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands {
namespace {

using fakes::FakeResponse;

TEST(UpdaterRows, CheckDownloadAndInstallThroughTheRows) {
  testing::TempDir root("updater-rows");
  fakes::FakeServer server;
  testing::Signer signer;
  const std::filesystem::path exe = root / "tarnwick";
  testing::write_file(exe, "old");
  const std::string bytes(2500, 'n');
  testing::EnvGuard guard("TARNWICK_CODE_HOST_URL", server.url());
  guard.set("PLATFORM_API_BASE_URL", server.url("/platform"));
  // Feed 1 (the code host) has no such release; feed 2 (the platform service) answers.
  server.route("/platform/releases/latest.json",
               FakeResponse{.body = R"({"version":"3.3.0","notes":"Notes","platforms":{"linux-x86_64":{"url":")" +
                                    server.url("/dl/tarnwick") + R"(","signature":")" +
                                    data_uri::base64_encode(signer.sign(bytes, "version:3.3.0")) + R"("}}})"});
  server.route("/dl/tarnwick", FakeResponse{.body = bytes, .trickle_bytes = 1000});

  Env env;
  env.updater = std::make_shared<updater::UpdaterState>(updater::UpdaterConfig{signer.public_key_b64, "3.2.12", exe});
  std::vector<nlohmann::json> events;
  env.send_event = [&](std::string_view name, std::string_view payload) {
    EXPECT_EQ(name, "update-download-progress");
    events.push_back(nlohmann::json::parse(payload));
  };
  const auto& rows = plugin_group::updater_commands;

  auto checked = testing::run_command_row(rows, env, "plugin:updater|check");
  ASSERT_TRUE(checked.ok) << checked.text;
  EXPECT_EQ(checked.text, R"({"version":"3.3.0","current_version":"3.2.12","date":null,"body":"Notes"})");
  EXPECT_EQ(server.count("/pellmore/tarnwick/releases/latest/download/latest.json"), 1u);

  auto early = testing::run_command_row(rows, env, "plugin:updater|install");
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.text, "no verified update is waiting to be installed");

  auto done = testing::run_command_row(rows, env, "plugin:updater|download_and_install");
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "null");
  EXPECT_EQ(testing::read_file(exe), bytes);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), nlohmann::json::parse(R"({"kind":"started","content_length":2500,"chunk_length":null})"));
  EXPECT_EQ(events.back()["kind"], "finished");

  // A back end without a state refuses rather than reaching a feed.
  Env bare;
  auto refused = testing::run_command_row(rows, bare, "plugin:updater|check");
  EXPECT_FALSE(refused.ok);
}

TEST(UpdaterRows, TheEventIsDeclared) {
  bool found = false;
  for (const EventDef& e : events) found = found || e.name == "update-download-progress";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tarnwick::commands
