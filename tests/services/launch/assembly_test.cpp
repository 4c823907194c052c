/*
 * Checks how a launchable description is assembled: found on disk or fetched, merged with the one
 * it inherits from, and matched with a client jar. Game lays out a versions folder, where an id
 * has its own JSON, a loader profile or both; MemorySources answers for the network and records
 * what was asked. The loading tests pass both to load_launch_version and inspect the LoadedVersion
 * or the error text. An empty fetched list proves that a load stayed on disk. The jar test starts
 * from files and hand-built LoadedVersion objects instead.
 */
#include "services/launch/assembly.hpp"

#include <map>

#include <gtest/gtest.h>

#include "descriptions.hpp"
#include "services/launch/version_numbers.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::launch {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace launch::testing;

// Descriptions served from memory under "mem://<id>.json"; the official list knows every id given.
struct MemorySources {
  std::map<std::string, std::string, std::less<>> bodies;
  std::vector<std::string> fetched;

  // The callbacks capture this, so the object must outlive them; bodies added after this call are
  // still seen. The last value is the repository for libraries that name none and for an added
  // intermediary.
  VersionSources sources() {
    return VersionSources{
        [this](std::string_view url) -> std::expected<std::string, std::string> {
          // Recorded before the lookup, so a failed request counts as well.
          fetched.emplace_back(url);
          const auto it = bodies.find(url);
          if (it == bodies.end()) return std::unexpected("HTTP 404 для " + std::string(url));
          return it->second;
        },
        [this](std::string_view id) -> std::expected<std::string, std::string> {
          // An id without a body fails here with the list's text and does not get as far as a
          // fetch.
          const std::string url = "mem://" + std::string(id) + ".json";
          if (!bodies.contains(url)) return std::unexpected("Версия " + std::string(id) + " не найдена в манифесте Mojang");
          return url;
        },
        "https://fabric.example/maven/",
    };
  }
};

// Member order matters: versions is built from tmp, so tmp has to be declared first.
struct Game {
  TempDir tmp{"launch-assembly"};
  std::filesystem::path versions = tmp / "versions";
  // A version's own JSON is named after its id, while profile() writes profile.json; one id may
  // hold both, and the loader has to choose.
  void install(std::string_view id, const std::string& json) {
    write_file(versions / std::string(id) / (std::string(id) + ".json"), json);
  }
  void profile(std::string_view id, const std::string& json) {
    write_file(versions / std::string(id) / "profile.json", json);
  }
};

std::vector<std::string> names(const versions::VersionDetail& d) {
  std::vector<std::string> out;
  for (const auto& l : d.libraries) out.push_back(l.name);
  return out;
}

// Builds a profile that tests the merge: its game argument must not come through, and its jvm
// argument must keep its spaces. extra_lib is raw JSON placed after the loader library.
std::string fabric_profile(std::string_view id, std::string_view game, std::string_view lib_url,
                           std::string_view extra_lib = "") {
  std::string libs = R"({"name":"net.fabricmc:fabric-loader:0.16.0","url":")" + std::string(lib_url) + R"(","size":5})";
  if (!extra_lib.empty()) libs += "," + std::string(extra_lib);
  return R"({"id":")" + std::string(id) + R"(","inheritsFrom":")" + std::string(game) +
         R"(","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments":{"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "],"game":["--ignored"]},
    "libraries":[)" + libs + "]}";
}

