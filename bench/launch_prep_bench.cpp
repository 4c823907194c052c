// Launch preparation without downloads for a Fabric profile on 1.20.1 with 80 libraries: loading and
// merging the description (profile.json and the installed game version), the class path, the version
// JVM list and the game list. Prints median and p99 of warm runs (goal: under 5 ms), and a baseline
// measured in the same run: reading and parsing the game version's JSON alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os_identity.hpp"
#include "services/launch/arguments.hpp"
#include "services/launch/assembly.hpp"
#include "services/launch/libraries.hpp"
#include "services/versions/version_detail.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick;

// These two counts and the one extra library make up the figure printed at the end, 60 + 19 + 1 =
// 80, so changing either count also changes the load that the 5 ms goal is judged against.
constexpr int game_libraries = 60;
constexpr int loader_libraries = 19;  // and the intermediary: 80 in all
constexpr int rounds = 400;

// Joins the text without any JSON escaping, so name and path must hold no quotes or backslashes.
// Each entry gets the same checksum and size; only its name, path and URL differ.
std::string artifact(const std::string& name, const std::string& path) {
  return R"({"name":")" + name + R"(","downloads":{"artifact":{"path":")" + path +
         R"(","url":"https://libraries.example/)" + path +
         R"(","sha1":"0123456789abcdef0123456789abcdef01234567","size":12345}}})";
}

// Builds the parent description. The ${...} markers stay as literal text here, to be filled from
// the PlaceholderContext in main. Its id has to match the inheritsFrom value in profile_json and
// the folder it is written to.
std::string game_json() {
  std::string libs;
  for (int i = 0; i < game_libraries; ++i) {
    const std::string n = std::to_string(i);
    if (!libs.empty()) libs += ",";
    // Index 0 must be tested first, because 0 % 5 is 0 as well and would fall into the natives
    // branch. Of the 60 entries, 11 (5, 10, up to 55) are natives allowed on linux alone and 48
    // are plain jars, so the class path length depends on the host.
    if (i == 0) libs += artifact("org.lwjgl:lwjgl-glfw:3.3.1", "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1.jar");
    else if (i % 5 == 0)
      libs += R"({"name":"org.lwjgl:lib)" + n + R"(:3.3.1:natives-linux","rules":[{"action":"allow","os":{"name":"linux"}}],"downloads":{"artifact":{"path":"org/lwjgl/lib)" +
              n + "/3.3.1/lib" + n + R"(-3.3.1-natives-linux.jar","url":"","size":1}}})";
    else libs += artifact("com.example:lib" + n + ":1." + n, "com/example/lib" + n + "/1." + n + "/lib" + n + "-1." + n + ".jar");
  }
  std::string game = R"("--username","${auth_player_name}","--version","${version_name}","--gameDir","${game_directory}",
    "--assetsDir","${assets_root}","--assetIndex","${assets_index_name}","--uuid","${auth_uuid}","--accessToken",
    "${auth_access_token}","--clientId","${clientid}","--xuid","${auth_xuid}","--userType","${user_type}",
    "--versionType","${version_type}",
    {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
    {"rules":[{"action":"allow","features":{"has_quick_plays_support":true}}],"value":["--quickPlayPath","${quickPlayPath}"]})";
  return R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","assets":"5",
    "assetIndex":{"id":"5","url":"https://x/5.json","sha1":"0123456789abcdef0123456789abcdef01234567","totalSize":1},
    "javaVersion":{"component":"java-runtime-gamma","majorVersion":17},
    "downloads":{"client":{"url":"https://x/client.jar","size":1}},
    "logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","type":"log4j2-xml"}},
    "arguments":{"game":[)" + game + R"(],"jvm":[
      {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},
      "-Djava.library.path=${natives_directory}","-Dminecraft.launcher.brand=${launcher_name}",
      "-Dminecraft.launcher.version=${launcher_version}","-cp","${classpath}"]},
    "libraries":[)" + libs + "]}";
}

// The loader's child description: its libraries carry a Maven base URL and no downloads block, so
// their jar paths have to be derived from the name, unlike the entries made by artifact.
std::string profile_json() {
  std::string libs;
  for (int i = 0; i < loader_libraries; ++i) {
    if (!libs.empty()) libs += ",";
    libs += R"({"name":"net.fabricmc:part)" + std::to_string(i) + R"(:0.16.0","url":"https://maven.fabricmc.net/","size":100})";
  }
  return R"({"id":"fabric-loader-0.16.0-1.20.1","inheritsFrom":"1.20.1",
    "mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments":{"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "],"game":[]},"libraries":[)" + libs + "]}";
}

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
};

