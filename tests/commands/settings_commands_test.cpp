// The settings rows: their argument keys, and the launcher's folders of the command environment.
#include "commands/settings_commands.hpp"

#include "commands/profile_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <tuple>

#include "core/fs_faults.hpp"
#include "core/json.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/records.hpp"
#include "support/command_runner.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::commands::settings_group {
namespace {

namespace fs = std::filesystem;

// Ties the settings rows to a throwaway set of folders. GoogleTest builds a new fixture for each
// test, so no settings file carries over from one test to the next, while within a test env and
// home stay the same: what one run() stores, a later run() reads back.
struct SettingsCommandsTest : ::testing::Test {
  testing::TempDir home{"settings-commands"};
  Env env;
  void SetUp() override { env.folders = testing::folders_under(home.path()); }
  // The answer's text is compacted JSON on success and a plain message on failure, so callers
  // check ok before they parse it.
  testing::CommandAnswer run(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    return testing::run_command_row(commands, env, std::move(cmd), std::move(args));
  }
};

TEST_F(SettingsCommandsTest, ArgumentsReachTheServicesInTheGivenFolders) {
  settings::Settings s = settings::default_settings();
  s.ram_mb = 3072;
  // The argument is built through the record's own writer, so it has the keys that writer emits.
  // ASSERT is used because the reads below compare against what this call stored.
  ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(s))}}).ok);
  EXPECT_TRUE(fs::exists(env.folders.data / "settings.json"));
  EXPECT_EQ(run("get_settings").text, tarnwick::json::to_compact(s));
  EXPECT_EQ(run("get_effective_settings").text, tarnwick::json::to_compact(s));  // "profileId" may be left out

  // The id "p1" differs from the folder name "P" on purpose: the rows called with "p1" can find
  // this build only through the id inside config.json.
  const fs::path profile = env.folders.data / "game" / "instances" / "P";
  testing::write_file(profile / "config.json",
                      R"({"id":"p1","name":"P","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  // This file names ram_mb alone. The effective settings for p1 must therefore give 1024 where the
  // launcher's own record says 3072.
  testing::write_file(profile / "settings.json", R"({"ram_mb": 1024})");
  EXPECT_EQ(nlohmann::json::parse(run("get_effective_settings", {{"profileId", "p1"}}).text)["ram_mb"], 1024);

  // The Java settings are stored for p1 and then read back both ways: the build's row gives "3G",
  // while the launcher-wide row must still give a default record, so the write did not leak out of
  // the build.
  settings::JavaSettings java;
  java.xmx = "3G";
  const auto java_json = nlohmann::json::parse(tarnwick::json::to_compact(java));
  ASSERT_TRUE(run("set_profile_java_settings", {{"id", "p1"}, {"settings", java_json}}).ok);
  EXPECT_EQ(run("get_profile_java_settings", {{"id", "p1"}}).text, tarnwick::json::to_compact(java));
  EXPECT_EQ(run("get_java_settings").text, tarnwick::json::to_compact(settings::JavaSettings{}));

  // Nothing here creates "out", so a successful export has made the parent folder itself.
  const fs::path backup = home / "out" / "backup.json";
  // The braced {"play"} becomes a JSON array of one string. It goes in under "sidebarOrder" and
  // comes back from the import as "sidebar_order".
  auto exported = run("export_launcher_settings_backup", {{"path", backup.native()}, {"sidebarOrder", {"play"}}});
  ASSERT_TRUE(exported.ok) << exported.text;
  // The answer is the path as a JSON string, so the expected text needs the quotes and escapes
  // that dump() adds.
  EXPECT_EQ(exported.text, nlohmann::json(backup.native()).dump());
  auto imported = run("import_launcher_settings_backup", {{"path", backup.native()}});
  ASSERT_TRUE(imported.ok) << imported.text;
  EXPECT_EQ(nlohmann::json::parse(imported.text)["sidebar_order"], nlohmann::json({"play"}));

  // The order matters: the size is asked for after the clearing, and must be 0 although cache/tmp
  // has to be there as a folder at the end.
  EXPECT_TRUE(run("clear_launcher_cache").ok);
  EXPECT_EQ(run("get_launcher_cache_size").text, "0");
  EXPECT_TRUE(fs::is_directory(env.folders.data / "cache" / "tmp"));
  // The amount depends on the machine, so success is all that can be checked.
  EXPECT_TRUE(run("get_system_memory_gb").ok);

  // The "settings" key is left out. The row must refuse and name the missing key, not store an
  // empty record.
  auto missing = run("set_profile_java_settings", {{"id", "p1"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("missing required key settings"), std::string::npos) << missing.text;
  // No build has the id "ghost". The expected text means "Build folder not found".
  EXPECT_EQ(run("open_profile_folder", {{"profileId", "ghost"}}).text, "Папка сборки не найдена");
}

// The builds the profiles row lists, by id.
std::vector<std::string> listed_ids(Env& env) {
  // The profile rows run with the same env as the settings rows, so the list comes from whichever
  // game folder the settings name at that moment.
  auto answer = testing::run_command_row(profile_group::commands, env, "get_profiles");
  // EXPECT, not ASSERT: ASSERT returns without a value, which does not compile in a function that
  // returns a vector.
  EXPECT_TRUE(answer.ok) << answer.text;
  std::vector<std::string> ids;
  // A failed answer holds a message, not JSON, and parsing it would throw. The caller then gets an
  // empty list and its own comparison fails too.
  if (answer.ok)
    for (const auto& p : nlohmann::json::parse(answer.text)) ids.push_back(p["id"].get<std::string>());
  return ids;
}

// An import keeps the current game folder whatever folder the backup names, one that exists here
// included; the save the Settings screen makes after it moves nothing.
TEST_F(SettingsCommandsTest, ImportKeepsTheGameFolder) {
  const fs::path game = env.folders.data / "game";
  testing::write_file(game / "instances" / "A" / "config.json",
                      R"({"id":"a","name":"A","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  // A file outside the builds, so that a move of the game folder would show here as well as in
  // instances.
  testing::write_file(game / "libraries" / "lib.jar", "lib");
  const fs::path existing = home / "other-games";
  fs::create_directories(existing);
  // An empty stored stands for a JSON null in the answer, meaning that no game folder of the
  // player's own is set.
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::string> stored;
  };
  // The first three values name no usable folder here: on a POSIX system the backslash path has no
  // root and is relative, like "games/here". The last one does exist, so an import that merely
  // tested for existence would accept it and a later save would move the game there.
  const Case cases[] = {
      {"windows path", R"(C:\Users\Player\AppData\Roaming\Tarnwick\game)", std::nullopt},
      {"missing folder", (home / "gone").native(), std::nullopt},
      {"relative path", "games/here", std::nullopt},
      {"absolute existing folder", existing.native(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the stored record back to the defaults, so that a case does not start from what the
    // previous one imported.
    ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).ok);
    settings::Settings in_file = settings::default_settings();
    in_file.game_directory = c.value;
    const fs::path file = home / "backup.json";
    // The backup is a bare settings record, not a file made by the export row, and the import
    // still answers with it under "settings".
    testing::write_file(file, tarnwick::json::to_pretty(in_file));

    auto imported = run("import_launcher_settings_backup", {{"path", file.native()}});
    ASSERT_TRUE(imported.ok) << imported.text;
    const auto settings_json = nlohmann::json::parse(imported.text)["settings"];
    EXPECT_EQ(settings_json["game_directory"], c.stored ? nlohmann::json(*c.stored) : nlohmann::json());
    // The answer could be right while the file is wrong, so the stored record is read back and
    // must name the same folder.
    EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["game_directory"], settings_json["game_directory"]);
    // The Settings screen saves the imported record right away.
    ASSERT_TRUE(run("set_settings", {{"settings", settings_json}}).ok);

    EXPECT_EQ(testing::read_file(game / "libraries" / "lib.jar"), "lib");
    EXPECT_TRUE(fs::exists(game / "instances" / "A" / "config.json"));
    // A relative path resolves against the test process's current folder, so that is where a
    // wrongly accepted "games/here" would turn up.
    EXPECT_FALSE(fs::exists(fs::current_path() / "games" / "here"));
    EXPECT_FALSE(fs::exists(home / "gone"));
    // An empty folder shows that neither the import nor the save after it moved files into the
    // path the backup named.
    EXPECT_TRUE(fs::is_empty(existing));
    EXPECT_EQ(listed_ids(env), std::vector<std::string>{"a"});
    // Nor does the next start's migration.
    ASSERT_TRUE(settings::migrate_game_data(env.folders));
    EXPECT_TRUE(fs::is_empty(existing));
  }
}

// A new game folder inside the current one is refused before settings.json or its sidecar change,
// and the builds stay where they are and listed.
// A move to another drive that runs out of space half-way is taken back: every build is listed from
// the old folder, which the settings name again, now and after a restart.
TEST_F(SettingsCommandsTest, AMoveThatRunsOutOfSpaceLeavesThePlayerWhereTheBuildsAre) {
  const fs::path game = env.folders.data / "game";
  for (const char* id : {"a", "b"}) {
    // Folder and display name are the id in upper case: "a" lives in "A", "b" in "B".
    const std::string name = std::string(1, static_cast<char>(std::toupper(*id)));
    testing::write_file(game / "instances" / name / "config.json",
                        "{\"id\":\"" + std::string(id) +
                            "\",\"name\":\"" + name + "\",\"game_version\":\"1.20.1\",\"loader\":\"vanilla\",\"created_at\":1}");
    testing::write_file(game / "instances" / name / "saves" / "w" / "level.dat", "level " + name);
  }
  testing::write_file(game / "libraries" / "lib.jar", std::string(100000, 'l'));
  testing::write_file(game / "screenshots" / "last.png", std::string(100000, 's'));  // after the builds
  testing::write_file(game / "options.txt", "fov:70");
  const fs::path target = home / "other-drive" / "games";
  // The target already has a libraries folder. Taking the move back must therefore remove the
  // files it brought, not the folder as a whole.
  testing::write_file(target / "libraries" / "theirs.jar", "theirs");  // what stood there before stays

  // Makes each rename of the move fail as it would between two drives, which forces the copying
  // path even though both folders lie under one temp root. The hook outlives this call, so it is
  // reset below before the checks.
  settings::set_move_rename_for_testing([](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::cross_device_link);
  });
  {
    tarnwick::fs::faults::ScopedClear clear;
    // The copy of last.png fails with "no space" while other files copy normally, so the move
    // stops with part of its work already at the target.
    tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::copy, "last.png", std::errc::no_space_on_device);
    settings::Settings moved = settings::default_settings();
    moved.game_directory = target.native();
    auto answer = run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(moved))}});
    ASSERT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("last.png"), std::string::npos) << answer.text;
  }
  settings::set_move_rename_for_testing({});

  // The same checks run twice. At the end of the first pass env is replaced by one that keeps the
  // folders alone, so the second pass cannot lean on state held in memory and must find the same
  // answer on disk.
  for (const char* when : {"after the error", "after a restart"}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["game_directory"], nlohmann::json());
    auto ids = listed_ids(env);
    // The order of the list is not part of what is tested, so the ids are sorted before the
    // comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    env = Env{.folders = env.folders};
  }
  EXPECT_EQ(testing::read_file(game / "instances" / "B" / "saves" / "w" / "level.dat"), "level B");
  EXPECT_EQ(testing::read_file(game / "libraries" / "lib.jar"), std::string(100000, 'l'));
  EXPECT_EQ(testing::read_file(game / "options.txt"), "fov:70");
  // The sidecar is compared byte for byte: null means that the default game folder is in force
  // again.
  EXPECT_EQ(testing::read_file(env.folders.data / "game_directory.json"), "{\n  \"game_directory\": null\n}");
  EXPECT_FALSE(fs::exists(env.folders.data / "game_dir_move.json"));
  // What the target did not have before must be gone entirely, whereas libraries stays with
  // theirs.jar and without the copied lib.jar.
  EXPECT_FALSE(fs::exists(target / "instances"));
  EXPECT_FALSE(fs::exists(target / "options.txt"));
  EXPECT_EQ(testing::read_file(target / "libraries" / "theirs.jar"), "theirs");
  EXPECT_FALSE(fs::exists(target / "libraries" / "lib.jar"));
}

