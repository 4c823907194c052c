// A profile's settings.json: the read command, and the patch of update_profile_settings checked in
// the file it writes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "profile_settings_fixture.hpp"
#include "services/profiles/instance_settings.hpp"

namespace tarnwick::profiles {
namespace {

namespace fsys = std::filesystem;
using Json = nlohmann::json;
using settings::JavaSettings;
using testing::read_file;
using testing::write_file;

// Sends get_profile_instance_settings and update_profile_settings through run() and checks the
// answer text together with the bytes left in settings.json and settings.json.bak. SetUp writes
// only the profile's config, so a test starts without settings files and puts down the main file,
// the copy or both before it calls a command. Expected files are mostly built by changing an
// InstanceSettings value and serialising it with to_pretty, which makes each comparison cover the
// untouched fields too. The patch table holds the rules for single fields; the later tests cover
// missing, blank, damaged and unknown input.
class InstanceSettingsTest : public testing::ProfileSettingsHome {
protected:
  void SetUp() override { write_config(profile_config()); }

  fsys::path file() const { return profile / "settings.json"; }
  fsys::path backup() const { return profile / "settings.json.bak"; }

  // The patch is raw Json rather than InstanceSettings because tests also send arrays, null and
  // values of the wrong type. The key is sent even when the patch is null, which is not the same
  // as leaving it out.
  testing::CommandAnswer update(Json patch, std::string_view id = profile_id) {
    return run("update_profile_settings", {{"id", id}, {"patch", std::move(patch)}});
  }
  testing::CommandAnswer read(std::string_view id = profile_id) { return run("get_profile_instance_settings", {{"profileId", id}}); }

