/*
 * Lays out jars, version JSONs and loader profiles under a temporary game folder and checks what
 * the scanning functions make of them. Tests add files between calls and expect the next answer to
 * follow the disk. Profiles feed three views: the one profile a launch would take, the game
 * versions that have a loader, and the details of one item. The details also show profiles that
 * the other two leave out, but their order has to agree with the launch choice. The last test
 * reads the same kind of layout through the command table.
 */
#include "services/versions/installed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/version_commands.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::versions {
namespace {

namespace fsys = std::filesystem;
using Ids = std::vector<std::string>;

// The same class name under two packages. A Fabric profile with the first can be picked for
// launch; one with the second only shows up in the details.
constexpr std::string_view knot = "net.fabricmc.loader.impl.launch.knot.KnotClient";
constexpr std::string_view legacy = "net.fabricmc.loader.launch.knot.KnotClient";

struct InstalledFixture : ::testing::Test {
  testing::TempDir home{"installed"};
  Folders folders = testing::folders_under(home.path());

  fsys::path game() const { return folders.data / "game"; }
  fsys::path versions() const { return game() / "versions"; }
  // The path is relative to the game root; the contents default to "{}" for tests in which only
  // the names matter.
  void put(const fsys::path& relative, std::string_view bytes = "{}") const { testing::write_file(game() / relative, bytes); }
  // Folder name and profile id are separate arguments because the lookups return the folder while
  // the loader version is read out of the id. The values are pasted into the JSON unescaped, so
  // they must hold no quotes or backslashes.
  void profile(std::string_view folder, std::string_view id, std::string_view inherits,
               std::string_view main_class = knot) const {
    put(fsys::path("versions") / folder / "profile.json",
        R"({"id":")" + std::string(id) + R"(","inheritsFrom":")" + std::string(inherits) + R"(","mainClass":")" +
            std::string(main_class) + R"(","libraries":[],"arguments":{"game":[]}})");
  }
  // Folds a result and a refusal into one string, so a table can list both in one column.
  std::string details(std::string_view loader, std::string_view item) const {
    auto d = get_version_install_details(folders, loader, item);
    return d ? json::to_compact(*d) : "error: " + d.error();
  }
};

TEST_F(InstalledFixture, InstalledVersionIds) {
  EXPECT_EQ(list_installed_versions(folders).value(), Ids{});  // no game folder at all
  put("foo.jar", "jar");
  put("bar.jar/inside", "x");  // a folder counts like a file
  put("Foo.JAR", "jar");
  put(".jar", "jar");          // the empty id
  put("versions/x/x.jar", "jar");
  put("versions/y/y.json");
  put("versions/z/profile.json");
  put("versions/w/other.json");
  put("versions/loose.json");
  // foo.jar gives "foo", the folder bar.jar gives "bar" and .jar gives "". Foo.JAR adds nothing,
  // because letter case counts in the suffix. Under versions, y counts through y.json and z
  // through profile.json; x has only a jar, w a JSON of another name, and loose.json lies in no
  // folder. The result comes sorted, with the empty id first.
  EXPECT_EQ(list_installed_versions(folders).value(), (Ids{"", "bar", "foo", "y", "z"}));

  put(std::string("bad\xff.txt"), "x");
  // The name ends in .txt and would add no id, yet its undecodable byte fails the whole listing
  // instead of being skipped.
  EXPECT_EQ(list_installed_versions(folders).error(), "Неверная кодировка имени файла");
}

