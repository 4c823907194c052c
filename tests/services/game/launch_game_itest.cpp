// The real launch end to end through the command rows: a profile, an offline account, the version
// installed from a loopback stand-in with the runtime, then `launch_game` starts the tiny game with
// the machine's JDK. A first run ends by itself; a second one waits and is stopped.
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/game/account_session.hpp"
#include "services/game/builtin_commands.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/install.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

testing::CommandAnswer run(commands::Env& env, const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
  return testing::run_builtin(env, cmd, std::move(args));
}

// True once the process is gone or only a zombie is left of it.
bool process_ended(pid_t pid) {
  // A missing stat file makes getline fail, which counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return true;
  // The command name stands in parentheses and may hold spaces or a ')' itself, so the state
  // letter is sought after the last one. In "42 (sleep) Z 1" the ')' is at index 9 and the state
  // at 11.
  const auto close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

// The runtime catalogue of the metadata service as the launch reads it: the index naming one
// manifest for java-runtime-gamma, whose runtime's bin/java starts the machine's JDK.
void add_runtime_catalogue(std::map<std::string, std::string>& files, const fakes::FakeServer& server,
                           const testing::MachineJdk& jdk) {
  const std::string starter = testing::java_starter(jdk.java);
  const std::string modules(java::kMinModulesBytes, 'm');
  // Serves a body and describes it in one step, so the sha1 and size in the manifest always belong
  // to the bytes behind the URL.
  auto runtime_file = [&](const std::string& path, const std::string& body, bool exec) {
    files["/rt/" + path] = body;
    return nlohmann::json{{"type", "file"}, {"executable", exec},
                          {"downloads", {{"raw", {{"url", server.url("/rt/" + path)}, {"sha1", hashing::sha1_hex(body)}, {"size", body.size()}}}}}};
  };
  nlohmann::json manifest = {{"files",
                              {{"bin", {{"type", "directory"}}},
                               {"bin/java", runtime_file("bin/java", starter, true)},
                               {"lib/jvm.cfg", runtime_file("lib/jvm.cfg", "-server KNOWN\n", false)},
                               {"lib/modules", runtime_file("lib/modules", modules, false)}}}};
  files["/rt/manifest.json"] = manifest.dump();
  files[std::string(java::kRuntimeIndexPath)] =
      nlohmann::json{{"linux",
                      {{"java-runtime-gamma",
                        {{{"availability", {{"group", 1}}}, {"manifest", {{"url", server.url("/rt/manifest.json")}, {"sha1", "x"}}}}}}}}}
          .dump();
}

TEST(RealLaunch, StartsTheGameFollowsItAndStopsIt) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  testing::TempDir root("real-launch");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";

  fakes::FakeServer server;
  testing::GameVersion version;
  version.build(server.url(), *client_jar);
  // A copy, so the runtime's files can join the version's in one map. The server's handler refers
  // to this map instead of copying it, so it is filled before the first request.
  std::map<std::string, std::string> files = version.files;
  add_runtime_catalogue(files, server, *jdk);
  testing::serve_files(server, files);

  testing::EnvGuard env_vars;
  env_vars.set("TARNWICK_GAME_META_URL", server.url());
  env_vars.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
  // These two names are checked as a pair in received.txt: the first must be filtered out and the
  // second must get through, which tells filtering from an empty environment.
  env_vars.set("MS_CLIENT_SECRET", "launcher-secret");
  env_vars.set("TW_GAME_SEES_THIS", "1");

  testing::GameEvents events;
  testing::RecordingWindow window;
  commands::Env env;
  env.folders = testing::folders_under(root / "home");
  env.send_event = events.sink();
  env.window_of = [&window](std::string_view label) -> commands::WindowOps* { return label == "main" ? &window : nullptr; };

  auto created = run(env, "create_profile", {{"name", "Play"}, {"gameVersion", "1.20.1"}, {"loader", "vanilla"}});
  ASSERT_TRUE(created.ok) << created.text;
  const auto summary = nlohmann::json::parse(created.text);
  const std::string profile_id = summary.at("id");
  const fsys::path profile_dir = summary.at("directory").get<std::string>();
  ASSERT_TRUE(run(env, "set_selected_profile", {{"id", profile_id}}).ok);
  ASSERT_TRUE(run(env, "add_launcher_account", {{"nickname", "Steve"}}).ok);
  // The hide and show_and_focus calls expected of the window further down depend on this setting.
  ASSERT_TRUE(run(env, "update_profile_settings", {{"id", profile_id}, {"patch", {{"close_launcher_on_game_start", true}}}}).ok);
  auto installed = run(env, "install_version", {{"versionId", "1.20.1"}, {"versionUrl", server.url("/v/1.20.1.json")}});
  ASSERT_TRUE(installed.ok) << installed.text;

  // The first run plays 1.5 s and ends with code 7.
  testing::write_file(profile_dir / "mode.txt", "exit 7");
  auto launched = run(env, "launch_game", {{"versionId", "1.20.1"}});
  ASSERT_TRUE(launched.ok) << launched.text;
  EXPECT_EQ(launched.text, "null");
  // The launch command answers while the game is still running, so its results can be read only
  // after these waits.
  ASSERT_TRUE(events.wait_count("game-process-exited", 1));
  // Playtime is announced after the exit, so waiting for the exit alone would let the checks below
  // race with the playtime event and the saved total.
  ASSERT_TRUE(events.wait_count("playtime-updated", 1));

  const auto received = testing::Received::read(profile_dir / "received.txt");
  EXPECT_EQ(received.value("main"), "Main");
  const fsys::path game = root / "home" / "data" / "Tarnwick" / "game";
  const std::string cp = received.value("cp");
  // The natives jar is left out of the class path check; its place is covered by the natives
  // folder check below.
  for (const auto& lib : version.library_paths)
    if (lib.find("natives") == std::string::npos) {
      EXPECT_NE(cp.find(lib), std::string::npos) << lib << " in " << cp;
    }
  EXPECT_NE(cp.find("1.20.1.jar"), std::string::npos) << cp;
  EXPECT_EQ(received.value("natives"), (game / "versions" / "1.20.1" / "natives").string());
  EXPECT_EQ(received.arg_after("--username"), "Steve");
  // The expected value comes from the launcher's own function, so this checks that the game
  // receives it, not how it is computed.
  EXPECT_EQ(received.arg_after("--uuid"), offline_player_uuid("Steve"));
  EXPECT_EQ(received.arg_after("--accessToken"), "offline");
  EXPECT_EQ(received.arg_after("--userType"), "legacy");
  // The game runs in the profile's folder, while assets and natives stay in the shared game
  // folder.
  EXPECT_EQ(received.arg_after("--gameDir"), profile_dir.string());
  EXPECT_EQ(received.arg_after("--assetsDir"), (game / "assets").string());
  EXPECT_EQ(received.arg_after("--assetIndex"), "5");
  EXPECT_EQ(received.arg_after("--version"), "1.20.1");
  for (const auto& a : received.values("jvm")) EXPECT_FALSE(a.starts_with("-javaagent:")) << a;  // offline: no agent
  // The launcher's secrets stay with the launcher.
  std::set<std::string> env_names;
  for (const auto& n : received.values("env")) env_names.insert(n);
  EXPECT_TRUE(env_names.contains("TW_GAME_SEES_THIS"));
  EXPECT_FALSE(env_names.contains("MS_CLIENT_SECRET"));
  // The two TARNWICK_ variables set above give this loop something to catch if the filter stops
  // working.
  for (const auto& n : env_names) EXPECT_FALSE(n.starts_with("TARNWICK_")) << n;

  // Lines that begin with "[Vanilla]" are skipped, since rfind with position 0 matches only at the
  // start. What remains is the launcher's own first line followed by the game's output.
  std::vector<std::pair<std::string, std::string>> console;
  for (const auto& p : events.payloads("game-console-line"))
    if (p.at("line").get<std::string>().rfind("[Vanilla]", 0) != 0) console.emplace_back(p.at("line"), p.at("source"));
  ASSERT_FALSE(console.empty());
  EXPECT_TRUE(console.front().first.starts_with("[Launch] Запуск 1.20.1 (")) << console.front().first;
  // A set, because stdout and stderr are separate streams with no fixed order between their lines.
  // It also hides repeats, so this does not prove that a line came only once.
  const std::set<std::pair<std::string, std::string>> shown(console.begin() + 1, console.end());
  // The game writes the bytes C3 28. C3 opens a two-byte UTF-8 sequence but 28 is a plain "(", so
  // C3 alone becomes U+FFFD (EF BF BD) and the "(" survives. The "Loading Minecraft" and "SLF4J:
  // noise" lines are absent because the console drops them.
  EXPECT_EQ(shown, (std::set<std::pair<std::string, std::string>>{{"game started", "stdout"},
                                                                   {"bad \xEF\xBF\xBD( line", "stdout"},
                                                                   {"after the bad line", "stdout"},
                                                                   {"a line on stderr", "stderr"}}));

  EXPECT_EQ(events.payloads("game-process-exited").front(), (nlohmann::json{{"exit_code", 7}}));
  const auto last_played = events.payloads("last-played-updated");
  ASSERT_EQ(last_played.size(), 1u);
  EXPECT_EQ(last_played[0].at("profile_id"), profile_id);
  EXPECT_GT(last_played[0].at("last_played_at").get<std::uint64_t>(), 1700000000u);
  const auto playtime = events.payloads("playtime-updated");
  ASSERT_EQ(playtime.size(), 1u);
  EXPECT_EQ(playtime[0].at("profile_id"), profile_id);
  // The game sleeps 1.5 s before it exits, which leaves at least one whole second to count; mode
  // "now 7" could give 0.
  EXPECT_GE(playtime[0].at("delta_seconds").get<std::uint64_t>(), 1u);
  const auto config = nlohmann::json::parse(*testing::read_file(profile_dir / "config.json"));
  EXPECT_EQ(config.at("play_time_seconds"), playtime[0].at("total_seconds"));
  EXPECT_GE(config.at("play_time_seconds").get<std::uint64_t>(), 1u);
  const auto names = events.names();
  // Both names were awaited above, so neither search ends at names.end() and the comparison is a
  // real order check.
  EXPECT_LT(std::find(names.begin(), names.end(), "game-process-exited"),
            std::find(names.begin(), names.end(), "playtime-updated"));
  // The window may be shown again after the awaited events have arrived, so the second call needs
  // a wait of its own before the exact list is compared.
  EXPECT_TRUE(window.wait_calls(2));
  EXPECT_EQ(window.seen(), (std::vector<std::string>{"hide", "show_and_focus"}));
  EXPECT_TRUE(fsys::exists(profile_dir / "mctarn-last-launch-args.txt"));
  EXPECT_EQ(run(env, "is_game_running_now").text, "false");

  // The second run waits: a second launch is refused, and stop_game ends it with what it started.
  testing::write_file(profile_dir / "mode.txt", "wait");
  const auto second = run(env, "launch_game", {{"versionId", "1.20.1"}});
  ASSERT_TRUE(second.ok) << second.text;
  // The game prints "waiting" only after it has written child.pid, so this wait also guarantees
  // that the file can be read below.
  ASSERT_TRUE(events.wait_line("waiting"));
  EXPECT_EQ(run(env, "is_game_running_now").text, "true");
  EXPECT_EQ(run(env, "is_minecraft_client_running").text, "true");
  auto again = run(env, "launch_game", {{"versionId", "1.20.1"}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text, "Игра уже запущена из этого лаунчера. Сначала остановите её.");
  const pid_t child = std::stoi(*testing::read_file(profile_dir / "child.pid"));
  EXPECT_EQ(run(env, "stop_game").text, "null");
  ASSERT_TRUE(events.wait_count("game-process-exited", 2));
  // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137, so
  // the game was killed and did not exit by itself.
  EXPECT_EQ(events.payloads("game-process-exited").back(), (nlohmann::json{{"exit_code", 128 + SIGKILL}}));
  EXPECT_EQ(run(env, "is_game_running_now").text, "false");
  // Stopping with no game running is not an error and gives the same answer.
  EXPECT_EQ(run(env, "stop_game").text, "null");
  // The game's own child went with it: the whole process group was ended.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!process_ended(child) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(process_ended(child)) << "the game's child " << child << " still runs";
  // Keeps a failed run from leaving the 300 s sleep behind.
  if (!process_ended(child)) ::kill(child, SIGKILL);
}

// A pause of one install, or a cancel while it is paused, leaves the download-cancel flag set; a
// launch of another installed build obeys its own cancel alone: its description, the library it
// finds missing and the Java runtime it installs (the runtimes folder empty, from the loopback
// catalogue) are all fetched, and the paused install resumes afterwards.
TEST(RealLaunch, APausedOrCancelledInstallLeavesTheLaunchOfAnotherBuildAlone) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  testing::TempDir root("launch-after-pause");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";

  fakes::FakeServer server;
  testing::GameVersion version;  // B
  version.build(server.url(), *client_jar);
  std::map<std::string, std::string> files = version.files;
  add_runtime_catalogue(files, server, *jdk);
  // The builds paused: the same files as B under ids of their own.
  const std::vector<std::string> paused_ids{"1.19.4", "1.19.3"};
  for (const auto& id : paused_ids) {
    // Only the id differs, so these builds share B's client jar, libraries and assets, and the
    // resumed install can be compared with the same client_jar.
    auto a = version.description;
    a["id"] = id;
    files["/v/" + id + ".json"] = a.dump();
  }
  // The description of the build being installed is held until the pause has been asked for.
  std::mutex held_mu;
  std::condition_variable held_cv;
  // The request path to hold back; while it is empty, requests pass straight through. Guarded by
  // held_mu, as is arrived.
  std::string held;
  bool arrived = false;
  server.route_prefix("/", [&](const fakes::FakeRequest& r) {
    {
      std::unique_lock lock(held_mu);
      if (r.path == held) {
        arrived = true;
        held_cv.notify_all();
        // The wait releases held_mu, so the test can see arrived and later clear held while this
        // request stays unanswered.
        held_cv.wait(lock, [&] { return held.empty(); });
      }
    }
    // Read without the lock, which works because the map is complete before the route is set and
    // is not changed afterwards.
    auto it = files.find(r.path);
    if (it == files.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
    return fakes::FakeResponse{.body = it->second};
  });

  testing::EnvGuard env_vars;
  env_vars.set("TARNWICK_GAME_META_URL", server.url());
  env_vars.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
  testing::GameEvents events;
  commands::Env env;
  env.folders = testing::folders_under(root / "home");
  env.send_event = events.sink();
  const fsys::path game = root / "home" / "data" / "Tarnwick" / "game";
  ASSERT_TRUE(run(env, "add_launcher_account", {{"nickname", "Steve"}}).ok);
  const std::string b_url = server.url("/v/1.20.1.json");
  // B is installed before the first pause, so the launches below start from a finished install
  // with nothing left over from a cancel.
  ASSERT_TRUE(run(env, "install_version", {{"versionId", "1.20.1"}, {"versionUrl", b_url}}).ok);
  const std::string library = version.library_paths.front();
  const std::string library_body = files.at("/lib/" + library);

  struct Case {
    std::string name;
    bool cancel_while_paused;
  };
  for (std::size_t i = 0; const Case& c : {Case{"pause", false}, Case{"cancel while paused", true}}) {
    SCOPED_TRACE(c.name);
    // Each case takes its own id, because the first round ends with its build fully installed and
    // a repeat would not start from the same state.
    const std::string a_id = paused_ids[i++];
    const std::string a_url = server.url("/v/" + a_id + ".json");
    {
      // Set before the install thread starts, or the description could be served before it is
      // held. Without the reset of arrived, the second round's wait would return at once on the
      // first round's value.
      std::lock_guard lock(held_mu);
      held = "/v/" + a_id + ".json";
      arrived = false;
    }
    testing::CommandAnswer a_answer;
    // The thread writes a_answer, so it is read only after the join.
    std::thread install([&] { a_answer = run(env, "install_version", {{"versionId", a_id}, {"versionUrl", a_url}}); });
    {
      std::unique_lock lock(held_mu);
      // Once the request has arrived the install is surely under way, so the cancel below meets a
      // running download and not one that has yet to begin.
      ASSERT_TRUE(held_cv.wait_for(lock, std::chrono::seconds(60), [&] { return arrived; }));
    }
    EXPECT_TRUE(run(env, "cancel_download").ok);  // the Pause button
    {
      // Released only after the cancel has been answered; the other way round, the install could
      // run on to its end before the cancel came.
      std::lock_guard lock(held_mu);
      held.clear();
    }
    held_cv.notify_all();
    install.join();
    EXPECT_FALSE(a_answer.ok);
    EXPECT_EQ(a_answer.text, "Загрузка отменена пользователем");
    if (c.cancel_while_paused) {
      EXPECT_TRUE(run(env, "cancel_download").ok);
    }

    // B, one library gone and no runtime installed yet, launched with its address.
    fsys::remove_all(game / "runtimes");
    // remove returns false for a file that is not there, so in the second round this also confirms
    // that the earlier launch restored the library.
    ASSERT_TRUE(fsys::remove(game / "libraries" / library));
    testing::write_file(game / "mode.txt", "now 0");
    // Removed so that the check below cannot pass on what an earlier round's game wrote. No
    // profile was created in this test, so the game runs in the shared game folder.
    fsys::remove(game / "received.txt");
    // Events pile up over both rounds, so the counts so far are kept: the wait asks for one exit
    // more, and only console lines from this index on are checked.
    const std::size_t lines_before = events.payloads("game-console-line").size();
    const std::size_t ended = events.payloads("game-process-exited").size();
    const auto launched = run(env, "launch_game", {{"versionId", "1.20.1"}, {"versionUrl", b_url}});
    ASSERT_TRUE(launched.ok) << launched.text;
    ASSERT_TRUE(events.wait_count("game-process-exited", ended + 1));
    EXPECT_EQ(testing::Received::read(game / "received.txt").value("main"), "Main");
    EXPECT_EQ(testing::read_file(game / "libraries" / library), library_body);
    EXPECT_TRUE(fsys::exists(*java::java_runtime_dir(env.folders, "java-runtime-gamma", 17) / std::string(java::kInstallMarker)));
    const auto lines = events.payloads("game-console-line");
    for (std::size_t k = lines_before; k < lines.size(); ++k) {
      const std::string line = lines[k].at("line");
      // The first phrase means "cancelled" and the second "the installed copy". Neither may show
      // up, since the launch must not take the other install's cancel as its own or fall back to
      // what is on disk.
      EXPECT_EQ(line.find("отменена"), std::string::npos) << line;
      EXPECT_EQ(line.find("установленная копия"), std::string::npos) << line;
    }

    // Resume, as the page does it.
    EXPECT_TRUE(run(env, "reset_download_cancel").ok);
    // held has been empty since the pause, so this time the description is served at once and the
    // install can run to its end.
    const auto resumed = run(env, "install_version", {{"versionId", a_id}, {"versionUrl", a_url}});
    EXPECT_TRUE(resumed.ok) << resumed.text;
    EXPECT_EQ(testing::read_file(game / (a_id + ".jar")), *client_jar);
  }
}

}  // namespace
}  // namespace tarnwick::game
