// The settings service: reading with fallbacks and game-folder reconciliation, saving with its
// side effects, resetting, and the memory figure.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Runs the settings service against a temporary launcher home and checks the files it leaves and
// the calls it makes to the shell. The game folder is kept in two places: settings.json holds the
// whole record, and the sidecar mirrors the folder alone. Reading may take the folder from the
// sidecar, writing updates both, and set_settings also moves data and informs the shell. The tests
// therefore check both files after most steps.
class SettingsService : public tarnwick::testing::LauncherHome {
protected:
  fsys::path settings_file() const { return data() / "settings.json"; }
  fsys::path sidecar() const { return data() / "game_directory.json"; }
  static std::string sidecar_text(const std::string& folder) {
    return json::to_pretty(GameDirectorySidecar{folder});
  }
  // Differs from the defaults in the folder alone, so whole records can be compared.
  Settings with_game_dir(std::optional<std::string> dir) const {
    Settings s = default_settings();
    s.game_directory = std::move(dir);
    return s;
  }
};

TEST_F(SettingsService, ReadingFallsBackToBackupThenDefaults) {
  EXPECT_EQ(get_settings(folders), default_settings());

  const std::string good = "{\"ram_mb\": 8192}";
  struct Case {
    const char* name;
    std::optional<std::string> main;
    std::optional<std::string> bak;
    std::uint32_t ram;
  };
  // The figures tell the sources apart: 8192 is the expected file, 1024 a backup that should have
  // lost, and 4096 the default.
  const Case cases[] = {
      {"main wins", good, "{\"ram_mb\": 1024}", 8192},
      {"blank main", " \n\t ", good, 8192},
      {"missing main", std::nullopt, good, 8192},
      // A corrupt main file must not hide a good backup (the next write would rotate it away).
      {"corrupt main", "{\"ram_mb\": 8192,", good, 8192},
      {"wrong type in main", "{\"ram_mb\": \"8192\"}", good, 8192},
      {"invalid UTF-8 main", std::string("{\"interface_language\": \"\xff\"}"), good, 8192},
      {"both corrupt", "nope", "[1,2", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are cleared first, so a case that leaves one out does not see the one before it.
    fsys::remove(settings_file());
    fsys::remove(settings_file().string() + ".bak");
    if (c.main) write_file(settings_file(), *c.main);
    if (c.bak) write_file(settings_file().string() + ".bak", *c.bak);
    EXPECT_EQ(get_settings(folders).ram_mb, c.ram);
  }
}

TEST_F(SettingsService, WriteStoresPrettySettingsAndTheSidecar) {
  // The record keeps the padding in settings.json, while the sidecar gets the trimmed path.
  Settings s = with_game_dir("  " + (root / "games").string() + "  ");
  s.ram_mb = 6144;
  ASSERT_TRUE(write_settings(folders, s));
  EXPECT_EQ(read_file(settings_file()), json::to_pretty(s));
  EXPECT_EQ(read_file(sidecar()), sidecar_text((root / "games").string()));
  // The sidecar is three lines, null for the default folder.
  ASSERT_TRUE(write_settings(folders, with_game_dir("   ")));
  EXPECT_EQ(read_file(sidecar()), "{\n  \"game_directory\": null\n}");
  // The second write replaced an existing settings.json, which leaves a backup beside it.
  EXPECT_TRUE(fsys::exists(settings_file().string() + ".bak"));
}

TEST_F(SettingsService, WritersFailWithoutADataFolder) {
  // A default-constructed Folders knows no data folder. Writing reports that, while reading still
  // answers with the defaults.
  const tarnwick::Folders unknown;
  EXPECT_EQ(write_settings(unknown, default_settings()).error(), "Не удалось получить папку данных");
  EXPECT_EQ(get_settings(unknown), default_settings());
}

TEST_F(SettingsService, LostCustomFolderIsRecoveredFromTheSidecar) {
  const auto custom = root / "custom";
  make_profile(custom / "instances", "Build", "p1");
  // The padded path has to be trimmed before the folder is looked up.
  write_file(sidecar(), sidecar_text("  " + custom.string() + " "));

  Settings got = get_settings(folders);  // settings.json is missing
  EXPECT_EQ(got.game_directory, custom.string());
  // Comparing the whole record shows that recovery changed the folder and nothing else.
  EXPECT_EQ(with_game_dir(custom.string()), got);
  EXPECT_FALSE(fsys::exists(settings_file()));  // the answer changes, the file is not rewritten

  // A folder that counts only through a config.json.bak also counts.
  fsys::remove(custom / "instances" / "Build" / "config.json");
  write_file(custom / "instances" / "Build" / "config.json.bak", config_text("p1"));
  EXPECT_EQ(get_settings(folders).game_directory, custom.string());
}

TEST_F(SettingsService, SidecarWithoutProfilesOrOwnFolderWithProfilesKeepsTheSettings) {
  const auto custom = root / "custom";
  // An instances folder without a profile in it is not enough for recovery.
  fsys::create_directories(custom / "instances");
  write_file(custom / "instances" / "plain-file", "x");  // a file is no profile
  write_file(sidecar(), sidecar_text(custom.string()));
  EXPECT_EQ(get_settings(folders).game_directory, std::nullopt);

  // The sidecar's folder would now qualify, so the result below depends on the default folder
  // having a profile of its own.
  make_profile(custom / "instances", "B", "p");
  make_profile(default_game() / "instances", "Own", "own");  // the settings' own folder has profiles
  EXPECT_EQ(get_settings(folders).game_directory, std::nullopt);
}

TEST_F(SettingsService, FirstReadCreatesAMissingSidecar) {
  // There is no sidecar yet. The read creates it from the trimmed path but returns the folder text
  // as stored.
  write_file(settings_file(), json::to_pretty(with_game_dir(" /games/x ")));
  EXPECT_EQ(get_settings(folders).game_directory, " /games/x ");  // the record keeps its text
  EXPECT_EQ(read_file(sidecar()), sidecar_text("/games/x"));
  // With the default folder there is nothing to mirror.
  fsys::remove(sidecar());
  write_file(settings_file(), "{}");
  get_settings(folders);
  EXPECT_FALSE(fsys::exists(sidecar()));
}

TEST_F(SettingsService, SetSettingsWithSameFolderRunsTheMigrationAndTheShell) {
  write_file(data() / "instances" / "Old" / "config.json", config_text("old"));  // older layout
  Settings s = default_settings();
  s.minimize_to_tray_on_close = true;
  s.interface_language = "en";
  s.autostart_enabled = true;
  // The folder stays the default, so no move between game folders takes place, yet the older
  // data/instances content is still brought into the game folder.
  ASSERT_TRUE(set_settings(folders, s));
  EXPECT_EQ(get_settings(folders), s);
  EXPECT_TRUE(fsys::exists(default_game() / "instances" / "Old" / "config.json"));
  EXPECT_FALSE(fsys::exists(data() / "instances"));
  ASSERT_EQ(shell->tray_calls.size(), 1u);
  EXPECT_TRUE(shell->tray_calls[0].minimize_to_tray);
  EXPECT_EQ(shell->tray_calls[0].language, "en");
  // One call is expected, carrying the new value.
  EXPECT_EQ(shell->autostart_calls, std::vector<bool>{true});
}

TEST_F(SettingsService, ChangedFolderMovesTheDataWithoutOverwriting) {
  make_profile(default_game() / "instances", "A", "a");
  write_file(default_game() / "libraries" / "lib.jar", "old-lib");
  write_file(default_game() / "launcher_profiles.json", "old");
  write_file(default_game() / "backups" / "a" / "b.zip", "zip");
  const auto target = root / "new-games";
  // These two files share their names with files in the old folder, so the move meets a conflict
  // both inside a folder and at the top level.
  write_file(target / "libraries" / "lib.jar", "kept");
  write_file(target / "launcher_profiles.json", "kept-too");

  ASSERT_TRUE(set_settings(folders, with_game_dir(target.string())));
  EXPECT_EQ(read_file(target / "libraries" / "lib.jar"), "kept");
  EXPECT_EQ(read_file(default_game() / "libraries" / "lib.jar"), "old-lib");  // the source copy stays
  EXPECT_EQ(read_file(target / "launcher_profiles.json"), "kept-too");
  // Without a conflict the profile is moved as usual, even though other items had to stay behind.
  EXPECT_TRUE(fsys::exists(target / "instances" / "A" / "config.json"));
  EXPECT_TRUE(fsys::exists(default_game() / "backups" / "a" / "b.zip"));  // not a known folder
  EXPECT_FALSE(fsys::exists(target / "backups"));
  EXPECT_EQ(read_file(sidecar()), sidecar_text(target.string()));
  EXPECT_EQ(shell->tray_calls.size(), 1u);
}

TEST_F(SettingsService, AFailedMoveIsReportedAndTheOldFolderStoredAgain) {
  make_profile(default_game() / "instances", "A", "a");
  write_file(root / "a-file", "x");
  const auto unusable = root / "a-file" / "games";  // its parent is a file
  Settings wanted = with_game_dir(unusable.string());
  // A second changed value shows whether the failure undoes the whole save or just the folder.
  wanted.ram_mb = 3072;
  auto r = set_settings(folders, wanted);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Не удалось создать папку игры: ", 0), 0u) << r.error();
  // The file is parsed directly because get_settings may replace the folder with the sidecar's,
  // which would hide what was stored.
  const auto stored = json::from_text<Settings>(*read_file(settings_file()));
  EXPECT_EQ(stored->game_directory, std::nullopt);
  EXPECT_EQ(stored->ram_mb, 3072u);  // the rest of the save stands
  EXPECT_EQ(get_settings(folders).game_directory, std::nullopt);
  // The sidecar has to go back as well, or it would still name the unusable folder.
  EXPECT_EQ(read_file(sidecar()), "{\n  \"game_directory\": null\n}");
  // No note of the move may remain after it failed.
  EXPECT_FALSE(game_dir_move_noted(folders));
  // The shell hears of a save after the move has succeeded, so a failed one leaves tray and
  // autostart alone.
  EXPECT_TRUE(shell->tray_calls.empty());
  EXPECT_TRUE(shell->autostart_calls.empty());
  EXPECT_TRUE(fsys::exists(default_game() / "instances" / "A" / "config.json"));
}

TEST_F(SettingsService, NestedFolderIsRefusedBeforeAnythingIsStored) {
  make_profile(default_game() / "instances", "A", "a");
  // Writing first makes both files exist, so they can be compared after each refusal.
  ASSERT_TRUE(write_settings(folders, default_settings()));
  const auto before = read_file(settings_file());
  // One path is a direct child of the old folder and the other lies deep inside a profile. Either
  // would have the folder moved into itself.
  for (const fsys::path& inside : {default_game() / "nested", default_game() / "instances" / "A" / "x"}) {
    SCOPED_TRACE(inside.string());
    auto r = set_settings(folders, with_game_dir(inside.string()));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("находится внутри старой"), std::string::npos) << r.error();
    EXPECT_EQ(read_file(settings_file()), before);
    EXPECT_EQ(read_file(sidecar()), "{\n  \"game_directory\": null\n}");
    // The refusal comes before the target is created.
    EXPECT_FALSE(fsys::exists(inside));
  }
  EXPECT_TRUE(shell->tray_calls.empty());
  // The same folder spelled with a trailing separator is no nesting.
  EXPECT_TRUE(set_settings(folders, with_game_dir(default_game().string() + "/")));
}

