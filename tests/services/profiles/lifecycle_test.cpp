// Creating, renaming, deleting and re-versioning profiles through their command rows.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "profiles_fixture.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/store.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::profiles;
using Json = nlohmann::json;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Creates, renames, deletes and re-versions profiles, mostly as commands, and checks the answer
// against the folders and files left under instances(). Commands take a profile's id while its
// folder is named after its name, so tests take both from the summary that create() returns. That
// summary is a snapshot: after a rename its directory is out of date, and the tests then spell out
// the new folder. stored() reads the config back from disk, which shows what was saved and not
// just what was answered. One test calls create_profile directly from several threads.
class Lifecycle : public tarnwick::testing::ProfilesHome {
protected:
  // Keys in extra are merged over the defaults, so a test can add an argument or replace one;
  // without extra the profile is fabric 0.15.0 on 1.20.1.
  Json create(const std::string& name, Json extra = Json::object()) {
    Json args = {{"name", name}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", "0.15.0"}};
    args.update(extra);
    return ok("create_profile", args);
  }
  InstanceConfig stored(const fsys::path& dir) { return *read_profile_config(dir); }
  fsys::path dir_of(const Json& summary) { return fsys::path(std::string(summary["directory"])); }
};

TEST_F(Lifecycle, CreateWritesBothFilesAndTheContentFolders) {
  // The outer spaces are there on purpose: the folder name is trimmed to "My Build", while the
  // config keeps the name exactly as given.
  const auto s = create(" My Build ");
  const fsys::path dir = dir_of(s);
  EXPECT_EQ(dir, instances() / "My Build");
  const std::string id = s["id"];
  ASSERT_EQ(id.size(), 12u);
  // The id and the creation time change with every run, so they are taken from the answer and
  // spliced into the expected text; the rest of the file is compared byte for byte.
  const std::string created = std::to_string(s["created_at"].get<std::uint64_t>());
  EXPECT_GT(s["created_at"].get<std::uint64_t>(), 1600000000u);
  EXPECT_EQ(*read_file(dir / "config.json"),
            "{\n  \"id\": \"" + id + "\",\n  \"name\": \" My Build \",\n  \"icon_path\": null,\n"
            "  \"game_version\": \"1.20.1\",\n  \"loader\": \"fabric\",\n  \"loader_version\": \"0.15.0\",\n"
            "  \"created_at\": " + created + ",\n  \"play_time_seconds\": 0,\n  \"last_played_at\": null\n}");
  EXPECT_EQ(*read_file(dir / "settings.json"),
            "{\n  \"ram_mb\": null,\n  \"jvm_args\": null,\n  \"java_settings\": null,\n  \"resolution_width\": null,\n"
            "  \"resolution_height\": null,\n  \"show_console_on_launch\": null,\n"
            "  \"close_launcher_on_game_start\": null,\n  \"check_game_processes\": null\n}");
  for (const char* sub : {"mods", "resourcepacks", "shaderpacks"}) EXPECT_TRUE(fsys::is_directory(dir / sub)) << sub;
  EXPECT_EQ(s, ok("get_profiles")[0]);
  EXPECT_FALSE(fsys::exists(folders.data / "selected_profile.json"));  // a new profile is not selected
}

TEST_F(Lifecycle, CreateTakesInitialSettingsAndRefusesBadOnes) {
  const auto s = create("S", {{"initialSettings", {{"ram_mb", 4096}, {"show_console_on_launch", true}}}});
  const auto settings = Json::parse(*read_file(dir_of(s) / "settings.json"));
  EXPECT_EQ(settings["ram_mb"], 4096);
  EXPECT_EQ(settings["show_console_on_launch"], true);
  EXPECT_TRUE(settings["jvm_args"].is_null());
  // An empty object is a record with every key unset; a string is no record.
  const auto empty = create("E", {{"initialSettings", Json::object()}});
  EXPECT_EQ(Json::parse(*read_file(dir_of(empty) / "settings.json"))["ram_mb"], nullptr);
  auto refused = run("create_profile", {{"name", "X"}, {"gameVersion", "1"}, {"loader", "vanilla"},
                                        {"initialSettings", "fast"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("struct InstanceSettings"), std::string::npos) << refused.text;
  auto missing = run("create_profile", {{"name", "X"}, {"loader", "vanilla"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("gameVersion"), std::string::npos) << missing.text;
  // Both refusals must come before a folder is claimed, otherwise a failed call would take the
  // name "X".
  EXPECT_FALSE(fsys::exists(instances() / "X"));
}

TEST_F(Lifecycle, CreateSkipsTakenNames) {
  // Trace of the counter: the first "Same" is free, the second finds Same and the file Same-1
  // taken and gets Same-2, and "Same." loses its dot, so it competes for the same base and gets
  // Same-3. The name in the config stays without a counter. A blank name falls back to "Build".
  write_file(instances() / "Same-1", "a file takes the name too");
  const auto a = create("Same");
  const auto b = create("Same");
  const auto c = create("Same.");
  EXPECT_EQ(dir_of(a).filename(), "Same");
  EXPECT_EQ(dir_of(b).filename(), "Same-2");
  EXPECT_EQ(dir_of(c).filename(), "Same-3");
  EXPECT_EQ(b["name"], "Same");
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(dir_of(create("  ")).filename(), "Build");
}

TEST_F(Lifecycle, ProfilesCreatedAtOnceWithOneNameGetFoldersOfTheirOwn) {
  constexpr int kCount = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates; that is why no lock is needed.
  std::vector<std::expected<ProfileSummary, std::string>> made(kCount);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing i while the threads run.
  for (int i = 0; i < kCount; ++i)
    threads.emplace_back([&, i] {
      made[i] = create_profile(folders, "Twin", "1.20.1", "vanilla", std::nullopt, std::nullopt, std::nullopt,
                               std::chrono::system_clock::now());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> dirs;
  for (const auto& m : made) {
    ASSERT_TRUE(m) << m.error();
    dirs.insert(m->directory);
    // Each folder holds the config of the profile that claimed it.
    EXPECT_EQ(stored(fsys::path(m->directory)).id, m->id);
  }
  // If finding a free name and claiming it were separate steps, two threads could both settle on
  // "Twin" and the set would hold fewer than eight folders.
  EXPECT_EQ(dirs.size(), std::size_t{kCount});
  EXPECT_EQ(ok("get_profiles").size(), std::size_t{kCount});
}

TEST_F(Lifecycle, CreateCopiesTheIcon) {
  const fsys::path source = root / "pick.jpg";
  write_file(source, "JPEGBYTES");
  const auto s = create("Iconic", {{"iconSourcePath", source.native()}});
  // The copy is called icon.png whatever the source is called, and its bytes are unchanged: the
  // .jpg is copied, not converted. icon_path points at this copy, so the profile doesn't depend on
  // the picked file.
  const fsys::path icon = dir_of(s) / "icon.png";
  EXPECT_EQ(s["icon_path"], icon.native());
  EXPECT_EQ(*read_file(icon), "JPEGBYTES");
  EXPECT_EQ(stored(dir_of(s)).icon_path, icon.native());

  // A missing source is no icon and no error; a folder fails after the folder was made.
  const auto plain = create("Plain", {{"iconSourcePath", (root / "nope.png").native()}});
  EXPECT_TRUE(plain["icon_path"].is_null());
  fsys::create_directories(root / "a-folder");
  auto failed = run("create_profile", {{"name", "Dir icon"}, {"gameVersion", "1"}, {"loader", "vanilla"},
                                       {"iconSourcePath", (root / "a-folder").native()}});
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.text.starts_with("Не удалось скопировать иконку сборки: ")) << failed.text;
  EXPECT_TRUE(fsys::is_directory(instances() / "Dir icon" / "mods"));
  // The icon is copied after the folders are made and before the config is written, so this
  // failure leaves a folder with no config.json.
  EXPECT_FALSE(fsys::exists(instances() / "Dir icon" / "config.json"));
}

TEST_F(Lifecycle, RenameMovesTheFolderAfterTheName) {
  const auto s = create("Old");
  const std::string id = s["id"];
  // The slash can't be part of a folder name and becomes "_", while the config keeps the name as
  // typed.
  ASSERT_TRUE(run("rename_profile", {{"id", id}, {"name", "New / Name"}}).ok);
  EXPECT_FALSE(fsys::exists(instances() / "Old"));
  EXPECT_EQ(stored(instances() / "New _ Name").name, "New / Name");

  // Trailing dots or spaces only: same folder, config rewritten.
  ASSERT_TRUE(run("rename_profile", {{"id", id}, {"name", "New / Name.. "}}).ok);
  EXPECT_EQ(stored(instances() / "New _ Name").name, "New / Name.. ");

  // A taken name gets a counter; a folder that is already base-N stays.
  create("Taken");
  ASSERT_TRUE(run("rename_profile", {{"id", id}, {"name", "Taken"}}).ok);
  EXPECT_EQ(stored(instances() / "Taken-1").id, id);
  const auto three = create("Three");
  // The folder is moved by hand, so its name no longer matches what create_profile chose. "Three"
  // is free at this point, and the rename must still leave Three-3 alone because it already fits
  // the base name.
  fsys::rename(dir_of(three), instances() / "Three-3");
  ASSERT_TRUE(run("rename_profile", {{"id", three["id"]}, {"name", "Three"}}).ok);
  EXPECT_TRUE(fsys::exists(instances() / "Three-3" / "config.json"));

  // A legacy folder named after the id is renamed too, and play time survives the move.
  const auto legacy = make_profile("AbC123xyz789", config("AbC123xyz789", "Legacy"));
  // A play time other than the initial 0 is needed, or a config rebuilt from scratch during the
  // rename would go unnoticed.
  ASSERT_TRUE(update_profile_config(legacy, [](InstanceConfig& c) { c.play_time_seconds = 99; }));
  ASSERT_TRUE(run("rename_profile", {{"id", "AbC123xyz789"}, {"name", "Renamed"}}).ok);
  EXPECT_EQ(stored(instances() / "Renamed").play_time_seconds, 99u);
  EXPECT_FALSE(fsys::exists(legacy));
}

TEST_F(Lifecycle, RenameErrors) {
  // Two different failures: "ghost" could be a folder name but has no config behind it, while ".."
  // is not accepted as a folder name at all.
  EXPECT_EQ(run("rename_profile", {{"id", "ghost"}, {"name", "x"}}).text, "config.json сборки не найден");
  EXPECT_FALSE(fsys::exists(instances() / "ghost"));
  EXPECT_EQ(run("rename_profile", {{"id", ".."}, {"name", "x"}}).text, "Папка сборки не найдена");
  write_file(instances() / "Broken" / "config.json", "{");
  // The backup has to be broken too. With a readable copy the config would load from it, and the
  // expected message is the one about the backup, the last file tried.
  write_file(instances() / "Broken" / "config.json.bak", "{");
  // The folder is found by its name (a legacy lookup), but its config does not read.
  const auto broken = run("rename_profile", {{"id", "Broken"}, {"name", "x"}}).text;
  EXPECT_TRUE(broken.starts_with("Ошибка разбора config.json backup ")) << broken;
}

TEST_F(Lifecycle, DeleteClearsTheSelectionFirst) {
  const auto a = create("A");
  const auto b = create("B");
  ASSERT_TRUE(run("set_selected_profile", {{"id", a["id"]}}).ok);
  // The profile that is not selected goes first, so that the selection can be seen to survive;
  // then the selected one goes, and the selection file must disappear with it.
  ASSERT_TRUE(run("delete_profile", {{"id", b["id"]}}).ok);
  EXPECT_FALSE(fsys::exists(dir_of(b)));
  EXPECT_EQ(ok("get_selected_profile")["id"], a["id"]);  // another profile's selection stays
  ASSERT_TRUE(run("delete_profile", {{"id", a["id"]}}).ok);
  EXPECT_FALSE(fsys::exists(dir_of(a)));
  EXPECT_FALSE(fsys::exists(folders.data / "selected_profile.json"));
  EXPECT_EQ(run("delete_profile", {{"id", a["id"]}}).text, "Папка сборки не найдена");
}

TEST_F(Lifecycle, DeleteNeverLeavesTheInstancesFolder) {
  create("Keep");
  // Joined onto the instances folder, "" and "." would mean that folder itself, ".." and "../.."
  // folders above it, and "a/b" a nested path. Deleting any of the first four would take "Keep"
  // along.
  for (const char* id : {"", ".", "..", "../..", "a/b"}) {
    EXPECT_EQ(run("delete_profile", {{"id", id}}).text, "Папка сборки не найдена") << id;
  }
  EXPECT_TRUE(fsys::exists(instances() / "Keep" / "config.json"));
}

TEST_F(Lifecycle, ChangeVersionChecks) {
  const auto fabric = create("Fab");
  const std::string id = fabric["id"];
  // The rows share one profile, so none of them may change it. The fourth compares trimmed values:
  // " 1.20.1 " and "0.15.0 " equal the stored version and count as no change.
  const struct {
    Json args;
    const char* error;
  } refusals[] = {
      {{{"id", id}, {"gameVersion", "  "}, {"loaderVersion", "1"}}, "Версия Minecraft не указана"},
      {{{"id", id}, {"gameVersion", "1.21"}}, "Для модового загрузчика нужно указать его версию"},
      {{{"id", id}, {"gameVersion", "1.21"}, {"loaderVersion", " "}}, "Для модового загрузчика нужно указать его версию"},
      {{{"id", id}, {"gameVersion", " 1.20.1 "}, {"loaderVersion", "0.15.0 "}}, "Сборка уже использует выбранную версию"},
      {{{"id", "ghost"}, {"gameVersion", "1.21"}}, "config.json сборки не найден"},
  };
  for (const auto& r : refusals) EXPECT_EQ(run("change_profile_version", r.args).text, r.error) << r.args;
  // The saves folder serves as the marker because a newly created profile doesn't have one.
  EXPECT_FALSE(fsys::exists(dir_of(fabric) / "saves"));  // refused before anything was lifted
  EXPECT_FALSE(fsys::exists(instances() / "ghost"));

  // Vanilla: no loader version needed, and a given one is not stored; its own version with a
  // loader version given is written again.
  const auto vanilla = ok("create_profile", {{"name", "Van"}, {"gameVersion", "1.20.1"}, {"loader", "vanilla"}});
  const auto changed = ok("change_profile_version", {{"id", vanilla["id"]}, {"gameVersion", "1.21"}, {"loaderVersion", "x"}});
  EXPECT_EQ(changed["game_version"], "1.21");
  EXPECT_TRUE(changed["loader_version"].is_null());
  // The loader version "x" from the call before was dropped, so asking for 1.21 without one
  // matches what is stored.
  EXPECT_EQ(run("change_profile_version", {{"id", vanilla["id"]}, {"gameVersion", "1.21"}}).text,
            "Сборка уже использует выбранную версию");
  EXPECT_TRUE(run("change_profile_version", {{"id", vanilla["id"]}, {"gameVersion", "1.21"}, {"loaderVersion", "x"}}).ok);
}

TEST_F(Lifecycle, ChangeVersionLiftsNestedDataAndClearsTheRemapCache) {
  auto c = config("fab000000001", "Fab");
  c.loader = " Fabric ";  // treated as fabric, stored as it is
  c.loader_version = "0.14";
  // The old version matters below: nested data lies in a folder named 1.19.2, so the lift has to
  // use the version from the stored config, not the requested 1.20.4. Saving the new version
  // before lifting would leave nested.jar where it is.
  c.game_version = "1.19.2";
  c.play_time_seconds = 500;
  const auto dir = make_profile("Fab", c);
  write_file(dir / "1.19.2" / "mods" / "nested.jar", "n");
  write_file(dir / ".minecraft" / "options.txt", "lang:en");
  // Only the remappedJars folder is to go; keep.txt beside it shows that the rest of .fabric is
  // left alone.
  write_file(dir / ".fabric" / "remappedJars" / "x.jar", "r");
  write_file(dir / ".fabric" / "keep.txt", "k");

  // The spaces around both versions must be trimmed before they are stored, unlike those in the
  // loader name, which come back unchanged.
  const auto s = ok("change_profile_version", {{"id", "fab000000001"}, {"gameVersion", " 1.20.4 "}, {"loaderVersion", " 0.15.7 "}});
  EXPECT_EQ(s["game_version"], "1.20.4");
  EXPECT_EQ(s["loader_version"], "0.15.7");
  EXPECT_EQ(s["loader"], " Fabric ");
  EXPECT_EQ(s["play_time_seconds"], 500);
  // The one mod is the lifted nested.jar, so the summary has to be built after the lift.
  EXPECT_EQ(s["mods_count"], 1);
  EXPECT_EQ(*read_file(dir / "mods" / "nested.jar"), "n");
  EXPECT_EQ(*read_file(dir / "options.txt"), "lang:en");
  EXPECT_TRUE(fsys::exists(dir / "1.19.2" / "mods" / "nested.jar"));  // lifted, not moved
  EXPECT_FALSE(fsys::exists(dir / ".fabric" / "remappedJars"));
  EXPECT_TRUE(fsys::exists(dir / ".fabric" / "keep.txt"));
  // Read from disk again, because a correct answer alone wouldn't prove that the new versions were
  // saved.
  const InstanceConfig after = stored(dir);
  EXPECT_EQ(after.game_version, "1.20.4");
  EXPECT_EQ(after.loader_version, "0.15.7");
}

}  // namespace