// A build whose folder name is taken at the new game folder keeps its own files under a free name
// and the move says so; the build already there keeps its own.
TEST_F(SettingsCommandsTest, AMoveNeverMergesTwoBuilds) {
  const auto config = [](const std::string& id, const std::string& name) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name +
           "\",\"game_version\":\"1.20.1\",\"loader\":\"vanilla\",\"created_at\":1}";
  };
  const fs::path game = env.folders.data / "game";
  const fs::path target = home / "other-games";
  // Both game folders get a build "A" with the same file paths but different ids and world texts,
  // so any overwritten or mixed file shows in its contents.
  for (const auto& [dir, id, world] : {std::tuple{game, "mine", "my world"}, std::tuple{target, "theirs", "their world"}}) {
    testing::write_file(dir / "instances" / "A" / "config.json", config(id, "A"));
    testing::write_file(dir / "instances" / "A" / "saves" / "w" / "level.dat", world);
    testing::write_file(dir / "instances" / "A" / "saves" / "w" / "region" / "r.0.0.mca", world);
  }
  // Only the moved build has this file. If it appeared in the target's own "A", the two folders
  // would have been merged.
  testing::write_file(game / "instances" / "A" / "options.txt", "fov:90");
  // "A-1" is taken as well, so the search for a free name has to go on: A is taken, A-1 is taken,
  // A-2 is free.
  testing::write_file(target / "instances" / "A-1" / "config.json", config("other", "A-1"));
  std::vector<nlohmann::json> finished;
  // Must be set before the save, since the events come during the move. An event without
  // "finished" reads as null here, which is not equal to true, so it is not kept.
  env.send_event = [&](std::string_view event, std::string_view payload) {
    auto p = nlohmann::json::parse(payload);
    if (event == "game-dir-move-progress" && p["finished"] == true) finished.push_back(p);
  };

  settings::Settings moved = settings::default_settings();
  moved.game_directory = target.native();
  auto answer = run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(moved))}});
  ASSERT_TRUE(answer.ok) << answer.text;

  auto ids = listed_ids(env);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"mine", "other", "theirs"}));
  EXPECT_EQ(testing::read_file(target / "instances" / "A" / "saves" / "w" / "level.dat"), "their world");
  EXPECT_EQ(testing::read_file(target / "instances" / "A" / "saves" / "w" / "region" / "r.0.0.mca"), "their world");
  EXPECT_FALSE(fs::exists(target / "instances" / "A" / "options.txt"));
  const fs::path mine = target / "instances" / "A-2";
  EXPECT_EQ(testing::read_file(mine / "saves" / "w" / "level.dat"), "my world");
  EXPECT_EQ(testing::read_file(mine / "saves" / "w" / "region" / "r.0.0.mca"), "my world");
  EXPECT_EQ(testing::read_file(mine / "options.txt"), "fov:90");
  EXPECT_FALSE(fs::exists(game / "instances" / "A"));
  // ASSERT guards the index on the next line, and one entry means that the end of the move was
  // reported once.
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["renamed_builds"], nlohmann::json::parse(R"([{"from":"A","to":"A-2"}])"));
}

