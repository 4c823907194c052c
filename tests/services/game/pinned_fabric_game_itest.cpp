// A Fabric build pinned to an older loader through the command rows: with the newest loader of its
// game version already installed, the build's own loader is installed, found and launched, and the
// game starts with that loader's jar on its class path.
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "fakes/real_version_list.hpp"
#include "services/game/builtin_commands.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/versions/manifest.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

// Runs a pinned Fabric build from profile creation to the game's exit through the built-in command
// rows. One local server plays the game's metadata, its assets and libraries, and Fabric's meta
// service and maven, with environment variables pointing the launcher at it. The newer loader is
// installed first, so a lookup or launch that ignored the requested version would pick the wrong
// one. The proof comes from the game itself, which writes the class path and arguments it received
// into the profile folder.
TEST(PinnedFabric, ABuildPinnedToAnOlderLoaderLaunchesThatLoader) {
  auto jdk = testing::machine_jdk();
  if (!jdk) GTEST_SKIP() << "no JDK with javac and jar on this machine";
  testing::TempDir root("pinned-fabric");
  auto client_jar = testing::build_game_jar(*jdk, root / "build");
  ASSERT_TRUE(client_jar) << "javac or jar failed";

  fakes::FakeServer server;
  testing::GameVersion version;
  version.build(server.url(), *client_jar);
  // A copy that takes the list and the Fabric files too; the server answers from this map, not
  // from version.files.
  std::map<std::string, std::string> files = version.files;
  // The entry for 1.20.1 carries the SHA-1 of the description served here, which differs from the
  // published one.
  files[std::string(versions::kManifestPath)] =
      fakes::real_version_list("1.20.1", [&](const std::string& v) { return server.url("/v/" + v + ".json"); },
                               {{"1.20.1", hashing::sha1_hex(files.at("/v/1.20.1.json"))}})
          .dump();
  // Fabric's maven: the intermediary and each loader's jar, with their ".sha1" sidecars; its meta
  // service: a profile per loader that starts the tiny game's Main.
  auto jar = [&files](const std::string& path, const std::string& body) {
    files["/fmaven/" + path] = body;
    // The sidecar is the hex hash followed by a newline, so its reader has to cope with the line
    // end.
    files["/fmaven/" + path + ".sha1"] = hashing::sha1_hex(body) + "\n";
  };
  // These bodies are plain text, not archives. That is enough because Main comes from the client
  // jar, and the loader jars only have to be downloaded and named on the class path.
  jar("net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar", "intermediary 1.20.1");
  for (const std::string& v : {std::string("0.14.21"), std::string("0.14.10")}) {
    jar("net/fabricmc/fabric-loader/" + v + "/fabric-loader-" + v + ".jar", "fabric loader " + v);
    // One profile per loader, for example fabric-loader-0.14.10-1.20.1. It inherits from 1.20.1,
    // which brings in the client jar holding Main, and adds the intermediary and its own loader.
    files["/fabric/v2/versions/loader/1.20.1/" + v + "/profile/json"] =
        nlohmann::json{{"id", "fabric-loader-" + v + "-1.20.1"},
                       {"inheritsFrom", "1.20.1"},
                       {"releaseTime", "2023-06-18T15:19:26+0000"},
                       {"type", "release"},
                       {"mainClass", "Main"},
                       {"arguments", {{"game", nlohmann::json::array()}, {"jvm", nlohmann::json::array()}}},
                       {"libraries",
                        {{{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", server.url("/fmaven/")}},
                         {{"name", "net.fabricmc:fabric-loader:" + v}, {"url", server.url("/fmaven/")}}}}}
            .dump();
  }
  // A path outside the map gets a 404, so a request for an unplanned file fails instead of
  // receiving a wrong body.
  server.route_prefix("/", [&files](const fakes::FakeRequest& r) {
    auto it = files.find(r.path);
    if (it == files.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
    return fakes::FakeResponse{.body = it->second};
  });

  testing::EnvGuard env_vars;
  env_vars.set("TARNWICK_GAME_META_URL", server.url());
  env_vars.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
  env_vars.set("TARNWICK_FABRIC_META_URL", server.url("/fabric"));
  env_vars.set("TARNWICK_FABRIC_MAVEN_URL", server.url("/fmaven"));
  testing::GameEvents events;
  commands::Env env;
  env.folders = testing::folders_under(root / "home");
  env.send_event = events.sink();
  testing::plant_runtime(env.folders, jdk->java);

  // Creating the build records its loader version but installs nothing: the lookup below still
  // finds no 0.14.10.
  auto created = testing::run_builtin(env, "create_profile",
                     {{"name", "Pinned"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", "0.14.10"}});
  ASSERT_TRUE(created.ok) << created.text;
  const auto summary = nlohmann::json::parse(created.text);
  const fsys::path profile_dir = summary.at("directory").get<std::string>();
  ASSERT_TRUE(testing::run_builtin(env, "set_selected_profile", {{"id", summary.at("id")}}).ok);
  ASSERT_TRUE(testing::run_builtin(env, "add_launcher_account", {{"nickname", "Steve"}}).ok);
  // Makes the tiny game end by itself; the wait for its exit event depends on that.
  testing::write_file(profile_dir / "mode.txt", "now 0");

  // The newest loader is there first (another build's); the build's own is asked for by its version.
  auto newest = testing::run_builtin(env, "install_fabric", {{"gameVersion", "1.20.1"}, {"loaderVersion", "0.14.21"}});
  ASSERT_TRUE(newest.ok) << newest.text;
  auto none = testing::run_builtin(env, "get_installed_fabric_profile_id", {{"gameVersion", "1.20.1"}, {"loaderVersion", "0.14.10"}});
  ASSERT_TRUE(none.ok) << none.text;
  // A loader that isn't installed is a successful answer of JSON null, not an error, and the
  // installed 0.14.21 must not be offered in its place.
  EXPECT_EQ(none.text, "null");
  auto own = testing::run_builtin(env, "install_fabric", {{"gameVersion", "1.20.1"}, {"loaderVersion", "0.14.10"}});
  ASSERT_TRUE(own.ok) << own.text;
  // The answer is JSON text, so the id comes with its quotes.
  EXPECT_EQ(own.text, "\"fabric-loader-0.14.10-1.20.1\"");
  auto found = testing::run_builtin(env, "get_installed_fabric_profile_id", {{"gameVersion", "1.20.1"}, {"loaderVersion", "0.14.10"}});
  ASSERT_TRUE(found.ok) << found.text;
  ASSERT_EQ(found.text, "\"fabric-loader-0.14.10-1.20.1\"");

  auto launched = testing::run_builtin(env, "launch_game", {{"versionId", "fabric-loader-0.14.10-1.20.1"}});
  ASSERT_TRUE(launched.ok) << launched.text;
  // The exit is awaited first, so that received.txt is complete when it is read.
  ASSERT_TRUE(events.wait_count("game-process-exited", 1));
  const auto received = testing::Received::read(profile_dir / "received.txt");
  const std::string cp = received.value("cp");
  EXPECT_NE(cp.find("fabric-loader-0.14.10.jar"), std::string::npos) << cp;
  // Searched without ".jar", so any path naming the newer loader fails the check, its folder
  // included.
  EXPECT_EQ(cp.find("fabric-loader-0.14.21"), std::string::npos) << cp;
  // The game is told the Fabric profile's id as its version, not the inherited 1.20.1.
  EXPECT_EQ(received.arg_after("--version"), "fabric-loader-0.14.10-1.20.1");
}

}  // namespace
}  // namespace tarnwick::game
