// A 1.20.1 description without any LWJGL library starts with the LWJGL fallback: the launcher's own
// launch services with the mirror pointed at a loopback stand-in, which serves fallback jars of its
// own making. Those cannot have the published files' hashes, so the pin table alone is the
// stand-in's; the launcher's own table is held to the game's real descriptions in the class-path
// tests. One pin is left blank: that jar stays off the class path and the console says so.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/accounts/store.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/pipeline.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

TEST(LwjglFallbackLaunch, AVersionWithoutLwjglStartsWithTheFallbackOnItsClassPath) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  testing::TempDir root("lwjgl-fallback");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";
  const Folders folders = testing::folders_under(root / "home");
  const fsys::path game = root / "home" / "data" / "Tarnwick" / "game";

  fakes::FakeServer mirror;
  testing::GameVersion version;
  version.build(mirror.url(), *client_jar);
  auto& libs = version.description["libraries"];
  for (auto it = libs.begin(); it != libs.end();)
    it = it->at("name").get<std::string>().starts_with("org.lwjgl") ? libs.erase(it) : it + 1;
  std::erase_if(version.library_paths, [](const std::string& p) { return p.starts_with("org/lwjgl/"); });
  version.plant(game);
  testing::plant_runtime(folders, jdk->java);
  ASSERT_TRUE(accounts::add_launcher_account(folders, std::string_view("Steve")));
  testing::write_file(game / "mode.txt", "now 0");

  const std::string unpinned = "org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3.jar";
  std::map<std::string, std::string> served;
  std::vector<std::string> paths;
  for (std::string_view m : launch::kLwjglFallbackModules)
    for (const std::string suffix : {".jar", "-natives-linux.jar"}) {
      const std::string module(m);
      const std::string path = "org/lwjgl/" + module + "/3.3.3/" + module + "-3.3.3" + suffix;
      paths.push_back(path);
      served["/maven2/" + path] = testing::small_jar("org/lwjgl/" + module + suffix + ".txt", path);
    }
  std::vector<launch::PinnedFile> pins;
  std::vector<std::string> hashes;
  hashes.reserve(paths.size());
  for (const auto& p : paths) {
    hashes.push_back(p == unpinned ? std::string() : hashing::sha1_hex(served.at("/maven2/" + p)));
    pins.push_back({p, hashes.back()});
  }
  mirror.route_prefix("/", [&served](const fakes::FakeRequest& r) {
    auto it = served.find(r.path);
    if (it == served.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
    return fakes::FakeResponse{.body = it->second};
  });

  testing::EnvGuard env_vars;
  env_vars.set("TARNWICK_GAME_META_URL", mirror.url());
  env_vars.set("TARNWICK_LWJGL_MIRROR_URL", mirror.url("/maven2"));
  testing::GameEvents events;
  threads::Owner game_threads;
  LaunchServices services = default_launch_services(folders, events.sink(), {}, game_threads);
  services.lwjgl_pins = std::span<const launch::PinnedFile>(pins);
  auto launched = launch_game(folders, services, {"1.20.1", {}, {}});
  ASSERT_TRUE(launched) << launched.error();
  ASSERT_TRUE(events.wait_count("game-process-exited", 1));

  const std::string cp = testing::Received::read(game / "received.txt").value("cp");
  EXPECT_NE(cp.find((game / "libraries/org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar").string()), std::string::npos) << cp;
  EXPECT_NE(cp.find("lwjgl-opengl-3.3.3.jar"), std::string::npos) << cp;
  EXPECT_EQ(cp.find("lwjgl-tinyfd-3.3.3.jar"), std::string::npos) << cp;
  EXPECT_EQ(mirror.count("/maven2/" + unpinned), 0u);
  std::vector<std::string> console;
  for (const auto& p : events.payloads("game-console-line")) console.push_back(p.at("line"));
  for (const std::string& line : {std::string("[Launch] LWJGL fallback активирован для 1.20.1: докачка 3.3.3 (natives-linux)"),
                                  "[Launch] LWJGL fallback: no pinned SHA-1 for " + unpinned + ", not used"})
    EXPECT_NE(std::find(console.begin(), console.end(), line), console.end()) << line;
  running_game_pid() = 0;
}

}  // namespace
}  // namespace tarnwick::game