TEST_F(SettingsService, ResetMovesTheDataBackAndKeepsJavaSettings) {
  const auto custom = root / "custom";
  Settings s = with_game_dir(custom.string());
  s.ram_mb = 2048;
  // write_settings stores the custom folder without moving anything, so the profile can be placed
  // there by hand.
  ASSERT_TRUE(write_settings(folders, s));
  make_profile(custom / "instances", "A", "a");
  write_file(data() / "java-settings.json", "{\"xmx\": \"4G\"}");

  auto reset = reset_settings_to_default(folders);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(*reset, default_settings());
  EXPECT_EQ(get_settings(folders), default_settings());
  EXPECT_TRUE(fsys::exists(default_game() / "instances" / "A" / "config.json"));
  // The text is compared unchanged: rewriting the record would have added its other fields.
  EXPECT_EQ(read_file(data() / "java-settings.json"), "{\"xmx\": \"4G\"}");
  EXPECT_EQ(read_file(sidecar()), "{\n  \"game_directory\": null\n}");
  ASSERT_EQ(shell->tray_calls.size(), 1u);
  // The shell is told the default values, not those stored before the reset.
  EXPECT_FALSE(shell->tray_calls[0].minimize_to_tray);
  EXPECT_EQ(shell->tray_calls[0].language, "ru");
}

TEST(SystemMemory, RoundsDownToWholeGibibytesAndNeverAnswersZero) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  // Whole gibibytes are counted with a floor of 1. One byte below 8 GiB gives 7, and 512 MiB would
  // round to 0 but gives 1. The largest 64-bit value gives 2^34 - 1, so rounding must not
  // overflow.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {16 * gib, 16}, {8 * gib - 1, 7}, {512ull << 20, 1}, {1, 1}, {gib - 1, 1}, {gib, 1}, {UINT64_MAX, UINT64_MAX / gib},
  };
  for (auto [bytes, want] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(*get_system_memory_gb(platform::FixedMemory(bytes)), want);
  }
  // Zero bytes means the size is unknown, so it is an error and is not raised to 1.
  EXPECT_EQ(get_system_memory_gb(platform::FixedMemory(0)).error(), "Не удалось определить объём памяти системы");
  EXPECT_GE(*get_system_memory_gb(platform::system_memory()), 1u);  // the real machine
}

}  // namespace
