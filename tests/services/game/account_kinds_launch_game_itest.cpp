// Every kind of account through the `launch_game` row on the launcher's own wiring: the version is
// installed from a loopback content service that is then stopped (the launch falls back to the
// installed description at once), the sign-in services are one loopback stand-in answering with
// the real services' recorded bodies, and the stand-in game writes down what it was started with.
// Also the game's logging configuration, by the log4j release the description ships.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/process.hpp"
#include "fakes/fake_server.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/authlib_injector.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "services/game/account_session.hpp"
#include "services/game/builtin_commands.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/session_state.hpp"
#include "services/launch/jvm_args.hpp"
#include "services/settings/folders.hpp"
#include "support/corpora.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

std::string corpus(const std::string& file) {
  const auto dir = testing::corpora_dir();
  EXPECT_TRUE(dir) << "shared/corpora not found";
  auto text = dir ? testing::read_file(*dir / file) : std::nullopt;
  EXPECT_TRUE(text) << file;
  return text.value_or("");
}

unsigned mode_of(const fsys::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The Microsoft token endpoint, Xbox Live, XSTS, the game services and the Ely.by auth server on one
// loopback stand-in. Xbox Live takes only the Microsoft tokens it knows; XSTS refuses while
// `xsts_refuses` is set, with the refusal the service documents.
struct SignInServices {
  fakes::FakeServer server;
  std::vector<std::string> xbox_knows;
  bool xsts_refuses = false;

  SignInServices() {
    server.route("/oauth20_token.srf", {.body = corpus("api-real/microsoft/oauth20-token.json")});
    server.route("/user/authenticate", [this](const fakes::FakeRequest& r) {
      const std::string ticket = nlohmann::json::parse(r.body).at("Properties").at("RpsTicket");
      if (std::find(xbox_knows.begin(), xbox_knows.end(), ticket) == xbox_knows.end())
        return fakes::FakeResponse{.status = 401, .body = ""};
      return fakes::FakeResponse{.body = corpus("api-real/microsoft/xbl-user-authenticate.json")};
    });
    server.route("/xsts/authorize", [this](const fakes::FakeRequest&) {
      if (xsts_refuses) return fakes::FakeResponse{.status = 401, .body = corpus("api-real/microsoft/xsts-refused-2148916238.json")};
      return fakes::FakeResponse{.body = corpus("api-real/microsoft/xsts-authorize.json")};
    });
    server.route("/authentication/login_with_xbox", {.body = corpus("api-real/microsoft/login-with-xbox.json")});
    server.route("/minecraft/profile", {.body = corpus("api-real/microsoft/minecraft-profile.json")});
    server.route("/ely/auth/validate", {.status = 200, .body = ""});
  }
};

struct AccountKinds : ::testing::Test {
  testing::TempDir root{"account-kinds"};
  std::optional<testing::MachineJdk> jdk = testing::machine_jdk();
  std::optional<fakes::FakeServer> content{std::in_place};
  SignInServices sign_in;
  testing::EnvGuard env_vars;
  testing::GameEvents events;
  commands::Env env;
  fsys::path game = root / "home" / "data" / "Tarnwick" / "game";
  std::string version_url;
  std::mutex served_mu;
  std::map<std::string, std::string> served;  // by path on the content service

  void SetUp() override {
    if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
    content->route_prefix("/", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(served_mu);
      auto it = served.find(r.path);
      if (it == served.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
      return fakes::FakeResponse{.body = it->second};
    });
    env_vars.set("TARNWICK_GAME_META_URL", content->url());
    env_vars.set("TARNWICK_GAME_ASSETS_URL", content->url("/assets"));
    for (const char* name : {"TARNWICK_MS_LOGIN_URL", "TARNWICK_XBOX_AUTH_URL", "TARNWICK_XSTS_URL", "TARNWICK_GAME_SERVICES_URL"})
      env_vars.set(name, sign_in.server.url());
    env_vars.set("TARNWICK_ELY_AUTH_URL", sign_in.server.url("/ely"));
    env.folders = testing::folders_under(root / "home");
    env.send_event = events.sink();
    testing::plant_runtime(env.folders, jdk->java);
  }
  void TearDown() override { running_game_pid() = 0; }

  testing::CommandAnswer run(const std::string& cmd, nlohmann::json args) {
    return testing::run_builtin(env, cmd, std::move(args));
  }

  // Installs `version` through the row from the content service, logging as the corpus description
  // of `logging_from` has it.
  void install(testing::GameVersion& version, const std::string& logging_from) {
    auto client_jar = testing::build_game_jar(*jdk, root / ("build-" + version.id));
    ASSERT_TRUE(client_jar) << "javac or jar failed";
    version.build(content->url(), *client_jar);
    const auto official = nlohmann::json::parse(corpus("versions/" + logging_from + ".json"));
    std::string log4j;
    for (const auto& lib : official.at("libraries")) {
      const std::string name = lib.at("name");
      if (name.starts_with("org.apache.logging.log4j:log4j-core:")) log4j = name.substr(name.rfind(':') + 1);
    }
    nlohmann::json logging = official.at("logging");
    logging["client"]["file"]["url"] = content->url("/v/" + logging["client"]["file"]["id"].get<std::string>());
    version.add_logging(content->url(), log4j, logging);
    {
      std::lock_guard lock(served_mu);
      for (const auto& [path, body] : version.files) served[path] = body;
    }
    version_url = content->url("/v/" + version.id + ".json");
    auto installed = run("install_version", {{"versionId", version.id}, {"versionUrl", version_url}});
    ASSERT_TRUE(installed.ok) << installed.text;
  }

  // Launches as the Play tab does (with the version's address) and waits for the game's end.
  testing::CommandAnswer play(const std::string& version_id) {
    fsys::remove(game / "received.txt");
    testing::write_file(game / "mode.txt", "now 0");
    const std::size_t ended = events.payloads("game-process-exited").size();
    auto answer = run("launch_game", {{"versionId", version_id}, {"versionUrl", version_url}});
    if (answer.ok) {
      EXPECT_TRUE(events.wait_count("game-process-exited", ended + 1));
    }
    return answer;
  }
};

TEST_F(AccountKinds, EachAccountKindStartsTheGameWithItsSession) {
  testing::GameVersion version;
  ASSERT_NO_FATAL_FAILURE(install(version, "1.20.1"));
  content.reset();  // no content service from here on: the installed description stands in
  auto agent = testing::build_agent_jar(*jdk, root / "agent");
  ASSERT_TRUE(agent) << "javac or jar failed";
  testing::write_file(ely::authlib_injector_jar(*settings::launcher_data_dir(env.folders)), *agent);

  const auto official_profile = nlohmann::json::parse(corpus("api-real/microsoft/minecraft-profile.json"));
  const std::string ms_name = official_profile.at("name");
  const std::string ms_uuid = dashed_uuid(official_profile.at("id").get<std::string>());
  const std::string ms_game_token = nlohmann::json::parse(corpus("api-real/microsoft/login-with-xbox.json")).at("access_token");
  const auto ms_tokens = nlohmann::json::parse(corpus("api-real/microsoft/oauth20-token.json"));
  const std::string refreshed = ms_tokens.at("access_token");
  sign_in.xbox_knows = {"d=ms-valid-access", "d=" + refreshed};

  struct Row {
    std::string kind;
    accounts::Profile account;
    bool xsts_refuses = false;
    // The started game's session, or the refusal's text.
    std::string name, uuid, token, user_type;
    bool agent = false;
    std::string client_id;
    std::optional<std::string> refused;
  };
  auto profile = [](auto fill) {
    accounts::Profile p;
    fill(p);
    return p;
  };
  const std::string ms_id(accounts::ms_oauth_client_id());
  const std::string ely_id = ely::ely_oauth_client_id();
  const std::string xsts_refusal = corpus("api-real/microsoft/xsts-refused-2148916238.json");
  const std::vector<Row> rows{
      {.kind = "offline",
       .account = profile([](auto& p) { p.nickname = "Steve"; }),
       .name = "Steve", .uuid = offline_player_uuid("Steve"), .token = "offline", .user_type = "legacy",
       .client_id = ely_id},
      {.kind = "ely",
       .account = profile([](auto& p) {
         p.nickname = "n";
         p.ely_username = "ElyName";
         p.ely_uuid = "0123456789abcdef0123456789abcdef";
         p.ely_access_token = "ely-stored-access";
       }),
       .name = "ElyName", .uuid = "01234567-89ab-cdef-0123-456789abcdef", .token = "ely-stored-access",
       .user_type = "mojang", .agent = true, .client_id = ely_id},
      {.kind = "microsoft, valid stored token",
       .account = profile([](auto& p) {
         p.nickname = "n";
         p.ms_access_token = "ms-valid-access";
       }),
       .name = ms_name, .uuid = ms_uuid, .token = ms_game_token, .user_type = "msa", .client_id = ms_id},
      {.kind = "microsoft, expired token renewed",
       .account = profile([](auto& p) {
         p.nickname = "n";
         p.ms_access_token = "ms-expired-access";
         p.ms_refresh_token = "ms-old-refresh";
         p.mc_username = "Old";
         p.mc_uuid = "00000000000000000000000000000001";
         p.mc_access_token = "mc-stale-token";
       }),
       .name = ms_name, .uuid = ms_uuid, .token = ms_game_token, .user_type = "msa", .client_id = ms_id},
      {.kind = "microsoft, renewal refused",
       .account = profile([](auto& p) {
         p.nickname = "n";
         p.ms_refresh_token = "ms-revoked-refresh";
       }),
       .xsts_refuses = true,
       .refused = "Не удалось обновить сессию Microsoft (XSTS authorize вернул ошибку 401 Unauthorized: " + xsts_refusal +
                  "). Войдите снова через Microsoft на вкладке Аккаунты."},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    ASSERT_TRUE(accounts::save_active_profile(env.folders, row.account));
    sign_in.xsts_refuses = row.xsts_refuses;
    sign_in.server.clear_log();
    const std::size_t console_before = events.payloads("game-console-line").size();
    const auto answer = play("1.20.1");
    const auto record = testing::read_file(game / "mctarn-last-launch-args.txt").value_or("<no record>");

    if (row.refused) {
      ASSERT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, *row.refused);
      EXPECT_FALSE(fsys::exists(game / "received.txt"));
      EXPECT_NE(record.find("note=blocked_ms_session_unavailable\n"), std::string::npos) << record;
    } else {
      ASSERT_TRUE(answer.ok) << answer.text;
      const auto received = testing::Received::read(game / "received.txt");
      EXPECT_EQ(received.arg_after("--username"), row.name);
      EXPECT_EQ(received.arg_after("--uuid"), row.uuid);
      EXPECT_EQ(received.arg_after("--accessToken"), row.token);
      EXPECT_EQ(received.arg_after("--userType"), row.user_type);
      EXPECT_FALSE(row.client_id.empty());
      EXPECT_EQ(received.arg_after("--clientId"), row.client_id);
      const auto jvm = received.values("jvm");
      ASSERT_FALSE(jvm.empty());
      if (row.agent) {
        EXPECT_EQ(jvm.front(), "-javaagent:" +
                                   ely::authlib_injector_jar(*settings::launcher_data_dir(env.folders)).string() + "=ely.by");
        EXPECT_EQ(testing::read_file(game / "agent.txt"), "ely.by");
      } else {
        for (const auto& a : jvm) EXPECT_FALSE(a.starts_with("-javaagent:")) << a;
      }
    }

    // The launch said once that it used the installed description.
    int fallback_lines = 0;
    const auto console = events.payloads("game-console-line");
    for (std::size_t i = console_before; i < console.size(); ++i)
      if (console[i].at("line").get<std::string>().starts_with("[Launch] Описание версии 1.20.1 не загрузилось (Ошибка "
                                                               "запроса " + version_url + ": "))
        ++fallback_lines;
    EXPECT_EQ(fallback_lines, 1);

    // No token of the account, stored or fresh, reaches the launch record or the refusal.
    for (const std::string& secret : std::vector<std::string>{
             "ely-stored-access", "ms-valid-access", "ms-expired-access", "ms-old-refresh", "ms-revoked-refresh",
             refreshed, ms_tokens.at("refresh_token").get<std::string>(), ms_game_token, "mc-stale-token"}) {
      EXPECT_EQ(record.find(secret), std::string::npos) << secret;
      EXPECT_EQ(answer.text.find(secret), std::string::npos) << secret;
    }

    if (row.kind == "microsoft, valid stored token") {
      EXPECT_EQ(sign_in.server.count("/oauth20_token.srf"), 0u);
    }
    if (row.kind == "microsoft, expired token renewed") {
      // Renewed with the stored refresh token; the new tokens are in the accounts files, readable by
      // the player alone.
      const auto refreshes = sign_in.server.requests();
      const auto sent = std::find_if(refreshes.begin(), refreshes.end(),
                                     [](const auto& r) { return r.path == "/oauth20_token.srf"; });
      ASSERT_NE(sent, refreshes.end());
      EXPECT_NE(sent->body.find("refresh_token=ms-old-refresh"), std::string::npos);
      const auto stored = accounts::load_active_profile(env.folders);
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->ms_access_token, refreshed);
      EXPECT_EQ(stored->ms_refresh_token, ms_tokens.at("refresh_token").get<std::string>());
      EXPECT_EQ(stored->mc_access_token, ms_game_token);
      EXPECT_EQ(stored->mc_username, ms_name);
      const fsys::path data = *settings::launcher_data_dir(env.folders);
      for (const auto& file : {accounts::profile_file_name, accounts::accounts_file_name}) {
        const fsys::path path = data / std::string(file);
        EXPECT_EQ(mode_of(path), 0600u) << path;
        EXPECT_NE(testing::read_file(path).value_or("").find(ms_game_token), std::string::npos) << path;
      }
    }
  }
}

