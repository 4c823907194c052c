// Java settings (launcher-wide, legacy carry-forward, per profile), the effective settings of a
// profile, and the settings backup.
#include <gtest/gtest.h>

#include <chrono>

#include "core/json.hpp"
#include "services/settings/backup.hpp"
#include "services/settings/java.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Checks reading and writing Java settings for the launcher and for single profiles, the merging
// of profile settings over launcher settings, and export and import of both in one backup file.
// Tests prepare JSON files, call the service, then compare whole values or exact file text, so an
// unexpected change in any compared field shows up. Samples that differ in one memory value reveal
// which file an answer came from. The backup tests build on the same helpers and pass in the time,
// which makes the stamps predictable.
class JavaSettingsTest : public tarnwick::testing::LauncherHome {
protected:
  static std::chrono::system_clock::time_point now() { return std::chrono::system_clock::now(); }
  fsys::path java_file() const { return data() / "java-settings.json"; }
  fsys::path legacy_file() const { return root / "data" / "com.pellmore.Tarnwick" / "Tarnwick" / "java-settings.json"; }
  fsys::path instances() const { return default_game() / "instances"; }
  // The other fields stay fixed while xmx varies, so a result equal to sample("2G") can be told
  // from sample("3G"). The Cyrillic argument also sends non-ASCII text through each write and
  // read.
  static JavaSettings sample(std::string xmx) {
    JavaSettings j;
    j.use_custom_jvm_args = true;
    j.java_path = "/opt/jdk/bin/java";
    j.xmx = std::move(xmx);
    j.jvm_args = "-Dрусский=да";
    return j;
  }
};

TEST_F(JavaSettingsTest, DefaultsWithoutAnyFileAndNothingIsWritten) {
  const JavaSettings got = get_java_settings(folders);
  EXPECT_EQ(got, JavaSettings{});
  EXPECT_EQ(got.preset, "balanced");
  EXPECT_FALSE(fsys::exists(java_file()));
}

TEST_F(JavaSettingsTest, LegacyFileIsCarriedForwardOnce) {
  // Only the legacy file exists at this point, so the first read has to find it and write its
  // content to the new location.
  write_file(legacy_file(), json::to_pretty(sample("6G")));
  EXPECT_EQ(get_java_settings(folders), sample("6G"));
  EXPECT_EQ(read_file(java_file()), json::to_pretty(sample("6G")));
  // Changing the legacy file after the carry-forward proves that it is no longer consulted; a
  // second import would answer 1G.
  write_file(legacy_file(), json::to_pretty(sample("1G")));
  EXPECT_EQ(get_java_settings(folders), sample("6G"));  // the new file answers from now on
  EXPECT_TRUE(fsys::exists(legacy_file()));      // the legacy file stays
}

TEST_F(JavaSettingsTest, CorruptFileFallsBackToItsBackup) {
  ASSERT_TRUE(set_java_settings(folders, sample("2G")));
  // The second save turns the first into the backup. Once the main file is cut short, 2G is the
  // last good value and 3G is lost.
  ASSERT_TRUE(set_java_settings(folders, sample("3G")));
  write_file(java_file(), "{\"xmx\": ");
  EXPECT_EQ(get_java_settings(folders), sample("2G"));
}

TEST_F(JavaSettingsTest, ProfileViewFallsBackToTheLauncherSettings) {
  ASSERT_TRUE(set_java_settings(folders, sample("8G")));
  const auto own = make_profile(instances(), "Own", "own");
  InstanceSettings with_java;
  with_java.java_settings = sample("2G");
  write_file(own / "settings.json", json::to_pretty(with_java));
  const auto null_java = make_profile(instances(), "Null", "null-java");
  // A readable settings file without Java settings of its own, which must fall through to the
  // launcher's 8G just as a broken file does.
  write_file(null_java / "settings.json", json::to_pretty(InstanceSettings{}));
  const auto broken = make_profile(instances(), "Broken", "broken");
  write_file(broken / "settings.json", "{");

  EXPECT_EQ(get_profile_java_settings(folders, "own"), sample("2G"));
  // Blank ids, a profile without Java settings, an unparsable file, an unknown profile and an id
  // that is no folder name share one outcome: the launcher's settings and no error.
  for (const char* id : {"  ", "", "null-java", "broken", "missing", ".."}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(get_profile_java_settings(folders, id), sample("8G"));
  }
}

