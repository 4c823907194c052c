// "Detect Java" then Play through the command rows: the Java detection finds on PATH is stored as
// the path the launch starts, and a custom Java the launch cannot use is said in the game console.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "services/game/builtin_commands.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

std::vector<std::string> console_lines(const testing::GameEvents& events) {
  std::vector<std::string> out;
  for (const auto& p : events.payloads("game-console-line")) out.push_back(p.at("line"));
  return out;
}

TEST(DetectedJava, DetectThenPlayStartsTheDetectedJavaByItsPath) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  testing::TempDir root("detected-java");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";

  // The Java on the player's PATH notes by which path it was started, then runs the machine's.
  const fsys::path on_path = root / "sys-bin";
  const fsys::path started = root / "started.txt";
  testing::write_file(on_path / "java", "#!/bin/sh\necho \"$0 $*\" >> '" + started.string() + "'\nexec '" +
                                            jdk->java.string() + "' \"$@\"\n");
  ::chmod((on_path / "java").c_str(), 0755);
  testing::EnvGuard env_vars;
  env_vars.set("PATH", on_path.string() + ":/usr/bin:/bin");
  env_vars.unset("JAVA_HOME");

  testing::GameEvents events;
  commands::Env env;
  env.folders = testing::folders_under(root / "home");
  env.send_event = events.sink();
  testing::GameVersion version;
  version.build("http://127.0.0.1:9", *client_jar);
  version.plant(root / "home" / "data" / "Tarnwick" / "game");
  testing::plant_runtime(env.folders, jdk->java);

  auto created = testing::run_builtin(env, "create_profile", {{"name", "Detected"}, {"gameVersion", "1.20.1"}, {"loader", "vanilla"}});
  ASSERT_TRUE(created.ok) << created.text;
  const auto summary = nlohmann::json::parse(created.text);
  const fsys::path profile_dir = summary.at("directory").get<std::string>();
  ASSERT_TRUE(testing::run_builtin(env, "set_selected_profile", {{"id", summary.at("id")}}).ok);
  ASSERT_TRUE(testing::run_builtin(env, "add_launcher_account", {{"nickname", "Steve"}}).ok);
  testing::write_file(profile_dir / "mode.txt", "now 0");

  // What the Java page does: detect, store the first one found.
  auto detected = testing::run_builtin(env, "detect_java_runtimes");
  ASSERT_TRUE(detected.ok) << detected.text;
  const auto found = nlohmann::json::parse(detected.text);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].at("path"), (on_path / "java").string());
  EXPECT_EQ(found[0].at("source"), "PATH");
  for (const auto& f : found) EXPECT_TRUE(fsys::path(f.at("path").get<std::string>()).is_absolute()) << f.dump();
  auto java_settings = nlohmann::json::parse(testing::run_builtin(env, "get_java_settings").text);
  java_settings["java_path"] = found[0].at("path");
  ASSERT_TRUE(testing::run_builtin(env, "set_java_settings", {{"settings", java_settings}}).ok);

  auto launched = testing::run_builtin(env, "launch_game", {{"versionId", "1.20.1"}});
  ASSERT_TRUE(launched.ok) << launched.text;
  ASSERT_TRUE(events.wait_count("game-process-exited", 1));
  const std::string starts = testing::read_file(started).value_or("");
  EXPECT_NE(starts.find((on_path / "java").string() + " -Xms"), std::string::npos) << starts;
  const auto lines = console_lines(events);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Launch] Запуск 1.20.1 (" + (on_path / "java").string() + ")"), lines.end());

  // A bare name (what an older detection stored) cannot be started by path: the console says so,
  // and the launcher's own runtime plays.
  java_settings["java_path"] = "java";
  ASSERT_TRUE(testing::run_builtin(env, "set_java_settings", {{"settings", java_settings}}).ok);
  ASSERT_TRUE(testing::run_builtin(env, "launch_game", {{"versionId", "1.20.1"}}).ok);
  ASSERT_TRUE(events.wait_count("game-process-exited", 2));
  const auto again = console_lines(events);
  EXPECT_NE(std::find(again.begin(), again.end(), "[Launch] Кастомный Java путь недоступен (java), используем runtime лаунчера"),
            again.end());
}

}  // namespace
}  // namespace tarnwick::game
