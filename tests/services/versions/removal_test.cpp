#include "services/versions/removal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "commands/version_commands.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::versions {
namespace {

namespace fsys = std::filesystem;
using Files = std::vector<std::string>;

std::string profile_json(std::string_view id, std::string_view inherits, std::string_view main_class) {
  return R"({"id":")" + std::string(id) + R"(","inheritsFrom":")" + std::string(inherits) + R"(","mainClass":")" +
         std::string(main_class) + R"("})";
}

// A game folder with a game version, its neighbour 1.20.10, loader installations of every kind, and
// the shared folders that removal never touches.
void lay_out(const fsys::path& game) {
  const auto put = [&](const std::string& relative, std::string_view bytes = "x") {
    testing::write_file(game / relative, bytes);
  };
  const std::string knot = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  put("versions/1.20.1/1.20.1.json");
  put("versions/1.20.1/1.20.1.jar");
  put("1.20.1.jar");
  put("versions/fabric-loader-0.15.0-1.20.1/profile.json", profile_json("fabric-loader-0.15.0-1.20.1", "1.20.1", knot));
  put("versions/fabric-loader-0.14.0-1.20.1/profile.json",
      profile_json("fabric-loader-0.14.0-1.20.1", "1.20.1", "net.fabricmc.loader.launch.knot.KnotClient"));
  put("versions/my-fabric/profile.json", profile_json("fabric-loader-0.13.0-1.20.1", "1.20.1", knot));
  put("versions/fabric-loader-0.16.0-1.20.1/fabric-loader-0.16.0-1.20.1.jar");  // no profile.json
  put("versions/fabric-loader-0.15.0-1.20.10/profile.json", profile_json("fabric-loader-0.15.0-1.20.10", "1.20.10", knot));
  put("versions/1.20.10/1.20.10.json");
  put("versions/quilt-loader-0.26.4-1.20.1/profile.json", profile_json("quilt-loader-0.26.4-1.20.1", "1.20.1", "q"));
  put("versions/broken/profile.json", "{");
  put("versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json");
  put("forge_installers/1.20.1-forge-47.2.0/installer.jar");
  put("versions/1.20.1-neoforge-20.1.1/1.20.1-neoforge-20.1.1.json");
  put("libraries/lib.jar");
  put("assets/indexes/5.json");
  put("instances/Build/config.json", "{}");
}