TEST_F(SettingsCommandsTest, NestedGameFolderIsRefusedBeforeAnythingIsStored) {
  const fs::path game = env.folders.data / "game";
  testing::write_file(game / "instances" / "A" / "config.json",
                      R"({"id":"a","name":"A","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  // Writes settings.json and its sidecar first, so there is something stored to compare with after
  // the refusal.
  ASSERT_TRUE(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).ok);
  const auto before = testing::read_file(env.folders.data / "settings.json");
  const auto sidecar_before = testing::read_file(env.folders.data / "game_directory.json");

  settings::Settings nested = settings::default_settings();
  // The new folder lies inside the one to be moved, so the move would have to put the game folder
  // into itself.
  nested.game_directory = (game / "instances" / "deeper").native();
  auto refused = run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(nested))}});
  ASSERT_FALSE(refused.ok);
  // The fragment means "is inside the old one", which ties the refusal to the nesting and not to
  // some other error.
  EXPECT_NE(refused.text.find("находится внутри старой"), std::string::npos) << refused.text;
  // Equal bytes in both files show that the check comes before the first write.
  EXPECT_EQ(testing::read_file(env.folders.data / "settings.json"), before);
  EXPECT_EQ(testing::read_file(env.folders.data / "game_directory.json"), sidecar_before);
  EXPECT_FALSE(fs::exists(game / "instances" / "deeper"));
  EXPECT_EQ(listed_ids(env), std::vector<std::string>{"a"});
  EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["game_directory"], nlohmann::json());
}