TEST_F(InstalledFixture, FabricProfileChosenByVersionOrderAndListedInTheSameOrder) {
  // As text "0.9.0" is greater than "0.16.5", so only a comparison by numbers makes 0.16.5 the
  // newest. The 1.21.10 profile would be taken for a 1.21.1 one by a plain prefix match.
  profile("fabric-loader-0.9.0-1.21.1", "fabric-loader-0.9.0-1.21.1", "1.21.1");
  profile("fabric-loader-0.16.5-1.21.1", "fabric-loader-0.16.5-1.21.1", "1.21.1");
  profile("fabric-loader-0.16.5-1.21.10", "fabric-loader-0.16.5-1.21.10", "1.21.10");
  profile("quilt-loader-0.26.4-1.21.1", "quilt-loader-0.26.4-1.21.1", "1.21.1");
  // This JSON alone makes hasGameFiles true for 1.21.1 below; there is no jar.
  put("versions/1.21.1/1.21.1.json");

  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.21.1", std::nullopt).value(), "fabric-loader-0.16.5-1.21.1");
  // A loader version may be given in part: "0.9" finds 0.9.0. An empty one counts as none given
  // and takes the newest, and one that matches nothing is an empty result, not an error. The game
  // version has to match whole, so "1.21" does not find 1.21.1.
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.21.1", "0.9").value(), "fabric-loader-0.9.0-1.21.1");
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.21.1", "").value(), "fabric-loader-0.16.5-1.21.1");
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.21.1", "0.17").value(), std::nullopt);
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.21", std::nullopt).value(), std::nullopt);
  // The first installed loader version shown is the one that is started.
  EXPECT_EQ(details("fabric", "1.21.1"),
            R"({"gameVersion":"1.21.1","hasGameFiles":true,"hasLoader":true,"loaderVersions":["0.16.5","0.9.0"],)"
            R"("profileIds":["fabric-loader-0.16.5-1.21.1","fabric-loader-0.9.0-1.21.1"],"loaderVersionId":null})");
  // The two profiles of 1.21.1 give one entry, and the quilt profile counts only in its own list.
  EXPECT_EQ(list_installed_fabric_game_versions(folders).value(), (Ids{"1.21.1", "1.21.10"}));
  EXPECT_EQ(list_installed_quilt_game_versions(folders).value(), (Ids{"1.21.1"}));
}

TEST_F(InstalledFixture, LegacyAndOddlyNamedFabricProfiles) {
  // The legacy class keeps this profile out of the launch lookup and the game version list, while
  // the details still count it as an installed loader.
  profile("fabric-loader-0.12.0-1.20.1", "fabric-loader-0.12.0-1.20.1", "1.20.1", legacy);
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.20.1", std::nullopt).value(), std::nullopt);
  EXPECT_EQ(list_installed_fabric_game_versions(folders).value(), Ids{});
  EXPECT_EQ(details("fabric", "1.20.1"),
            R"({"gameVersion":"1.20.1","hasGameFiles":false,"hasLoader":true,"loaderVersions":["0.12.0"],)"
            R"("profileIds":["fabric-loader-0.12.0-1.20.1"],"loaderVersionId":null})");

  // A folder of its own name is still found; its loader version comes from the profile id. The
  // versions manager lists the profile the launch starts first, the legacy one it never starts last.
  profile("my-fabric", "fabric-loader-0.11.0-1.20.1", "1.20.1");
  EXPECT_EQ(get_installed_fabric_profile_id(folders, "1.20.1", std::nullopt).value(), "my-fabric");
  auto scan = scan_loader_profiles(versions(), "1.20.1", ProfileLoader::fabric).value();
  ASSERT_EQ(scan.size(), 2u);
  // Cut from "fabric-loader-0.11.0-1.20.1" by dropping the prefix and "-1.20.1". It stands ahead
  // of the higher 0.12.0 because legacy profiles go last whatever their version.
  EXPECT_EQ(scan[0].loader_version, "0.11.0");
  EXPECT_EQ(scan[0].folder, "my-fabric");
  EXPECT_EQ(scan[1].loader_version, "0.12.0");
  EXPECT_EQ(details("fabric", "1.20.1"),
            R"({"gameVersion":"1.20.1","hasGameFiles":false,"hasLoader":true,"loaderVersions":["0.11.0","0.12.0"],)"
            R"("profileIds":["my-fabric","fabric-loader-0.12.0-1.20.1"],"loaderVersionId":null})");
  // An id without the "-<game>" ending keeps its prefix as the loader version; whichever profile the
  // launch takes is the first one listed.
  profile("odd", "fabric-loader-0.10.0", "1.20.1");
  profile("fabric-loader-0.13.0-1.20.1", "fabric-loader-0.13.0-1.20.1", "1.20.1");
  scan = scan_loader_profiles(versions(), "1.20.1", ProfileLoader::fabric).value();
  ASSERT_EQ(scan.size(), 4u);
  // Compared with the launch choice and not with a fixed name; the order between "odd" and 0.13.0
  // is not pinned here.
  EXPECT_EQ(scan[0].folder, get_installed_fabric_profile_id(folders, "1.20.1", std::nullopt).value());
  EXPECT_EQ(scan[3].folder, "fabric-loader-0.12.0-1.20.1");  // legacy: last
  for (const auto& e : scan) {
    if (e.folder == "odd") {
      EXPECT_EQ(e.loader_version, "fabric-loader-0.10.0");
    }
  }
}