TEST_F(JavaSettingsTest, SetProfileJavaSettingsKeepsOtherKeys) {
  const auto dir = make_profile(instances(), "P", "p1");
  // The profile has no settings.json yet, so the call starts from empty profile settings and
  // creates the file.
  EXPECT_TRUE(set_profile_java_settings(folders, "p1", sample("4G")));
  InstanceSettings want;
  want.java_settings = sample("4G");
  EXPECT_EQ(read_file(dir / "settings.json"), json::to_pretty(want));

  InstanceSettings existing;
  // Values the call has no business changing. The comparison below fails if the file is rebuilt
  // from the Java settings alone.
  existing.ram_mb = 3000;
  existing.jvm_args = "-Xss2m";
  write_file(dir / "settings.json", json::to_pretty(existing));
  ASSERT_TRUE(set_profile_java_settings(folders, "p1", sample("5G")));
  existing.java_settings = sample("5G");
  EXPECT_EQ(json::from_text<InstanceSettings>(*read_file(dir / "settings.json")), existing);
}

TEST_F(JavaSettingsTest, SetProfileJavaSettingsRefusesBrokenFilesAndMissingProfiles) {
  const auto dir = make_profile(instances(), "P", "p1");
  // Well-formed JSON whose negative ram_mb does not fit the field. Writing over it would lose what
  // the user had, so the call must refuse and leave the text as it was.
  write_file(dir / "settings.json", "{\"ram_mb\": -1}");
  auto r = set_profile_java_settings(folders, "p1", sample("1G"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Ошибка разбора settings.json: ", 0), 0u) << r.error();
  EXPECT_EQ(read_file(dir / "settings.json"), "{\"ram_mb\": -1}");

  // A profile that does not exist gets no stray folder or settings file.
  for (const char* id : {"ghost", "..", "a/b"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(set_profile_java_settings(folders, id, sample("1G")).error(), "Папка сборки не найдена");
  }
  EXPECT_FALSE(fsys::exists(instances() / "ghost"));
  // This is where the id \"..\" would lead if it were joined to the instances folder: one level
  // up, into the game folder.
  EXPECT_FALSE(fsys::exists(default_game() / "settings.json"));
}

TEST_F(JavaSettingsTest, EffectiveSettingsLayTheProfileOverTheLauncher) {
  Settings launcher = default_settings();
  launcher.ram_mb = 300;  // below the floor: the launcher's own value is never raised
  launcher.resolution_width = 1280;
  launcher.resolution_height = 720;
  ASSERT_TRUE(write_settings(folders, launcher));

  struct Case {
    const char* name;
    InstanceSettings profile;
    Settings want;
  };
  // Copies the launcher settings and applies one change, so an expected value differs from them
  // just in the fields the change names.
  auto with = [&](auto change) {
    Settings s = launcher;
    change(s);
    return s;
  };
  InstanceSettings low, high, height_only, flags, java_only;
  low.ram_mb = 256;
  high.ram_mb = 4096;
  height_only.resolution_height = 1080;
  flags.show_console_on_launch = true;
  flags.close_launcher_on_game_start = true;
  flags.check_game_processes = false;
  java_only.jvm_args = "-Xss4m";
  java_only.java_settings = sample("9G");
  // A profile's memory value is raised to 512 when lower, so 256 gives 512 while 4096 passes
  // unchanged. Without one, the launcher's 300 stays. Width and height are taken separately: a
  // profile height of 1080 still leaves the launcher's width of 1280.
  const Case cases[] = {
      {"ram below 512", low, with([](Settings& s) { s.ram_mb = 512; })},
      {"ram above", high, with([](Settings& s) { s.ram_mb = 4096; })},
      {"no ram", InstanceSettings{}, launcher},
      {"height only", height_only, with([](Settings& s) { s.resolution_height = 1080; })},
      {"flags", flags, with([](Settings& s) {
         s.show_console_on_launch = true;
         s.close_launcher_on_game_start = true;
         s.check_game_processes = false;
       })},
      {"java keys do not enter", java_only, launcher},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives p0, p1 and so on. A fresh profile per case keeps one case's settings file from
    // reaching the next.
    const std::string id = "p" + std::to_string(n++);
    const auto dir = make_profile(instances(), id, id);
    write_file(dir / "settings.json", json::to_pretty(c.profile));
    EXPECT_EQ(get_effective_settings(folders, id), c.want);
  }
  // No profile, a blank id and an unknown profile all give the plain launcher settings.
  EXPECT_EQ(get_effective_settings(folders, std::nullopt), launcher);
  EXPECT_EQ(get_effective_settings(folders, " "), launcher);
  EXPECT_EQ(get_effective_settings(folders, "nobody"), launcher);
}

// Adds what the backup tests need to the Java fixture. Times are built from milliseconds since the
// epoch, so a stamp can be compared exactly. The import helper writes to one fixed path, so a
// later call replaces the earlier file and its import must be finished by then. A theme is
// installed with both theme.json and style.css, because one without the stylesheet is treated as
// missing.
class SettingsBackup : public JavaSettingsTest {
protected:
  static std::chrono::system_clock::time_point at_ms(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
  }
  fsys::path import_file(const std::string& text) {
    const auto p = root / "import.json";
    write_file(p, text);
    return p;
  }
  void install_theme(const std::string& id) {
    write_file(data() / "themes" / id / "theme.json", "{}");
    write_file(data() / "themes" / id / "style.css", "");
  }
};

TEST_F(SettingsBackup, ExportWritesTheCurrentSettingsAndAnswersThePath) {
  Settings s = default_settings();
  s.ram_mb = 5120;
  ASSERT_TRUE(write_settings(folders, s));
  ASSERT_TRUE(set_java_settings(folders, sample("3G")));
  // Neither new nor folder exists, so the export has to create the parents itself.
  const std::string path = (root / "new" / "folder" / "backup.json").string();
  auto r = export_launcher_settings_backup(folders, path, std::vector<std::string>{"play", "mods"}, at_ms(1700000000123));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, path);
  // The first field is the format version and the second the given time in milliseconds. Comparing
  // the file with the printed form of this value pins key order and layout too.
  const LauncherSettingsBackupV1 want{1, 1700000000123, s, sample("3G"), std::vector<std::string>{"play", "mods"}};
  EXPECT_EQ(read_file(path), json::to_pretty(want));

  // Five milliseconds before the epoch. The stamp is unsigned, so the value is held at 0 instead
  // of wrapping to a huge number.
  ASSERT_TRUE(export_launcher_settings_backup(folders, path, std::nullopt, at_ms(-5)));
  auto back = json::from_text<LauncherSettingsBackupV1>(*read_file(path));
  EXPECT_EQ(back->exported_at_ms, 0u);
  EXPECT_EQ(back->sidebar_order, std::nullopt);

  // A plain file where the export needs a folder makes creating the parent fail.
  write_file(root / "a-file", "x");
  EXPECT_EQ(export_launcher_settings_backup(folders, (root / "a-file" / "b.json").string(), std::nullopt, now())
                .error()
                .rfind("Не удалось создать папку для экспорта: ", 0),
            0u);
}

TEST_F(SettingsBackup, ImportRestoresAnExportAndNormalises) {
  install_theme("dark");
  Settings s = default_settings();
  s.interface_language = "  ";
  s.background_accent_color = "";
  s.custom_theme_id = "  dark ";
  s.minimize_to_tray_on_close = true;
  s.autostart_enabled = true;
  s.game_directory = (root / "elsewhere").string();
  JavaSettings j = sample("2G");
  j.java_path = " \t";
  // Version 7 and time 42 are there to be replaced: the result below carries version 1 and 99000,
  // the time passed to the import.
  const LauncherSettingsBackupV1 file{7, 42, s, j, std::vector<std::string>{"a"}};

  auto r = import_launcher_settings_backup(folders, import_file(json::to_pretty(file)).string(), at_ms(99000));
  ASSERT_TRUE(r) << r.error();
  Settings want = s;
  // Blank language and accent values become defaults, the theme id is trimmed to the installed
  // dark, and a Java path of white space becomes unset.
  want.interface_language = "ru";
  want.background_accent_color = "#0b1530";
  want.custom_theme_id = "dark";
  JavaSettings want_java = j;
  want_java.java_path.reset();
  // Nothing was saved before the import, so the current game folder is the unset one and the
  // expected value is empty.
  want.game_directory.reset();  // not a folder on this machine: the current one is kept
  EXPECT_EQ(*r, (LauncherSettingsBackupV1{1, 99000, want, want_java, std::vector<std::string>{"a"}}));
  EXPECT_EQ(get_settings(folders), want);
  EXPECT_EQ(get_java_settings(folders), want_java);
  EXPECT_FALSE(fsys::exists(root / "elsewhere"));
  // The shell has to hear of the imported settings once, and with the normalised language, not the
  // blank one from the file.
  ASSERT_EQ(shell->tray_calls.size(), 1u);
  EXPECT_TRUE(shell->tray_calls[0].minimize_to_tray);
  EXPECT_EQ(shell->tray_calls[0].language, "ru");
  EXPECT_EQ(shell->autostart_calls, std::vector<bool>{true});
}

TEST_F(SettingsBackup, ThemesThatAreNotInstalledAreDropped) {
  write_file(data() / "themes" / "half" / "theme.json", "{}");  // no style.css
  // Unknown, incomplete and blank ids are dropped along with those that contain a path. The id
  // ../themes would otherwise reach a folder that exists. The import itself still succeeds.
  for (const char* id : {"missing", "half", "   ", "../themes", "a/b"}) {
    SCOPED_TRACE(id);
    Settings s = default_settings();
    s.custom_theme_id = id;
    auto r = import_launcher_settings_backup(folders, import_file(json::to_pretty(s)).string(), now());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->settings.custom_theme_id, std::nullopt);
  }
}

TEST_F(SettingsBackup, BareSettingsFileKeepsTheCurrentJavaSettings) {
  ASSERT_TRUE(set_java_settings(folders, sample("7G")));
  // An empty object is a valid bare settings record with its fields at their defaults. It says
  // nothing about Java, so the saved 7G remains.
  auto r = import_launcher_settings_backup(folders, import_file("{}").string(), now());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->settings, default_settings());
  EXPECT_EQ(r->java_settings, sample("7G"));
  EXPECT_EQ(r->sidebar_order, std::nullopt);

  // A backup without exported_at_ms is read as a bare record whose keys are all foreign.
  Settings custom = default_settings();
  // Neither 1234 nor the 1G below may show up afterwards; either one would mean the nested values
  // had been used.
  custom.ram_mb = 1234;
  const std::string no_time = "{\"format_version\": 1, \"settings\": " + json::to_compact(custom) +
                              ", \"java_settings\": " + json::to_compact(sample("1G")) + "}";
  r = import_launcher_settings_backup(folders, import_file(no_time).string(), now());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->settings, default_settings());
  EXPECT_EQ(get_java_settings(folders), sample("7G"));
}