Files files_below(const fsys::path& root) {
  Files out;
  for (const auto& e : fsys::recursive_directory_iterator(root))
    if (!e.is_directory()) out.push_back(fsys::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

Files minus(const Files& before, const Files& after) {
  Files gone;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  return gone;
}

struct RemovalFixture : ::testing::Test {
  testing::TempDir home{"removal"};
  Folders folders = testing::folders_under(home.path());

  RemovalFixture() { lay_out(game()); }
  fsys::path game() const { return folders.data / "game"; }
  Files files() const { return files_below(game()); }
};

const Files game_files = {"1.20.1.jar", "versions/1.20.1/1.20.1.jar", "versions/1.20.1/1.20.1.json"};
const Files fabric_profiles = {"versions/fabric-loader-0.14.0-1.20.1/profile.json",
                               "versions/fabric-loader-0.15.0-1.20.1/profile.json", "versions/my-fabric/profile.json"};
const Files quilt_profiles = {"versions/quilt-loader-0.26.4-1.20.1/profile.json"};
const Files forge_files = {"forge_installers/1.20.1-forge-47.2.0/installer.jar",
                           "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"};

Files joined(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

TEST_F(RemovalFixture, LoaderByScopeRemovesExactlyTheListedPaths) {
  using S = VersionDeleteScope;
  struct Case {
    std::string_view loader, item;
    S scope;
    Files gone;
  };
  const Case cases[] = {
      {"vanilla", "1.20.1", S::game, game_files},
      {"vanilla", "1.20.1", S::loader, game_files},
      {"vanilla", "1.20.1", S::all, game_files},
      {"fabric", "1.20.1", S::game, game_files},
      {"fabric", "1.20.1", S::loader, fabric_profiles},
      {"fabric", "1.20.1", S::all, joined(fabric_profiles, game_files)},
      {"quilt", "1.20.1", S::loader, quilt_profiles},
      {"quilt", "1.20.1", S::all, joined(quilt_profiles, game_files)},
      {"forge", "1.20.1-forge-47.2.0", S::game, game_files},
      {"forge", "1.20.1-forge-47.2.0", S::loader, forge_files},
      {"forge", "1.20.1-forge-47.2.0", S::all, joined(forge_files, game_files)},
      {"neoforge", "1.20.1-neoforge-20.1.1", S::loader, {"versions/1.20.1-neoforge-20.1.1/1.20.1-neoforge-20.1.1.json"}},
      {"vanilla", "1.19", S::all, {}},  // not installed: nothing to do
      {"fabric", "1.20", S::loader, {}},
  };
  const Files before = files();
  for (const Case& c : cases) {
    // Each case on a fresh tree.
    fsys::remove_all(game());
    lay_out(game());
    ::testing::internal::CaptureStderr();
    auto done = delete_minecraft_installation(folders, c.loader, c.item, c.scope);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << c.loader << " " << c.item << ": " << done.error();
    EXPECT_EQ(minus(before, files()), c.gone) << c.loader << " " << c.item << " " << static_cast<int>(c.scope);
    // The unreadable profile stays and is reported by the loader scans only.
    const bool scanned = (c.loader == "fabric" || c.loader == "quilt") && c.scope != S::game;
    EXPECT_EQ(err.find("[Versions] Пропущен повреждённый profile.json: ") != std::string::npos, scanned) << err;
    // Repeating the call finds nothing left to do.
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(delete_minecraft_installation(folders, c.loader, c.item, c.scope));
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(RemovalFixture, RefusalsRemoveNothing) {
  using S = VersionDeleteScope;
  struct Case {
    std::string_view loader, item;
    S scope;
    std::string error;
  };
  const Case cases[] = {
      {"Forge", "1.20.1-forge-47.2.0", S::game, "Неизвестный загрузчик: Forge"},
      {"liteloader", "1.20.1", S::game, "Неизвестный загрузчик: liteloader"},
      {"forge", "1.20.1", S::game, "Некорректный id Forge: 1.20.1"},
      {"neoforge", "1.20.1-forge-47.2.0", S::loader, "Некорректный id NeoForge: 1.20.1-forge-47.2.0"},
      {"vanilla", "", S::game, "Некорректный id версии: "},
      {"vanilla", "..", S::game, "Некорректный id версии: .."},
      {"fabric", ". .", S::all, "Некорректный id версии: . ."},
      {"vanilla", "versions/1.20.1", S::game, "Некорректный id версии: versions/1.20.1"},
      {"vanilla", "..\\versions", S::game, "Некорректный id версии: ..\\versions"},
      {"vanilla", "/tmp", S::game, "Некорректный id версии: /tmp"},
      {"forge", "1.20.1-forge-../../libraries", S::loader, "Некорректный id версии: 1.20.1-forge-../../libraries"},
      {"vanilla", std::string_view("1.20.1\0x", 8), S::game, "Некорректный id версии: " + std::string("1.20.1\0x", 8)},
  };
  const Files before = files();
  for (const Case& c : cases) {
    auto done = delete_minecraft_installation(folders, c.loader, c.item, c.scope);
    ASSERT_FALSE(done) << c.loader << " " << c.item;
    EXPECT_EQ(done.error(), c.error);
  }
  EXPECT_EQ(files(), before);
}

TEST_F(RemovalFixture, FabricProfilesOfOneGameVersionMakeWayForANewOne) {
  const Files before = files();
  ASSERT_TRUE(remove_fabric_profiles_for_game(folders, "1.20.1"));
  EXPECT_EQ(minus(before, files()),
            joined(fabric_profiles, {"versions/fabric-loader-0.16.0-1.20.1/fabric-loader-0.16.0-1.20.1.jar"}));
  EXPECT_EQ(remove_fabric_profiles_for_game(folders, "").error(), "Некорректный id версии: ");
  fsys::remove_all(game() / "versions");
  EXPECT_TRUE(remove_fabric_profiles_for_game(folders, "1.20.1"));
}

TEST_F(RemovalFixture, CommandRowReadsTheScope) {
  commands::Env env;
  env.folders = folders;
  const auto run = [&](nlohmann::json args) {
    auto a = testing::run_command_row(commands::version_group::commands, env, "delete_minecraft_installation",
                                      std::move(args));
    return (a.ok ? "ok " : "refused ") + a.text;
  };
  const Files before = files();
  EXPECT_EQ(run({{"loader", "vanilla"}, {"itemId", "1.20.1"}}),
            "refused invalid args `scope` for command `delete_minecraft_installation`: command "
            "delete_minecraft_installation missing required key scope");
  EXPECT_EQ(run({{"loader", "vanilla"}, {"itemId", "1.20.1"}, {"scope", "Game"}}),
            "refused invalid args `scope` for command `delete_minecraft_installation`: unknown variant `Game`, "
            "expected one of `game`, `loader`, `all`");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(run({{"loader", "forge"}, {"itemId", "1.20.1-forge-47.2.0"}, {"scope", "loader"}}), "ok null");
  EXPECT_EQ(minus(before, files()), forge_files);
}

}  // namespace
}  // namespace tarnwick::versions