TEST(LaunchAssembly, LegacyAndModernVanilla) {
  Game g;
  MemorySources mem;
  g.install("1.12.2", legacy_1_12_2());
  g.install("1.20.1", modern_1_20_1());

  auto legacy = load_launch_version("1.12.2", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(legacy) << legacy.error();
  EXPECT_EQ(legacy->effective_id, "1.12.2");
  EXPECT_FALSE(legacy->loader_profile);
  EXPECT_TRUE(legacy->detail.minecraftArguments);
  EXPECT_EQ(legacy->logging_argument, "-Dlog4j.configurationFile=${path}");
  EXPECT_EQ(legacy->detail.libraries.size(), 3u);

  auto modern = load_launch_version("1.20.1", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(modern) << modern.error();
  EXPECT_EQ(modern->detail.arguments.game.size(), 26u);
  EXPECT_EQ(modern->detail.javaVersion->majorVersion, 17);
  EXPECT_TRUE(mem.fetched.empty());
  const auto facts = launch_facts(*modern, "1.20.1", std::string("play.example"));
  EXPECT_TRUE(facts.features.is_quick_play_multiplayer && facts.features.has_quick_plays_support);
  EXPECT_FALSE(facts.forge);
  // An address alone does not turn quick play on: 1.12.2 has no support for it.
  EXPECT_FALSE(launch_facts(*legacy, "1.12.2", std::string("play.example")).features.has_quick_plays_support);
}

TEST(LaunchAssembly, FabricOnLocalParentQuiltOnFetchedParent) {
  Game g;
  MemorySources mem;
  g.install("1.20.1", modern_1_20_1());
  // No JSON named after this id is installed, just profile.json, which makes the result a loader
  // profile.
  g.profile("fabric-loader-0.16.0-1.20.1", fabric_profile("fabric-loader-0.16.0-1.20.1", "1.20.1", "https://maven.fabricmc.net/"));
  auto fabric = load_launch_version("fabric-loader-0.16.0-1.20.1", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(fabric) << fabric.error();
  EXPECT_TRUE(fabric->loader_profile);
  EXPECT_EQ(fabric->effective_id, "1.20.1");
  EXPECT_EQ(fabric->detail.mainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  const auto n = names(fabric->detail);
  ASSERT_EQ(n.size(), 8u);  // the game's six, the loader, the intermediary
  EXPECT_EQ(n[0], "org.ow2.asm:asm:9.6");
  EXPECT_EQ(n[6], "net.fabricmc:fabric-loader:0.16.0");
  // The profile names no intermediary, so one for the parent's game version is added at the end.
  EXPECT_EQ(n[7], "net.fabricmc:intermediary:1.20.1");
  // Built from the repository given in sources() and the maven path: dots in the group become
  // folders, then come name, version and name-version.jar.
  EXPECT_EQ(fabric->detail.libraries[7].downloads.artifact->url,
            "https://fabric.example/maven/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar");
  EXPECT_EQ(fabric->detail.libraries[6].downloads.artifact->size, 5u);
  // the game list is the game's only; the profile's jvm list follows the game's
  EXPECT_EQ(fabric->detail.arguments.game.size(), 26u);
  EXPECT_EQ(*fabric->detail.arguments.jvm.back().plain(), "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_TRUE(fabric->detail.downloads);
  EXPECT_EQ(fabric->detail.assets, "5");
  EXPECT_TRUE(mem.fetched.empty());

  // Quilt: the game version is not installed and comes from the official list; the libraries come
  // from the repository the profile names, and an intermediary of its own version is kept once.
  mem.bodies["mem://1.20.2.json"] = modern_1_20_1();
  g.profile("quilt-loader-0.26.0-1.20.2",
            fabric_profile("quilt-loader-0.26.0-1.20.2", "1.20.2", "https://maven.quiltmc.org/repository/release/",
                           R"({"name":"net.fabricmc:intermediary:1.20.2","url":"https://maven.fabricmc.net/"})"));
  auto quilt = load_launch_version("quilt-loader-0.26.0-1.20.2", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(quilt) << quilt.error();
  EXPECT_EQ(mem.fetched, std::vector<std::string>{"mem://1.20.2.json"});
  const auto q = names(quilt->detail);
  // Six game libraries, the loader and the profile's own intermediary; a second 1.20.2 entry would
  // make 9.
  ASSERT_EQ(q.size(), 8u);
  EXPECT_EQ(q.back(), "net.fabricmc:intermediary:1.20.2");
  EXPECT_EQ(quilt->detail.libraries[6].downloads.artifact->url,
            "https://maven.quiltmc.org/repository/release/net/fabricmc/fabric-loader/0.16.0/fabric-loader-0.16.0.jar");

  // An intermediary of another game version gets the launch's own appended as well.
  g.profile("fabric-x", fabric_profile("fabric-x", "1.20.1", "", R"({"name":"net.fabricmc:intermediary:1.19.4"})"));
  auto other = load_launch_version("fabric-x", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(names(other->detail).back(), "net.fabricmc:intermediary:1.20.1");
  // The profile's repository address is empty, so the one from sources() is used.
  EXPECT_EQ(other->detail.libraries[6].downloads.artifact->url,
            "https://fabric.example/maven/net/fabricmc/fabric-loader/0.16.0/fabric-loader-0.16.0.jar");
}

TEST(LaunchAssembly, ForgeStyleChildMerge) {
  Game g;
  MemorySources mem;
  g.install("1.20.1", modern_1_20_1());
  // Sets a client download, which loses to the parent's, and its own assets and main class, which
  // win. It says nothing on Java, so 17 is inherited.
  g.install("1.20.1-forge-47.2.0", R"({"id":"1.20.1-forge-47.2.0","inheritsFrom":"1.20.1",
    "mainClass":"cpw.mods.bootstraplauncher.BootstrapLauncher","assets":"own",
    "downloads":{"client":{"url":"http://child/client.jar","size":9}},
    "arguments":{"game":["--launchTarget","forgeclient"],"jvm":["-DignoreList=bootstraplauncher,securejarhandler"]},
    "libraries":[{"name":"cpw.mods:securejarhandler:2.1.10","downloads":{"artifact":{"path":"cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar","url":"","size":1}}},
                 {"name":"net.minecraftforge:forge:1.20.1-47.2.0:universal","url":"https://maven.minecraftforge.net/"},
                 {"name":"org.ow2.asm:asm:9.7","downloads":{"artifact":{"path":"org/ow2/asm/asm/9.7/asm-9.7.jar","url":"","size":1}}}]})");
  auto v = load_launch_version("1.20.1-forge-47.2.0", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->effective_id, "1.20.1");
  EXPECT_EQ(v->detail.downloads->client.url, "http://x/client.jar");  // the parent's
  EXPECT_EQ(v->detail.assets, "own");
  EXPECT_EQ(v->detail.javaVersion->majorVersion, 17);
  EXPECT_EQ(v->detail.mainClass, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  // The parent's 6 are followed by the child's 3. asm 9.7 sits beside the parent's 9.6: this merge
  // does not sort out different versions of one library.
  ASSERT_EQ(v->detail.libraries.size(), 9u);
  // a library with a name and a repository address but no downloads sits at its maven path there
  const auto& forge = v->detail.libraries[7];
  ASSERT_TRUE(forge.downloads.artifact);
  EXPECT_EQ(forge.downloads.artifact->path, "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0.jar");
  EXPECT_EQ(forge.downloads.artifact->url,
            "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0.jar");
  EXPECT_EQ(*v->detail.arguments.game.back().plain(), "forgeclient");
  EXPECT_TRUE(launch_facts(*v, "1.20.1-forge-47.2.0", std::nullopt).forge);
}

TEST(LaunchAssembly, SourcesOrderAndLegacyInheritance) {
  Game g;
  MemorySources mem;
  // Both files present: the version JSON wins over the profile.
  g.install("1.12.2", legacy_1_12_2());
  // This profile inherits from nope, which neither the folder nor the list has, so reading it
  // would make the load fail.
  g.profile("1.12.2", fabric_profile("1.12.2", "nope", ""));
  auto both = load_launch_version("1.12.2", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(both) << both.error();
  EXPECT_FALSE(both->loader_profile);

  // A given address is read instead of the installed file; its parent still comes from the folder.
  mem.bodies["mem://child"] = R"({"inheritsFrom":"1.12.2","mainClass":"Child"})";
  // The id is the same as the installed one, but the result has the main class of the fetched
  // body. The official list is not needed, as 1.12.2 is in the folder.
  auto fetched = load_launch_version("1.12.2", std::string("mem://child"), g.versions, mem.sources());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->detail.mainClass, "Child");
  // a legacy child without its own argument text starts with the parent's
  EXPECT_EQ(fetched->detail.minecraftArguments, both->detail.minecraftArguments);

  // A child with its own text keeps it; a modern child (game list) gets no legacy text.
  g.install("old-loader", R"({"inheritsFrom":"1.12.2","mainClass":"L","minecraftArguments":"--tweakClass X"})");
  // The child's text replaces the parent's; the two are not joined.
  EXPECT_EQ(load_launch_version("old-loader", std::nullopt, g.versions, mem.sources())->detail.minecraftArguments,
            "--tweakClass X");
  g.install("1.20.1", modern_1_20_1());
  g.install("legacy-on-modern", R"({"inheritsFrom":"1.20.1","mainClass":"L"})");
  // The child has no argument text and its parent has none to pass down, as its arguments come as
  // a list, so the field stays empty.
  EXPECT_FALSE(load_launch_version("legacy-on-modern", std::nullopt, g.versions, mem.sources())->detail.minecraftArguments);

  // Only one level is merged.
  g.install("grandchild", R"({"inheritsFrom":"old-loader","mainClass":"G","libraries":[]})");
  // old-loader itself inherits from 1.12.2, but that link is not followed: old-loader counts as
  // the effective version here and, as it lists no libraries, none arrive.
  auto gc = load_launch_version("grandchild", std::nullopt, g.versions, mem.sources());
  ASSERT_TRUE(gc) << gc.error();
  EXPECT_EQ(gc->effective_id, "old-loader");
  EXPECT_TRUE(gc->detail.libraries.empty());
}

TEST(LaunchAssembly, FailureTexts) {
  Game g;
  MemorySources mem;
  struct Case {
    std::string id;
    std::string file;  // "json" or "profile"
    std::string body;
    std::string want_prefix;
  };
  // The texts differ by where the bad body sits: the launched id's JSON, its profile, an installed
  // parent or a fetched parent. ../x gets a text about the id itself and not the list's not-found
  // one, so the check on the id comes before the list can answer.
  const Case cases[] = {
      {"bad-json", "json", "{", "Ошибка разбора version.json: "},
      {"bad-profile", "profile", R"({"id":"x"})", "Ошибка разбора profile.json: "},
      {"bad-parent", "json", R"({"inheritsFrom":"broken","mainClass":"M"})", "Ошибка разбора parent version.json: "},
      {"unknown-parent", "json", R"({"inheritsFrom":"9.9","mainClass":"M"})", "Версия 9.9 не найдена в манифесте Mojang"},
      {"bad-fetched", "json", R"({"inheritsFrom":"garbled","mainClass":"M"})", "Ошибка разбора parent версии: "},
      {"bad-base", "profile", fabric_profile("bad-base", "garbled", ""), "Ошибка разбора: "},
      {"escaping-parent", "json", R"({"inheritsFrom":"../x","mainClass":"M"})", "Некорректный id версии: ../x"},
  };
  // broken is a parent in the folder that is not valid JSON. garbled is not installed and is
  // served as an empty object, which parses as JSON but lacks what a description needs.
  g.install("broken", "[");
  mem.bodies["mem://garbled.json"] = "{}";
  for (const auto& c : cases) {
    if (c.file == "json") g.install(c.id, c.body);
    else g.profile(c.id, c.body);
    auto r = load_launch_version(c.id, std::nullopt, g.versions, mem.sources());
    ASSERT_FALSE(r) << c.id;
    EXPECT_TRUE(r.error().starts_with(c.want_prefix)) << c.id << ": " << r.error();
  }
  EXPECT_EQ(load_launch_version("absent", std::nullopt, g.versions, mem.sources()).error(),
            "Версия не установлена или не найдена. Сначала установите.");
  EXPECT_TRUE(load_launch_version("x", std::string("mem://none"), g.versions, mem.sources()).error().starts_with("HTTP 404"));
  mem.bodies["mem://bad"] = "[]";
  EXPECT_TRUE(load_launch_version("x", std::string("mem://bad"), g.versions, mem.sources())
                  .error()
                  .starts_with("Ошибка разбора описания версии: "));
}

// The address given with an installed version: a fetched description wins; a failed fetch falls back
// to a whole installed copy of the same id (asked for through the fetch that gives up on an
// unreachable host), and to nothing else.
TEST(LaunchAssembly, InstalledCopyStandsInForAFailedFetch) {
  Game g;
  MemorySources mem;
  std::vector<std::string> quick;
  auto sources = mem.sources();
  // Notes the address, then forwards to the ordinary fetch, so quick shows which of the two ways
  // was taken. The lambda refers to sources itself, which therefore has to live as long as the
  // calls below.
  sources.fetch_text_while_reachable = [&](std::string_view url) -> std::expected<std::string, std::string> {
    quick.emplace_back(url);
    return sources.fetch_text(url);
  };
  g.install("1.20.1", modern_1_20_1());
  // The same description with another main class, which is what tells a fetched result from the
  // installed one.
  auto fetched_body = nlohmann::json::parse(modern_1_20_1());
  fetched_body["mainClass"] = "net.minecraft.client.main.Fetched";
  mem.bodies["mem://1.20.1.json"] = fetched_body.dump();

  auto fetched = load_launch_version("1.20.1", std::string("mem://1.20.1.json"), g.versions, sources);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->detail.mainClass, "net.minecraft.client.main.Fetched");
  // Empty when the fetch worked; otherwise it holds the fetch's error text, as checked further
  // down.
  EXPECT_EQ(fetched->installed_copy_because, std::nullopt);

  auto stand_in = load_launch_version("1.20.1", std::string("mem://gone.json"), g.versions, sources);
  ASSERT_TRUE(stand_in) << stand_in.error();
  EXPECT_EQ(stand_in->detail.mainClass, nlohmann::json::parse(modern_1_20_1()).at("mainClass"));
  EXPECT_EQ(stand_in->installed_copy_because, "HTTP 404 для mem://gone.json");
  EXPECT_EQ(stand_in->logging_argument, "-Dlog4j.configurationFile=${path}");
  // An installed copy exists in both loads, so both go through the fetch that gives up early, the
  // successful one included.
  EXPECT_EQ(quick, (std::vector<std::string>{"mem://1.20.1.json", "mem://gone.json"}));

  // A broken installed copy, or none, leaves the fetch's failure (and the full fetch without a copy).
  g.install("broken", "{");
  EXPECT_EQ(load_launch_version("broken", std::string("mem://gone.json"), g.versions, sources).error(),
            "HTTP 404 для mem://gone.json");
  quick.clear();
  EXPECT_EQ(load_launch_version("absent", std::string("mem://gone.json"), g.versions, sources).error(),
            "HTTP 404 для mem://gone.json");
  EXPECT_TRUE(quick.empty());
  // A fetched body that does not read is its own failure, whatever is installed.
  mem.bodies["mem://bad.json"] = "[]";
  EXPECT_TRUE(load_launch_version("1.20.1", std::string("mem://bad.json"), g.versions, sources)
                  .error()
                  .starts_with("Ошибка разбора описания версии: "));
}

TEST(LaunchAssembly, ClientJar) {
  Game g;
  const auto game = g.tmp / "game";
  // candidates in order; empty files and folders are passed over
  write_file(game / "1.20.1.jar", "");
  // A folder with the jar's name: a check for mere existence would take it.
  std::filesystem::create_directories(g.versions / "1.20.1" / "1.20.1.jar");
  write_file(game / "fabric-x.jar", "jar");
  // The order of preference is the effective version's jar in the game folder, then in its
  // versions folder, then the launched id's jar in the game folder. The steps below make them
  // usable from the last to the first.
  EXPECT_EQ(find_client_jar(game, g.versions, "fabric-x", "1.20.1"), game / "fabric-x.jar");
  std::filesystem::remove(g.versions / "1.20.1" / "1.20.1.jar");
  write_file(g.versions / "1.20.1" / "1.20.1.jar", "jar");
  EXPECT_EQ(find_client_jar(game, g.versions, "fabric-x", "1.20.1"), g.versions / "1.20.1" / "1.20.1.jar");
  write_file(game / "1.20.1.jar", "jar");
  EXPECT_EQ(find_client_jar(game, g.versions, "fabric-x", "1.20.1"), game / "1.20.1.jar");
  EXPECT_EQ(find_client_jar(game, g.versions, "1.20.1", "1.20.1"), game / "1.20.1.jar");
  // No jar for the id and no other version to try gives an empty result.
  EXPECT_FALSE(find_client_jar(game, g.versions, "other", std::nullopt));

  LoadedVersion normal;
  // With downloads present, a missing jar is an error that asks for an install, unlike the custom
  // case at the end.
  normal.detail.downloads = versions::VersionDownloads{};
  normal.effective_id = "9.9";
  EXPECT_EQ(client_jar_for_launch(normal, "9.9", game, g.versions).error(),
            "Версия не установлена. Сначала нажмите «Установить».");
  LoadedVersion profile;
  profile.loader_profile = true;
  profile.detail.inheritsFrom = "9.9";
  profile.effective_id = "9.9";
  EXPECT_EQ(client_jar_for_launch(profile, "fabric-9", game, g.versions).error(),
            "Не найден client.jar для Fabric (ожидался «9.9.jar» или «fabric-9.jar» в папке игры). Переустановите версию.");
  LoadedVersion custom;
  custom.effective_id = "custom";
  // With no downloads and no loader profile, the path where the jar would be is returned although
  // custom.jar does not exist, so a caller must be ready for a missing file.
  EXPECT_EQ(client_jar_for_launch(custom, "custom", game, g.versions).value(), game / "custom.jar");
}

}  // namespace
}  // namespace tarnwick::launch