TEST_F(SettingsBackup, UnreadableOrUnrecognisedFilesChangeNothing) {
  Settings s = default_settings();
  s.ram_mb = 999;
  ASSERT_TRUE(write_settings(folders, s));
  // Kept as raw text, so that even a rewrite with equal values but other formatting would be
  // noticed.
  const auto before = read_file(data() / "settings.json");

  auto missing = import_launcher_settings_backup(folders, (root / "nope.json").string(), now());
  EXPECT_EQ(missing.error().rfind("Не удалось прочитать файл импорта: ", 0), 0u) << missing.error();
  // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it. Such a file counts as
  // unreadable and not as unrecognised, hence the other message.
  auto bad_utf8 = import_launcher_settings_backup(folders, import_file("{\"a\": \"\xc3\"}").string(), now());
  EXPECT_EQ(bad_utf8.error().rfind("Не удалось прочитать файл импорта: ", 0), 0u) << bad_utf8.error();
  // A cut-off array, a string in place of an object, and a fraction where ram_mb needs a whole
  // number.
  for (const char* text : {"[1,2", "\"text\"", "{\"ram_mb\": 1.5}"}) {
    SCOPED_TRACE(text);
    auto r = import_launcher_settings_backup(folders, import_file(text).string(), now());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Файл импорта не распознан (ожидался JSON настроек): ", 0), 0u) << r.error();
  }
  EXPECT_EQ(read_file(data() / "settings.json"), before);
  EXPECT_TRUE(shell->tray_calls.empty());
}

}  // namespace
