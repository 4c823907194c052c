// Ely.by launches with the launch services the commands build: the stored token is checked against
// a loopback stand-in of the auth server and renewed through the platform's token exchange, the
// authlib-injector agent comes from a stand-in artifact host, and the tiny test game (with a tiny
// Java agent in place of authlib-injector) starts with both.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/launch_commands.hpp"
#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/authlib_injector.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/pipeline.hpp"
#include "services/settings/folders.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

struct ElyLaunch : ::testing::Test {
  testing::TempDir root{"ely-launch"};
  fakes::FakeServer server;
  testing::EnvGuard env_vars;
  testing::GameEvents events;
  commands::Env env;
  fsys::path game = root / "home" / "data" / "Tarnwick" / "game";
  std::vector<std::string> log;

  void SetUp() override {
    env_vars.set("TARNWICK_ELY_AUTH_URL", server.url("/ely"));
    env_vars.set("PLATFORM_API_BASE_URL", server.url("/platform"));
    env_vars.set("TARNWICK_AUTHLIB_META_URL", server.url("/meta"));
    env_vars.set("TARNWICK_AUTHLIB_MIRROR_URL", server.url("/mirror"));
    env_vars.set("TARNWICK_RELEASES_API_URL", server.url("/feed"));
    env.folders = testing::folders_under(root / "home");
    env.send_event = events.sink();
    accounts::Profile ely;
    ely.nickname = "n";
    ely.ely_username = "ElyName";
    ely.ely_uuid = "0123456789abcdef0123456789abcdef";
    ely.ely_access_token = "old-access";
    ely.ely_refresh_token = "old-refresh";
    ASSERT_TRUE(accounts::save_active_profile(env.folders, ely));
  }
  void TearDown() override { running_game_pid() = 0; }

  void plant(const std::string& client_jar) {
    testing::GameVersion version;
    version.build(server.url(), client_jar);
    version.plant(game);
  }
  // The commands' launch services, with no other game on a fixture process list.
  LaunchServices services() {
    LaunchServices s = commands::launch_services_of(env);
    s.processes = {[] { return std::vector<ProcessEntry>{}; }};
    s.log = [this](const std::string& line) { log.push_back(line); };
    return s;
  }
  fsys::path agent_jar() const { return ely::authlib_injector_jar(*settings::launcher_data_dir(env.folders)); }
  std::string record_note() const {
    auto text = testing::read_file(game / "mctarn-last-launch-args.txt");
    if (!text) return "<no record>";
    const auto at = text->find("note=");
    return at == std::string::npos ? "<no note>" : text->substr(at + 5, text->find('\n', at) - at - 5);
  }
};

TEST_F(ElyLaunch, RenewsTheRefusedTokenFetchesTheAgentAndStartsWithBoth) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  auto agent = testing::build_agent_jar(*jdk, root / "agent");
  ASSERT_TRUE(client_jar && agent) << "javac or jar failed";
  plant(*client_jar);
  testing::plant_runtime(env.folders, jdk->java);
  testing::write_file(game / "mode.txt", "now 0");

  server.route("/ely/auth/validate", {.status = 401, .body = R"({"error":"ForbiddenOperationException"})"});
  server.route("/platform/integrations/ely/oauth/token",
               {.body = R"({"access_token":"fresh-access","token_type":"Bearer","expires_in":3600,"refresh_token":"fresh-refresh"})"});
  server.route("/meta/artifact/latest.json", {.body = nlohmann::json{{"download_url", server.url("/files/agent.jar")}}.dump()});
  server.route("/files/agent.jar", {.body = *agent});

  auto launched = launch_game(env.folders, services(), {"1.20.1", {}, {}});
  ASSERT_TRUE(launched) << launched.error();
  ASSERT_TRUE(events.wait_count("game-process-exited", 1));
  EXPECT_EQ(events.payloads("game-process-exited").front(), (nlohmann::json{{"exit_code", 0}}));

  // The refused token was renewed with the stored refresh token, and the new pair is stored.
  const auto token_calls = server.requests();
  const auto exchange = std::find_if(token_calls.begin(), token_calls.end(),
                                     [](const auto& r) { return r.path == "/platform/integrations/ely/oauth/token"; });
  ASSERT_NE(exchange, token_calls.end());
  const auto sent = nlohmann::json::parse(exchange->body);
  EXPECT_EQ(sent.at("grant_type"), "refresh_token");
  EXPECT_EQ(sent.at("refresh_token"), "old-refresh");
  const auto stored = accounts::load_active_profile(env.folders);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ely_access_token, "fresh-access");
  EXPECT_EQ(stored->ely_refresh_token, "fresh-refresh");
  EXPECT_EQ(server.count("/feed/repos/yushijinhun/authlib-injector/releases/latest"), 0u);

  // The JVM ran the agent first, with the Ely.by domain after "="; the game got the new session.
  const auto received = testing::Received::read(game / "received.txt");
  const auto jvm = received.values("jvm");
  ASSERT_FALSE(jvm.empty());
  EXPECT_EQ(jvm.front(), "-javaagent:" + agent_jar().string() + "=ely.by");
  EXPECT_EQ(testing::read_file(game / "agent.txt"), "ely.by");
  EXPECT_EQ(received.arg_after("--username"), "ElyName");
  EXPECT_EQ(received.arg_after("--uuid"), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(received.arg_after("--accessToken"), "fresh-access");
  EXPECT_EQ(received.arg_after("--userType"), "mojang");

  // Neither token reaches the launch record or the launcher's log.
  const auto record = testing::read_file(game / "mctarn-last-launch-args.txt");
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("auth_mode=ely\n"), std::string::npos) << *record;
  EXPECT_NE(record->find("authlib_injector=true\n"), std::string::npos) << *record;
  for (const std::string token : {"fresh-access", "old-access", "fresh-refresh", "old-refresh"}) {
    EXPECT_EQ(record->find(token), std::string::npos) << token;
    for (const auto& line : log) EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
}

// Every source of the agent fails: the launch is refused with the reason inside the blocked text,
// and the record names the block of a plain start or of a join.
TEST_F(ElyLaunch, NoAgentAnywhereRefusesTheLaunch) {
  plant(testing::small_jar("Main.class", "not run here"));
  server.route("/ely/auth/validate", {.status = 204});
  struct Case {
    std::optional<std::string> server_address;
    std::string note;
  };
  for (const Case& c : {Case{std::nullopt, "blocked_ely_authlib_missing"},
                        Case{std::string("mc.example:25570"), "blocked_friend_world_authlib_missing"}}) {
    SCOPED_TRACE(c.note);
    auto refused = launch_game(env.folders, services(), {"1.20.1", {}, c.server_address});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Для аккаунта Ely.by нужен authlib-injector: Не удалось скачать authlib-injector (зеркала: authlib-injector "
              "latest meta: 404 Not Found \u2014 no route; GitHub: GitHub API latest release: 404 Not Found \u2014 no route)");
    EXPECT_EQ(record_note(), c.note);
    EXPECT_FALSE(fsys::exists(agent_jar()));
  }
  EXPECT_TRUE(events.payloads("last-played-updated").empty());
}

}  // namespace
}  // namespace tarnwick::game