  // Every field set, so each patch row shows what it changes and what it leaves.
  static InstanceSettings full() {
    // The switches are stored as true, false, true so that the "switches set" row has to flip
    // every one of them. Changing a value here can make a row pass without its patch having done
    // anything.
    return {.ram_mb = 4096,
            .jvm_args = "-Xss2M",
            .java_settings = JavaSettings{.xmx = "2G"},
            .resolution_width = 1280,
            .resolution_height = 720,
            .show_console_on_launch = true,
            .close_launcher_on_game_start = false,
            .check_game_processes = true};
  }
};

struct PatchCase {
  std::string name;
  std::string patch;                                      // the patch as JSON text
  // This member picks the branch in the loop: an empty function means the row expects a refusal,
  // and only then is the refusal text looked at.
  std::function<void(InstanceSettings&)> change;          // what it does to full(); unset for a refusal
  std::string refusal = {};                               // the start of the refusal text
};

// Fields differ in how they treat a value they can't use. ram_mb and the switches keep the stored
// value, jvm_args and the resolution are cleared, and java_settings refuses the whole patch. So -1
// leaves ram_mb at 4096 but empties resolution_width. Whole numbers past 32 bits are refused for
// ram_mb and the resolution alike.
TEST_F(InstanceSettingsTest, PatchTableAsWrittenToSettingsJson) {
  using S = InstanceSettings;
  // A real function that does nothing, not nullptr, so these rows still take the success branch:
  // the update must answer ok, write the file and rotate the old one.
  const auto same = [](S&) {};
  // Patches are kept as text because the parser decides the kind of number: 1e3 becomes a
  // floating-point value although it equals 1000, so it counts as unusable for ram_mb. 4294967295
  // is the largest unsigned 32-bit value, and one more is refused.
  const std::vector<PatchCase> cases = {
      {"ram set", R"({"ram_mb": 6144})", [](S& s) { s.ram_mb = 6144; }},
      {"ram largest", R"({"ram_mb": 4294967295})", [](S& s) { s.ram_mb = 4294967295u; }},
      {"ram null keeps", R"({"ram_mb": null})", same},
      {"ram fraction keeps", R"({"ram_mb": 4096.5})", same},
      {"ram exponent keeps", R"({"ram_mb": 1e3})", same},
      {"ram negative keeps", R"({"ram_mb": -1})", same},
      {"ram text keeps", R"({"ram_mb": "8192"})", same},
      {"ram beyond 32 bits refused", R"({"ram_mb": 4294967296})", nullptr, "Значение ram_mb вне допустимого диапазона"},
      {"jvm text", R"({"jvm_args": "-Dx=1"})", [](S& s) { s.jvm_args = "-Dx=1"; }},
      {"jvm empty text", R"({"jvm_args": ""})", [](S& s) { s.jvm_args = ""; }},
      {"jvm null clears", R"({"jvm_args": null})", [](S& s) { s.jvm_args.reset(); }},
      {"jvm number clears", R"({"jvm_args": 5})", [](S& s) { s.jvm_args.reset(); }},
      {"java record", R"({"java_settings": {"xmx": "8G", "preset": null}})",
       [](S& s) { s.java_settings = JavaSettings{.xmx = "8G", .preset = std::nullopt}; }},
      {"java empty object takes defaults", R"({"java_settings": {}})", [](S& s) { s.java_settings = JavaSettings{}; }},
      {"java null clears", R"({"java_settings": null})", [](S& s) { s.java_settings.reset(); }},
      {"java unreadable refused", R"({"java_settings": {"preset": 3}})", nullptr, "Некорректные java_settings: "},
      {"java text refused", R"({"java_settings": "fast"})", nullptr, "Некорректные java_settings: "},
      {"width set", R"({"resolution_width": 1920})", [](S& s) { s.resolution_width = 1920; }},
      {"width null clears", R"({"resolution_width": null})", [](S& s) { s.resolution_width.reset(); }},
      {"width text clears", R"({"resolution_width": "wide"})", [](S& s) { s.resolution_width.reset(); }},
      {"width negative clears", R"({"resolution_width": -1})", [](S& s) { s.resolution_width.reset(); }},
      {"height fraction clears", R"({"resolution_height": 1.5})", [](S& s) { s.resolution_height.reset(); }},
      {"height beyond 32 bits refused", R"({"resolution_height": 4294967296})", nullptr,
       "Значение resolution_height вне допустимого диапазона"},
      {"switches set", R"({"show_console_on_launch": false, "close_launcher_on_game_start": true, "check_game_processes": false})",
       [](S& s) {
         s.show_console_on_launch = false;
         s.close_launcher_on_game_start = true;
         s.check_game_processes = false;
       }},
      {"switch null keeps", R"({"show_console_on_launch": null, "check_game_processes": null})", same},
      {"switch text keeps", R"({"close_launcher_on_game_start": "true"})", same},
      {"unknown key ignored", R"({"theme": "dark"})", same},
      {"empty object", R"({})", same},
      {"array changes nothing", R"([])", same},
      {"text changes nothing", R"("ram_mb")", same},
      {"null changes nothing", R"(null)", same},
      {"a refusal anywhere writes nothing", R"({"ram_mb": 1024, "resolution_width": 99999999999})", nullptr,
       "Значение resolution_width"},
  };
  const std::string before = tarnwick::json::to_pretty(full());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are reset for each row. An earlier successful row leaves a patched main file and
    // a backup, and that backup would fail the "no backup" check of the next refusal.
    write_file(file(), before);
    fsys::remove(backup());
    const auto answer = update(Json::parse(c.patch));
    if (!c.change) {
      ASSERT_FALSE(answer.ok);
      // rfind with position 0 can match only at the start, so this is a prefix test; the
      // java_settings refusals go on with details after the prefix.
      EXPECT_EQ(answer.text.rfind(c.refusal, 0), 0u) << answer.text;
      // The last row shows why this matters: its ram_mb of 1024 is valid, yet the bad width must
      // keep it from being written as well.
      EXPECT_EQ(read_file(file()), before);
      EXPECT_FALSE(fsys::exists(backup()));
      continue;
    }
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    InstanceSettings want = full();
    c.change(want);
    EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(want));
    EXPECT_EQ(read_file(backup()), before);  // every update rotates the previous file
  }
}

TEST_F(InstanceSettingsTest, WithoutAnyFileReadAnswersAllNullAndUpdateStartsEmpty) {
  EXPECT_EQ(read().text,
            R"({"ram_mb":null,"jvm_args":null,"java_settings":null,"resolution_width":null,"resolution_height":null,)"
            R"("show_console_on_launch":null,"close_launcher_on_game_start":null,"check_game_processes":null})");
  ASSERT_TRUE(update({{"ram_mb", 6144}}).ok);
  EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(InstanceSettings{.ram_mb = 6144}));
  // The literal pins what the comparison above can't, since that one uses the serialiser on its
  // expected side: key order, two-space indent, unset fields written as null and no final newline.
  EXPECT_EQ(read_file(file()),
            "{\n  \"ram_mb\": 6144,\n  \"jvm_args\": null,\n  \"java_settings\": null,\n  \"resolution_width\": null,\n"
            "  \"resolution_height\": null,\n  \"show_console_on_launch\": null,\n"
            "  \"close_launcher_on_game_start\": null,\n  \"check_game_processes\": null\n}");
}

