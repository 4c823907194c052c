// The skin command rows: arguments decoded by their keys, answers written as the page reads them,
// addresses taken from the address table.
#include "commands/skin_commands.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::skins {
namespace {

using tarnwick::testing::run_command_row;

TEST(SkinCommandRows, AnswerNullForBlankNamesAndTheListsInTheirWrittenForm) {
  fakes::FakeServer server;
  // The rows get no address as an argument: the variable points them at the fake, so it must be
  // set before the first row runs.
  tarnwick::testing::EnvGuard services{"TARNWICK_GAME_SERVICES_URL", server.url()};
  tarnwick::testing::TempDir dir;
  commands::Env env;
  env.folders = tarnwick::testing::folders_under(dir.path());
  accounts::Profile p;
  p.nickname = "Steve";
  p.mc_access_token = "tok";
  ASSERT_TRUE(accounts::save_active_profile(env.folders, p));
  server.route("/minecraft/profile", {.body = R"({"skins":[{"id":"a","url":"u"}],"capes":[]})"});
  server.route("/minecraft/profile/capes/active", {.status = 204});

  for (const char* cmd : {"get_mc_skin", "get_mc_cape", "get_mc_avatar"}) {
    // A blank id is a success with the answer null, not a refusal.
    auto answer = run_command_row(commands::skin_group::commands, env, cmd, {{"uuid", "  "}});
    EXPECT_TRUE(answer.ok) << cmd;
    EXPECT_EQ(answer.text, "null") << cmd;
  }
  auto skins = run_command_row(commands::skin_group::commands, env, "list_mc_skins");
  EXPECT_EQ(skins.text, R"([{"id":"a","alias":"Skin","url":"u","variant":"CLASSIC","state":"INACTIVE"}])");
  // A JSON null is accepted as "no cape" and leads to the DELETE. The two checks on the log's end
  // fix the order: the change comes first, then the GET whose list is the answer, here empty.
  auto hidden = run_command_row(commands::skin_group::commands, env, "set_mc_active_cape", {{"capeId", nullptr}});
  EXPECT_TRUE(hidden.ok) << hidden.text;
  EXPECT_EQ(hidden.text, "[]");
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().at(server.requests().size() - 2).method, "DELETE");
  // The id has to be a string; a number is refused, not turned into "5".
  auto refused = run_command_row(commands::skin_group::commands, env, "set_mc_active_skin", {{"skinId", 5}});
  EXPECT_FALSE(refused.ok);
}

}  // namespace
}  // namespace tarnwick::skins
