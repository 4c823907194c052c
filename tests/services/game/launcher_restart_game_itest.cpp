// The game outlives the launcher: the real headless launcher starts the stand-in game, is ended with
// SIGTERM and started again with the same folders. The new launcher takes its game back (running,
// refused a second launch as its own game, play time counted to the profile, ended by Stop); a
// record whose game ended meanwhile is dropped, and Play works.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/ws_client.hpp"
#include "fakes/fake_server.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/running_record.hpp"
#include "support/env_guard.hpp"
#include "support/launcher_process.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;
using testing::Launcher;
using testing::ws_client::CommandPage;

// The page of a running launcher: its command socket, opened once the launcher serves it.
bool open_page(CommandPage& page, const Launcher& l) {
  const std::string target = "/ipc?key=" + l.key();
  const std::string origin = "http://127.0.0.1:" + std::to_string(l.port());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    page.ws = testing::ws_client::connect_ws(page.ioc, l.port(), target, std::nullopt, origin, std::chrono::seconds(5));
    if (page.ws) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

nlohmann::json call(CommandPage& page, const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
  return page.answer(page.send(cmd, std::move(args)));
}

bool saw_event(CommandPage& page, const std::string& name, const std::function<bool(const nlohmann::json&)>& match,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
  return page.until(
      [&] {
        for (const auto& e : page.events)
          if (e["event"] == name && match(e["payload"])) return true;
        return false;
      },
      limit);
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(LauncherRestart, TheGameOutlivesTheLauncherAndIsTakenBack) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  // The game, left by the launcher's end, becomes this test's child, so that its end is reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unreap {
    ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unreap;
  testing::TempDir root("launcher-restart");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";
  fakes::FakeServer server;
  testing::GameVersion version;
  version.build(server.url(), *client_jar);
  const std::map<std::string, std::string> files = version.files;
  testing::serve_files(server, files);
  testing::EnvGuard env_vars;
  env_vars.set("TARNWICK_GAME_META_URL", server.url());
  env_vars.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
  // The launcher's folders: XDG_DATA_HOME is <root>/data.
  const Folders folders = testing::folders_under(root.path());
  testing::plant_runtime(folders, jdk->java);
  const fsys::path record_file = folders.data / std::string(kRunningGameFileName);

  // The first launcher starts the game, which waits.
  std::string profile_id;
  fsys::path profile_dir;
  pid_t game = -1;
  std::chrono::steady_clock::time_point playing_since;
  {
    Launcher first(root.path());
    ASSERT_TRUE(first.error().empty()) << first.error();
    CommandPage page;
    ASSERT_TRUE(open_page(page, first));
    ASSERT_TRUE(call(page, "add_launcher_account", {{"nickname", "Steve"}}).contains("ok"));
    const auto created = call(page, "create_profile", {{"name", "Play"}, {"gameVersion", "1.20.1"}, {"loader", "vanilla"}});
    ASSERT_TRUE(created.contains("ok")) << created.dump();
    profile_id = created["ok"]["id"];
    profile_dir = created["ok"]["directory"].get<std::string>();
    ASSERT_TRUE(call(page, "set_selected_profile", {{"id", profile_id}}).contains("ok"));
    const auto installed =
        call(page, "install_version", {{"versionId", "1.20.1"}, {"versionUrl", server.url("/v/1.20.1.json")}});
    ASSERT_TRUE(installed.contains("ok")) << installed.dump();
    testing::write_file(profile_dir / "mode.txt", "wait");
    const auto launched = call(page, "launch_game", {{"versionId", "1.20.1"}});
    ASSERT_TRUE(launched.contains("ok")) << launched.dump() << first.log();
    ASSERT_TRUE(saw_event(page, "game-console-line", [](const auto& p) { return p["line"] == "waiting"; }));
    playing_since = std::chrono::steady_clock::now();
    const auto record = nlohmann::json::parse(testing::read_file(record_file).value_or("{}"));
    ASSERT_TRUE(record.contains("pid")) << record.dump();
    game = static_cast<pid_t>(record["pid"].get<std::uint64_t>());
    EXPECT_EQ(record["profile_id"], profile_id);
    ASSERT_TRUE(first.end());
  }
  ASSERT_TRUE(alive(game)) << "the game ended with the launcher";
  // A while with no launcher at all: the game plays on, and that time is play time too. What its
  // log held by then went to the earlier launcher's console.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  testing::write_file(profile_dir / "logs" / "latest.log", "[12:00:00] [Render thread/INFO]: before the take-back\n");

  // The second launcher takes it back.
  {
    Launcher second(root.path());
    ASSERT_TRUE(second.error().empty()) << second.error();
    CommandPage page;
    ASSERT_TRUE(open_page(page, second));
    EXPECT_EQ(call(page, "is_game_running_now")["ok"], true) << second.log();
    const auto again = call(page, "launch_game", {{"versionId", "1.20.1"}});
    EXPECT_EQ(again["err"], "Игра уже запущена из этого лаунчера. Сначала остановите её.") << again.dump();
    // The game's own log is what its console can show now: what it writes from here on arrives.
    {
      std::ofstream log(profile_dir / "logs" / "latest.log", std::ios::app);
      log << "[12:00:05] [Render thread/WARN]: written after the take-back\n" << std::flush;
    }
    EXPECT_TRUE(saw_event(page, "game-console-line", [](const auto& p) {
      return p["line"] == "[12:00:05] [Render thread/WARN]: written after the take-back" && p["source"] == "stdout";
    }));
    for (const auto& e : page.events)
      EXPECT_FALSE(e["event"] == "game-console-line" && e["payload"]["line"].template get<std::string>().find("before the take-back") != std::string::npos)
          << "a line the earlier launcher had was sent again";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a second of play to count
    const auto played_for = std::chrono::steady_clock::now() - playing_since;
    EXPECT_TRUE(call(page, "stop_game").contains("ok"));
    EXPECT_TRUE(saw_event(page, "game-process-exited", [](const auto&) { return true; }));
    EXPECT_TRUE(saw_event(page, "playtime-updated", [&](const auto& p) {
      return p["profile_id"] == profile_id && p["delta_seconds"].template get<std::uint64_t>() >= 1;
    }));
    int status = 0;
    EXPECT_EQ(::waitpid(game, &status, 0), game);
    EXPECT_FALSE(fsys::exists(record_file));
    EXPECT_EQ(call(page, "is_game_running_now")["ok"], false);
    // Counted whole, from the first launch: also the seconds no launcher ran.
    const auto config = nlohmann::json::parse(testing::read_file(profile_dir / "config.json").value_or("{}"));
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(played_for).count();
    EXPECT_GE(config.value("play_time_seconds", std::uint64_t{0}), static_cast<std::uint64_t>(whole - 1));

    // A game that ends while no launcher runs.
    testing::write_file(profile_dir / "mode.txt", "wait");
    page.events.clear();
    ASSERT_TRUE(call(page, "launch_game", {{"versionId", "1.20.1"}}).contains("ok"));
    ASSERT_TRUE(saw_event(page, "game-console-line", [](const auto& p) { return p["line"] == "waiting"; }));
    const auto record = nlohmann::json::parse(testing::read_file(record_file).value_or("{}"));
    ASSERT_TRUE(record.contains("pid")) << record.dump();
    game = static_cast<pid_t>(record["pid"].get<std::uint64_t>());
    ASSERT_TRUE(second.end());
  }
  ASSERT_TRUE(alive(game));
  ::kill(-game, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(game, &status, 0), game);
  ASSERT_TRUE(fsys::exists(record_file));

  // The third launcher drops the record, and Play works.
  Launcher third(root.path());
  ASSERT_TRUE(third.error().empty()) << third.error();
  CommandPage page;
  ASSERT_TRUE(open_page(page, third));
  EXPECT_FALSE(fsys::exists(record_file));
  EXPECT_EQ(call(page, "is_game_running_now")["ok"], false);
  testing::write_file(profile_dir / "mode.txt", "now 0");
  const auto played = call(page, "launch_game", {{"versionId", "1.20.1"}});
  EXPECT_TRUE(played.contains("ok")) << played.dump();
  EXPECT_TRUE(saw_event(page, "game-process-exited", [](const auto&) { return true; }));
}

}  // namespace
}  // namespace tarnwick::game