TEST_F(InstanceSettingsTest, BackupCopyIsUsedAsEachCommandSays) {
  const InstanceSettings saved{.ram_mb = 3072, .jvm_args = "-Dfrom=bak"};
  // A lone ".bak" (what a write stopped between its two renames leaves): both commands use it.
  write_file(backup(), tarnwick::json::to_pretty(saved));
  EXPECT_EQ(read().text, tarnwick::json::to_compact(saved));
  ASSERT_TRUE(update({{"check_game_processes", false}}).ok);
  // Starting from the saved copy proves the update patched the backup. Had it begun with an empty
  // record, ram_mb 3072 and the jvm_args would be null.
  InstanceSettings patched = saved;
  patched.check_game_processes = false;
  EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(patched));

  // A blank main file beside a good copy: both commands use the copy.
  write_file(file(), "  \n");
  // Put down again so this part doesn't depend on what the update above did with the copy.
  write_file(backup(), tarnwick::json::to_pretty(saved));
  EXPECT_EQ(read().text, tarnwick::json::to_compact(saved));
  ASSERT_TRUE(update({{"ram_mb", 2048}}).ok);
  // Back to the saved values, so the check_game_processes of the first part must not show up here.
  patched = saved;
  patched.ram_mb = 2048;
  EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(patched));
}

TEST_F(InstanceSettingsTest, UnreadableFileFailsBothCommandsAndIsNotOverwritten) {
  // Written as raw text because a Json object can't hold the same key twice.
  const std::string twice = R"({"ram_mb": 1024, "ram_mb": 2048})";
  write_file(file(), twice);
  for (const auto& answer : {read(), update({{"jvm_args", "-X"}})}) {
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.text.rfind("Ошибка разбора settings.json: duplicate field `ram_mb`", 0), 0u) << answer.text;
  }
  EXPECT_EQ(read_file(file()), twice);

  // The byte 0xff never occurs in UTF-8, so this fails while reading, before any parsing, and the
  // message has a different prefix from the duplicate key above.
  write_file(file(), "\xff\xfe not text");
  const auto unreadable = read();
  ASSERT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.text, "Ошибка чтения settings.json: " + file().native() + ": stream did not contain valid UTF-8");
  EXPECT_FALSE(update({{"jvm_args", "-X"}}).ok);
  EXPECT_EQ(read_file(file()), "\xff\xfe not text");
}

TEST_F(InstanceSettingsTest, UndeclaredKeyReadsAndIsGoneAfterAnUpdate) {
  write_file(file(), R"({"ram_mb": 5000, "legacy_theme": {"a": [1, 2]}})");
  EXPECT_EQ(read().text, tarnwick::json::to_compact(InstanceSettings{.ram_mb = 5000}));
  // An empty array changes no field but still causes a rewrite, and the rewrite holds declared
  // fields only, so legacy_theme is dropped.
  ASSERT_TRUE(update(Json::array()).ok);
  EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(InstanceSettings{.ram_mb = 5000}));
}

TEST_F(InstanceSettingsTest, UnknownProfileGetsNoFolder) {
  const auto answer = update({{"ram_mb", 4096}}, "NoSuchProf12");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Папка сборки не найдена");
  EXPECT_FALSE(fsys::exists(instances() / "NoSuchProf12"));
  // Reading is more lenient than updating: an unknown profile answers like one without a settings
  // file.
  EXPECT_EQ(read("NoSuchProf12").text, tarnwick::json::to_compact(InstanceSettings{}));
  // An id that is not a folder name is never joined onto the instances folder.
  EXPECT_FALSE(update({{"ram_mb", 4096}}, "../escape").ok);
  // Joined onto the instances folder, "../escape" would land beside it, so that is where a stray
  // folder is looked for.
  EXPECT_FALSE(fsys::exists(instances().parent_path() / "escape"));
}

TEST_F(InstanceSettingsTest, PatchArgumentIsRequiredButMayBeNull) {
  // Calls run directly because update() always sends the patch key.
  const auto missing = run("update_profile_settings", {{"id", profile_id}});
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("missing required key patch"), std::string::npos) << missing.text;
  EXPECT_FALSE(fsys::exists(file()));
  ASSERT_TRUE(update(nullptr).ok);
  EXPECT_EQ(read_file(file()), tarnwick::json::to_pretty(InstanceSettings{}));
}

TEST_F(InstanceSettingsTest, QuietReaderForPresets) {
  EXPECT_EQ(read_instance_settings_quietly(profile), std::nullopt);
  write_file(backup(), tarnwick::json::to_pretty(InstanceSettings{.jvm_args = "-Dbak"}));
  EXPECT_EQ(read_instance_settings_quietly(profile), InstanceSettings{.jvm_args = "-Dbak"});
  // The good backup from above is still there, but a main file with content that doesn't parse is
  // not replaced by it. Only a missing or blank main file falls back to the copy.
  write_file(file(), "{\"ram_mb\": \"many\"}");
  EXPECT_EQ(read_instance_settings_quietly(profile), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::profiles