// The game logs through the machine's log4j 2 with the configuration its launch names, in the
// folder it is started in: each line reaches the console and logs/latest.log as plain text, the next
// launch rolls the last latest.log into logs/<date>-<n>.log.gz, and a chat line's "${" is looked up
// by neither. The file is the one its log4j release honours: for 2.0-beta9 the filter that refuses
// such a line whole, for 2.19 the line written as it is.
TEST_F(AccountKinds, TheGameLogsToItsOwnFileAndTheConsoleWithoutLookups) {
  ASSERT_TRUE(accounts::save_active_profile(env.folders, [] {
    accounts::Profile p;
    p.nickname = "Steve";
    return p;
  }()));
  fakes::FakeServer ldap;  // a lookup of the JNDI name would connect here
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && std::string_view(home).size() > 1);
  const std::string chat = "${jndi:ldap://127.0.0.1:" + std::to_string(ldap.port()) + "/x} ${env:HOME}";
  testing::write_file(game / "chat.txt", chat);
  const auto gunzip = [](const fsys::path& file) {
    auto run = process::run_captured({.program = "gzip", .args = {"-dc", file.string()}});
    EXPECT_TRUE(run && run->exited && run->code == 0) << file;
    return run ? run->out : std::string();
  };
  struct Case {
    std::string id;
    launch::Log4jConfig want;
    bool chat_written;
  };
  for (const Case& c : {Case{"1.7.10", launch::Log4jConfig::refuse_lookups, false},
                        Case{"1.20.1", launch::Log4jConfig::plain, true}}) {
    SCOPED_TRACE(c.id);
    fsys::remove_all(game / "logs");
    testing::GameVersion version;
    version.id = c.id;
    ASSERT_NO_FATAL_FAILURE(install(version, c.id));
    const std::size_t lines_before = events.names().size();
    const auto answer = play(c.id);
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto received = testing::Received::read(game / "received.txt");
    const auto jvm = received.values("jvm");
    EXPECT_NE(std::find(jvm.begin(), jvm.end(), std::string(launch::kNoLookupsFlag)), jvm.end());
    const std::string prefix = "-Dlog4j.configurationFile=";
    const auto named = std::find_if(jvm.begin(), jvm.end(), [&](const std::string& a) { return a.starts_with(prefix); });
    ASSERT_NE(named, jvm.end());
    EXPECT_EQ(fsys::path(named->substr(prefix.size())).filename().string(), std::string(launch::log4j_config_file_name(c.want)));

    const std::string first = testing::read_file(game / "logs" / "latest.log").value_or("<no latest.log>");
    EXPECT_NE(first.find("[main/INFO]: game log line\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("[main/INFO]: [CHAT] " + chat + "\n") != std::string::npos, c.chat_written) << first;
    EXPECT_EQ(first.find(std::string("]: [CHAT] ") + home), std::string::npos) << first;
    EXPECT_NE(first.find("[main/WARN]: game warning line\n"), std::string::npos) << first;
    // The console keeps the warning (the game's INFO lines are the console's to drop), as text.
    EXPECT_TRUE(events.wait([&](const auto& all) {
      for (std::size_t k = lines_before; k < all.size(); ++k)
        if (all[k].first == "game-console-line" &&
            all[k].second.at("line").template get<std::string>().ends_with("] [main/WARN]: game warning line"))
          return true;
      return false;
    }));
    for (const auto& p : events.payloads("game-console-line")) {
      const std::string l = p.at("line");
      EXPECT_FALSE(l.find("[CHAT]") != std::string::npos && l.find(home) != std::string::npos) << l;
    }

    // The next launch starts a new latest.log and keeps the last one, compressed.
    const auto second = play(c.id);
    ASSERT_TRUE(second.ok) << second.text;
    std::vector<fsys::path> rolled;
    for (const auto& e : fsys::directory_iterator(game / "logs"))
      if (e.path().filename().string().ends_with(".log.gz")) rolled.push_back(e.path());
    ASSERT_EQ(rolled.size(), 1u);
    EXPECT_TRUE(rolled[0].filename().string().ends_with("-1.log.gz")) << rolled[0];
    EXPECT_EQ(gunzip(rolled[0]), first);
    const std::string now = testing::read_file(game / "logs" / "latest.log").value_or("");
    const auto at = now.find("[main/INFO]: game log line\n");
    EXPECT_NE(at, std::string::npos) << now;
    EXPECT_EQ(now.find("[main/INFO]: game log line\n", at + 1), std::string::npos) << now;
  }
  EXPECT_EQ(ldap.connections(), 0u);
}

}  // namespace
}  // namespace tarnwick::game