TEST_F(SettingsCommandsTest, AnUnreadableSettingsFileIsAnErrorAndNoSaveWritesOverIt) {
  settings::Settings s = settings::default_settings();
  s.ram_mb = 6144;
  const auto stored = nlohmann::json::parse(tarnwick::json::to_compact(s));
  const fs::path file = env.folders.data / "settings.json";
  // Differs from the stored record in ram_mb alone, 2048 against 6144, so a save that got through
  // would be visible in the last check.
  auto fresh = stored;
  fresh["ram_mb"] = 2048;

  struct Case {
    const char* name;
    std::function<void()> make_unreadable;
  };
  // In the first case the file stays intact and just its reading fails. In the second there is no
  // file to read at all, and the folder is not empty, so its loss would be noticed.
  for (const Case& c : {Case{"a read that fails",
                             [] { tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::read, "/settings.json", std::errc::permission_denied); }},
                        Case{"a folder in its place", [&] {
                               // The backup copy goes too, otherwise a readable record would
                               // remain beside the folder.
                               fs::remove(file.native() + ".bak");
                               fs::remove(file);
                               fs::create_directories(file / "inside");
                             }}}) {
    SCOPED_TRACE(c.name);
    tarnwick::fs::faults::ScopedClear clear;
    // remove_all, because the path may hold either a file or the folder that a case put there.
    fs::remove_all(file);
    ASSERT_TRUE(run("set_settings", {{"settings", stored}}).ok);
    ASSERT_TRUE(run("set_settings", {{"settings", stored}}).ok);  // a ".bak" copy too
    c.make_unreadable();

    auto read = run("get_settings");
    ASSERT_FALSE(read.ok) << read.text;
    // The text means "Error reading settings.json: ", and the reason follows it.
    EXPECT_TRUE(read.text.starts_with("Ошибка чтения settings.json: ")) << read.text;
    // Saving and resetting both have to refuse. Either would otherwise replace settings the player
    // may still get back once the file can be read.
    EXPECT_FALSE(run("set_settings", {{"settings", fresh}}).ok);
    EXPECT_FALSE(run("reset_settings_to_default").ok);
    // The fault has to be lifted first, or the check that 6144 survived could not read the file.
    tarnwick::fs::faults::clear();
    if (fs::is_directory(file)) {
      EXPECT_TRUE(fs::is_directory(file / "inside"));
    } else {
      EXPECT_EQ(nlohmann::json::parse(run("get_settings").text)["ram_mb"], 6144);
    }
  }
}

TEST_F(SettingsCommandsTest, UnknownDataFolderIsAnError) {
  // Empty folders stand for a system that gives no data folder. The first two rows answer "Could
  // not get the data folder", and open_game_folder has its own wording, "Could not get the system
  // data folder".
  env.folders = Folders{};
  EXPECT_EQ(run("set_settings", {{"settings", nlohmann::json::parse(tarnwick::json::to_compact(settings::default_settings()))}}).text,
            "Не удалось получить папку данных");
  EXPECT_EQ(run("get_launcher_cache_size").text, "Не удалось получить папку данных");
  EXPECT_EQ(run("open_game_folder").text, "Не удалось получить системную папку данных");
}

}  // namespace
}  // namespace tarnwick::commands::settings_group