TEST_F(InstalledFixture, QuiltProfilesAndUnreadableOnes) {
  profile("q1", "quilt-loader-0.26.4-1.21.1", "1.21.1");
  // "0.26" matches 0.26.4, and the answer is the folder name q1, not the id inside the profile.
  EXPECT_EQ(get_installed_quilt_profile_id(folders, "1.21.1", "0.26").value(), "q1");
  EXPECT_EQ(get_installed_quilt_profile_id(folders, "1.21.1", "0.27").value(), std::nullopt);
  EXPECT_EQ(get_installed_quilt_profile_id(folders, "1.21", std::nullopt).value(), std::nullopt);

  // Three kinds of damage: blanks only, a missing inheritsFrom, and JSON that is cut off. Each is
  // skipped with a warning, and the readable q1 is still reported.
  put("versions/blank/profile.json", "  \n ");
  put("versions/partial/profile.json", R"({"id":"quilt-loader-0.1-1.21.1","mainClass":"x"})");
  put("versions/notjson/profile.json", "{");
  profile("../escape", "quilt-loader-0.2-x", "../x");  // a game version that is no plain name
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(details("quilt", "1.21.1"),
            R"({"gameVersion":"1.21.1","hasGameFiles":false,"hasLoader":true,"loaderVersions":["0.26.4"],)"
            R"("profileIds":["q1"],"loaderVersionId":null})");
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (std::string_view folder : {"blank", "partial", "notjson"})
    EXPECT_NE(err.find("[Versions] Пропущен повреждённый profile.json: " + (versions() / folder / "profile.json").string() +
                       "\n"),
              std::string::npos)
        << err;
  // One line per damaged folder: the capture spans a single details call, so reading the profiles
  // twice, or a warning about q1, would raise the count.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
  EXPECT_EQ(list_installed_quilt_game_versions(folders).value(), (Ids{"1.21.1"}));
}