// Calls fn 420 times and keeps the last 400 timings. Whatever fn returns is dropped and a run that
// ends early is still timed, so the callables report failures themselves.
template <class Fn>
Figures measure(Fn&& fn) {
  std::vector<double> ms;
  for (int i = 0; i < rounds + 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (i >= 20) ms.push_back(d);  // the first runs warm the caches
  }
  std::sort(ms.begin(), ms.end());
  // With 400 sorted samples the median is index 200, the upper of the two middle ones, and p99 is
  // index 396, leaving three slower runs above it. The sample list must not be empty, or size() -
  // 1 would wrap round.
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace

int main() {
  testing::TempDir tmp("bench-launch");
  const auto game = tmp / "game";
  const auto versions = game / "versions";
  const auto libraries = game / "libraries";
  // Kept in memory as well as written to disk: the baseline parses this string directly, so its
  // time holds no file access.
  const std::string text = game_json();
  testing::write_file(versions / "1.20.1" / "1.20.1.json", text);
  testing::write_file(versions / "fabric-loader-0.16.0-1.20.1" / "profile.json", profile_json());
  testing::write_file(game / "1.20.1.jar", "client");
  // Both callbacks fail at once, so no network wait can enter the timings and the descriptions
  // have to come from the files written above.
  launch::VersionSources sources{
      [](std::string_view) -> std::expected<std::string, std::string> { return std::unexpected("offline"); },
      [](std::string_view) -> std::expected<std::string, std::string> { return std::unexpected("offline"); },
      "https://maven.fabricmc.net/"};
  // Built once, outside the timed callable, so looking up the host's identity is not part of the
  // measured time.
  const launch::LibrarySetup setup{libraries, platform::host_identity(), "https://mirror.example", {}, {}};

  const auto baseline = measure([&] {
    auto d = versions::parse_version_detail(text);
    if (!d) std::fprintf(stderr, "parse failed\n");
  });
  // Overwritten by each run that gets as far as a class path; it stays 0 if none does.
  std::size_t classpath_entries = 0;
  // One run is the whole chain from the files to both argument lists, in an order set by the data:
  // the loaded version gives the client jar, the jar goes into the class path, and its text goes
  // into the placeholders. Nothing loaded is carried over to the next run by this code.
  const auto prep = measure([&] {
    const std::string id = "fabric-loader-0.16.0-1.20.1";
    auto v = launch::load_launch_version(id, std::nullopt, versions, sources);
    if (!v) {
      std::fprintf(stderr, "load: %s\n", v.error().c_str());
      return;
    }
    auto jar = launch::client_jar_for_launch(*v, id, game, versions);
    if (!jar) return;
    auto cp = launch::build_classpath(v->detail, v->effective_id, *jar, setup);
    if (!cp) return;
    classpath_entries = cp->entries.size();
    launch::PlaceholderContext ctx;
    ctx.game_dir = (game / "profiles" / "p").string();
    ctx.natives_dir = (versions / id / "natives").string();
    ctx.classpath = cp->text;
    ctx.libraries_dir = libraries.string();
    ctx.classpath_separator = std::string(setup.os.classpath_separator);
    ctx.assets_dir = (game / "assets").string();
    ctx.asset_index_name = v->detail.assets;
    ctx.version_id = id;
    ctx.auth = {"Steve", "0-1-2", "012", "token", "msa", "token:token:012", true};
    launch::ArgumentInputs in;
    // A pointer into v, which must therefore outlive both argument builders below; it does, being
    // local to the same run.
    in.detail = &v->detail;
    in.version_id = id;
    in.effective_id = v->effective_id;
    in.loader_profile = v->loader_profile;
    in.client_jar = jar->string();
    in.features = launch::launch_facts(*v, id, std::nullopt).features;
    in.os = setup.os;
    auto jvm = launch::build_version_jvm_args(in, ctx);
    auto args = launch::build_game_args(in, ctx);
    // Goes to stderr like the other failure messages, keeping standard output for the figures.
    if (jvm.empty() || args.empty()) std::fprintf(stderr, "no arguments\n");
  });
  std::printf("fixture: Fabric profile on 1.20.1, %d libraries (%zu on the class path here); %d rounds\n",
              game_libraries + loader_libraries + 1, classpath_entries, rounds);
  std::printf("%-44s median %8.3f ms   p99 %8.3f ms\n", "baseline: parse the game version's JSON", baseline.median_ms,
              baseline.p99_ms);
  // The ratio compares medians: 2 ms of preparation over a 0.5 ms parse would print 4.0. The goal
  // is only printed, and the exit code is 0 whether or not it is met.
  std::printf("%-44s median %8.3f ms   p99 %8.3f ms   median/baseline %6.1f   goal < 5 ms\n",
              "assembly, class path, JVM and game arguments", prep.median_ms, prep.p99_ms,
              prep.median_ms / baseline.median_ms);
  return 0;
}