TEST_F(InstalledFixture, ItemDetailsPerLoader) {
  put("versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json");
  put("1.20.1.jar", "jar");
  // A jar in the version folder is enough for hasGameFiles, although list_installed_versions does
  // not count a folder that holds only a jar.
  put("versions/1.21/1.21.jar", "jar");
  struct Case {
    std::string_view loader, item;
    std::string want;
  };
  // The item is split at "-forge-" and the first two parts are trimmed: " 1.20.1 -forge- 47.2.0
  // -forge-x" gives 1.20.1 and 47.2.0, the rest is dropped, and loaderVersionId is put together
  // afresh. Letter case counts in the loader name, so "Forge" takes the whole item as a game
  // version. The NeoForge item has hasLoader false because no folder of that id was made. The id
  // with a zero byte needs its explicit length of 3, or it would end after "a".
  const Case cases[] = {
      {"forge", "1.20.1-forge-47.2.0",
       R"({"gameVersion":"1.20.1","hasGameFiles":true,"hasLoader":true,"loaderVersions":["47.2.0"],"profileIds":[],"loaderVersionId":"1.20.1-forge-47.2.0"})"},
      {"forge", " 1.20.1 -forge- 47.2.0 -forge-x",
       R"({"gameVersion":"1.20.1","hasGameFiles":true,"hasLoader":true,"loaderVersions":["47.2.0"],"profileIds":[],"loaderVersionId":"1.20.1-forge-47.2.0"})"},
      {"neoforge", "1.21-neoforge-21.0.1",
       R"({"gameVersion":"1.21","hasGameFiles":true,"hasLoader":false,"loaderVersions":["21.0.1"],"profileIds":[],"loaderVersionId":"1.21-neoforge-21.0.1"})"},
      {"vanilla", "1.20.2",
       R"({"gameVersion":"1.20.2","hasGameFiles":false,"hasLoader":false,"loaderVersions":[],"profileIds":[],"loaderVersionId":null})"},
      {"Forge", "1.20.1-forge-47.2.0",
       R"({"gameVersion":"1.20.1-forge-47.2.0","hasGameFiles":true,"hasLoader":false,"loaderVersions":[],"profileIds":[],"loaderVersionId":null})"},
      {"forge", "1.20.1", "error: Некорректный id Forge: 1.20.1"},
      {"neoforge", "1.20.1-forge-47.2.0", "error: Некорректный id NeoForge: 1.20.1-forge-47.2.0"},
      {"forge", "1.20.1-forge-  ", "error: Некорректный id Forge: 1.20.1-forge-  "},
      // Ids that would leave the versions folder are refused before any path is looked at.
      {"vanilla", "", "error: Некорректный id версии: "},
      {"vanilla", "..", "error: Некорректный id версии: .."},
      {"fabric", "../1.20.1", "error: Некорректный id версии: ../1.20.1"},
      {"vanilla", "/etc", "error: Некорректный id версии: /etc"},
      {"vanilla", "C:x", "error: Некорректный id версии: C:x"},
      {"forge", "1.20.1-forge-..\\x", "error: Некорректный id версии: 1.20.1-forge-..\\x"},
      {"vanilla", std::string_view("a\0b", 3), "error: Некорректный id версии: " + std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(details(c.loader, c.item), c.want) << c.loader << " " << c.item;
}

TEST_F(InstalledFixture, CommandRows) {
  profile("fabric-loader-0.16.5-1.21.1", "fabric-loader-0.16.5-1.21.1", "1.21.1");
  commands::Env env;
  env.folders = folders;
  // The prefix tells a returned value from a refusal, so one comparison covers both.
  const auto run = [&](std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    auto a = testing::run_command_row(commands::version_group::commands, env, std::move(cmd), std::move(args));
    return (a.ok ? "ok " : "refused ") + a.text;
  };
  EXPECT_EQ(run("get_installed_fabric_profile_id", {{"gameVersion", "1.21.1"}, {"loaderVersion", nullptr}}),
            R"(ok "fabric-loader-0.16.5-1.21.1")");
  // loaderVersion may be left out as well as null, while a missing gameVersion is refused below.
  // No match becomes a JSON null.
  EXPECT_EQ(run("get_installed_quilt_profile_id", {{"gameVersion", "1.21.1"}}), "ok null");
  EXPECT_EQ(run("get_installed_fabric_profile_id", nlohmann::json::object()),
            "refused invalid args `gameVersion` for command `get_installed_fabric_profile_id`: command "
            "get_installed_fabric_profile_id missing required key gameVersion");
  // The loader's folder counts as an installed version, since it holds a profile.json.
  EXPECT_EQ(run("list_installed_versions"), R"(ok ["fabric-loader-0.16.5-1.21.1"])");
  EXPECT_EQ(run("list_installed_fabric_game_versions"), R"(ok ["1.21.1"])");
  EXPECT_EQ(run("list_installed_quilt_game_versions"), "ok []");
  EXPECT_EQ(run("get_version_install_details", {{"loader", "fabric"}, {"itemId", "1.21.1"}}),
            R"(ok {"gameVersion":"1.21.1","hasGameFiles":false,"hasLoader":true,"loaderVersions":["0.16.5"],)"
            R"("profileIds":["fabric-loader-0.16.5-1.21.1"],"loaderVersionId":null})");
  // dump() quotes and escapes the path, as the command's JSON answer does.
  EXPECT_EQ(run("get_game_root_dir"), "ok " + nlohmann::json(game().string()).dump());
}

}  // namespace
}  // namespace tarnwick::versions
