// The settings records: golden file forms, defaults and the reader's rules on real records.
#include <gtest/gtest.h>

#include "services/settings/records.hpp"

using namespace tarnwick::settings;
using tarnwick::json::from_text;
using tarnwick::json::from_value;
using tarnwick::json::to_compact;
using tarnwick::json::to_pretty;

namespace {

// Pins the exact text the settings records are written as, then reads records back under valid and
// broken input. This golden text fixes field order, the two-space indent and the lack of a final
// newline, and shows unset optional fields as null instead of leaving them out. The compact form
// below must list the same fields in the same order, as ReaderEdgeCases takes its positional
// values from it.
constexpr std::string_view default_settings_pretty =
    "{\n"
    "  \"game_directory\": null,\n"
    "  \"ram_mb\": 4096,\n"
    "  \"show_console_on_launch\": false,\n"
    "  \"close_launcher_on_game_start\": false,\n"
    "  \"check_game_processes\": true,\n"
    "  \"resolution_width\": null,\n"
    "  \"resolution_height\": null,\n"
    "  \"show_snapshots\": false,\n"
    "  \"show_alpha_versions\": false,\n"
    "  \"forge_ipv6_download\": false,\n"
    "  \"forge_proxy_fallback\": true,\n"
    "  \"notify_new_update\": true,\n"
    "  \"notify_new_message\": true,\n"
    "  \"notify_system_message\": true,\n"
    "  \"check_updates_on_start\": true,\n"
    "  \"auto_install_updates\": false,\n"
    "  \"open_launcher_on_profiles_tab\": false,\n"
    "  \"ui_sounds_enabled\": true,\n"
    "  \"discord_rpc_enabled\": true,\n"
    "  \"minimize_to_tray_on_close\": false,\n"
    "  \"autostart_enabled\": false,\n"
    "  \"animations_disabled\": false,\n"
    "  \"thematic_decorations_disabled\": false,\n"
    "  \"show_launcher_banners\": true,\n"
    "  \"interface_language\": \"ru\",\n"
    "  \"background_accent_color\": \"#0b1530\",\n"
    "  \"background_image_url\": null,\n"
    "  \"background_blur_enabled\": true,\n"
    "  \"split_view_enabled\": false,\n"
    "  \"sidebar_position\": \"left\",\n"
    "  \"onboarding_completed\": false,\n"
    "  \"custom_theme_id\": null\n"
    "}";

// Besides being compared byte for byte, this text is parsed in ReaderEdgeCases to get the defaults
// by position, so it must stay valid JSON.
constexpr std::string_view default_settings_compact =
    "{\"game_directory\":null,\"ram_mb\":4096,\"show_console_on_launch\":false,\"close_launcher_on_game_start\":"
    "false,\"check_game_processes\":true,\"resolution_width\":null,\"resolution_height\":null,\"show_snapshots\":"
    "false,\"show_alpha_versions\":false,\"forge_ipv6_download\":false,\"forge_proxy_fallback\":true,"
    "\"notify_new_update\":true,\"notify_new_message\":true,\"notify_system_message\":true,"
    "\"check_updates_on_start\":true,\"auto_install_updates\":false,\"open_launcher_on_profiles_tab\":false,"
    "\"ui_sounds_enabled\":true,\"discord_rpc_enabled\":true,\"minimize_to_tray_on_close\":false,"
    "\"autostart_enabled\":false,\"animations_disabled\":false,\"thematic_decorations_disabled\":false,"
    "\"show_launcher_banners\":true,\"interface_language\":\"ru\",\"background_accent_color\":\"#0b1530\","
    "\"background_image_url\":null,\"background_blur_enabled\":true,\"split_view_enabled\":false,"
    "\"sidebar_position\":\"left\",\"onboarding_completed\":false,\"custom_theme_id\":null}";

// A default record has the preset "balanced", not null, which matters when an explicit null is
// read back.
constexpr std::string_view default_java_pretty =
    "{\n"
    "  \"use_custom_jvm_args\": false,\n"
    "  \"java_path\": null,\n"
    "  \"xms\": null,\n"
    "  \"xmx\": null,\n"
    "  \"jvm_args\": null,\n"
    "  \"preset\": \"balanced\",\n"
    "  \"prefer_ipv6_network\": false\n"
    "}";

// An instance record starts with all eight fields null, so a stored 0 or false stays distinct from
// an unset one.
constexpr std::string_view default_instance_pretty =
    "{\n"
    "  \"ram_mb\": null,\n"
    "  \"jvm_args\": null,\n"
    "  \"java_settings\": null,\n"
    "  \"resolution_width\": null,\n"
    "  \"resolution_height\": null,\n"
    "  \"show_console_on_launch\": null,\n"
    "  \"close_launcher_on_game_start\": null,\n"
    "  \"check_game_processes\": null\n"
    "}";

}  // namespace

TEST(SettingsRecords, GoldenFileForms) {
  EXPECT_EQ(to_pretty(default_settings()), default_settings_pretty);
  EXPECT_EQ(to_compact(default_settings()), default_settings_compact);
  EXPECT_EQ(to_pretty(JavaSettings{}), default_java_pretty);
  EXPECT_EQ(to_pretty(InstanceSettings{}), default_instance_pretty);
  EXPECT_EQ(to_pretty(GameDirectorySidecar{}), "{\n  \"game_directory\": null\n}");
  // The three fields not named here are written as null, not dropped.
  EXPECT_EQ(to_compact(ImportProgressPayload{.phase = "files"}),
            "{\"phase\":\"files\",\"current\":null,\"total\":null,\"message\":null}");

  // Nested records are written one level deeper; an empty list stays "[]".
  LauncherSettingsBackupV1 backup{.exported_at_ms = 5, .sidebar_order = std::vector<std::string>{}};
  // An empty list is present but has no items, so it must not come out as null the way an unset
  // one would.
  const std::string text = to_pretty(backup);
  // The format version was not set above, so the 1 is the record's own default. Inner fields are
  // indented by four spaces, the outer ones by two.
  EXPECT_TRUE(text.starts_with("{\n  \"format_version\": 1,\n  \"exported_at_ms\": 5,\n  \"settings\": {\n"
                               "    \"game_directory\": null,\n"))
      << text;
  EXPECT_TRUE(text.ends_with("    \"prefer_ipv6_network\": false\n  },\n  \"sidebar_order\": []\n}")) << text;
}

TEST(SettingsRecords, RoundTripsAreExact) {
  Settings s = default_settings();
  s.game_directory = "/home/игрок/Игры";
  // This is the largest 32-bit unsigned value, 2^32 - 1, so a signed or narrower step on the way
  // would change it.
  s.ram_mb = 4294967295u;
  // Zero has to come back as a set value, not as an unset width.
  s.resolution_width = 0;
  s.custom_theme_id = "dark";
  auto back = from_text<Settings>(to_pretty(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  // Comparing the text as well as the record shows that a second write gives the same bytes.
  EXPECT_EQ(to_pretty(*back), to_pretty(s));
  auto compact_back = from_text<Settings>(to_compact(s));
  ASSERT_TRUE(compact_back);
  EXPECT_EQ(*compact_back, s);

  // The null preset is the point here: a missing preset reads as "balanced", so the writer has to
  // store the null and the reader has to keep it.
  InstanceSettings i{.ram_mb = 0, .jvm_args = "-Dфайл=1", .java_settings = JavaSettings{.preset = std::nullopt}};
  const std::string itext = to_pretty(i);
  EXPECT_NE(itext.find("\"preset\": null"), std::string::npos);
  auto iback = from_text<InstanceSettings>(itext);
  ASSERT_TRUE(iback) << iback.error();
  EXPECT_EQ(*iback, i);

  LauncherSettingsBackupV1 b{.exported_at_ms = 1700000000123ull, .settings = s, .sidebar_order = {{"play", "mods"}}};
  auto bback = from_text<LauncherSettingsBackupV1>(to_pretty(b));
  ASSERT_TRUE(bback) << bback.error();
  EXPECT_EQ(*bback, b);
}

TEST(SettingsRecords, ReaderEdgeCases) {
  // Fields missing from an object keep their defaults, so older or shorter files still load.
  auto only_ram = from_text<Settings>("{\"ram_mb\": 8192}");
  ASSERT_TRUE(only_ram);
  Settings expected = default_settings();
  expected.ram_mb = 8192;
  EXPECT_EQ(*only_ram, expected);

  // An array fills the fields in declaration order: null goes to game_directory and 2048 to
  // ram_mb. The rest keep their defaults.
  auto arr = from_text<Settings>("[null, 2048]");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->ram_mb, 2048u);

  // Field names match exactly, including case. Unknown keys are skipped together with their nested
  // values, so neither 1 nor 2 reaches ram_mb.
  auto foreign = from_text<Settings>(R"({"RAM_MB": 1, "ramMb": 2, "x": [{"a": [[]]}]})");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(*foreign, default_settings());

  // A repeated key is refused even with an equal value. The second key spans columns 15 to 22, so
  // the error points at its closing quote.
  EXPECT_EQ(from_text<Settings>("{\"ram_mb\": 1, \"ram_mb\": 1}").error(),
            "duplicate field `ram_mb` at line 1 column 22");
  // Null is accepted just for optional fields: the language refuses it here, while
  // resolution_width takes it below.
  EXPECT_FALSE(from_text<Settings>("{\"interface_language\": null}"));
  EXPECT_FALSE(from_text<Settings>("{\"notify_new_message\": 1}"));
  // An exponent makes the number a float, so it is refused although its value is the whole number
  // 4000.
  EXPECT_FALSE(from_text<Settings>("{\"ram_mb\": 4e3}"));
  EXPECT_TRUE(from_text<Settings>("{\"resolution_width\": null}"));
  // The column is that of the last character of `true`.
  EXPECT_EQ(from_text<Settings>("true").error(), "invalid type: boolean `true`, expected struct Settings at line 1 column 4");
  // The 32 default values in order, then one more.
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  // The ordered type keeps the keys as written. A plain nlohmann::json would sort them by name,
  // and the values would land in the wrong positions.
  const auto defaults = nlohmann::ordered_json::parse(default_settings_compact);
  for (const auto& [key, value] : defaults.items()) values.push_back(value);
  ASSERT_TRUE(from_text<Settings>(values.dump()));
  // The extra value has no field to go to, so the array should have ended where it stands. That is
  // why the error speaks of trailing characters.
  values.push_back(true);
  const std::string thirty_three = values.dump();
  auto too_long = from_text<Settings>(thirty_three);
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(too_long.error().starts_with("trailing characters")) << too_long.error();

  auto jarr = from_text<JavaSettings>("[true]");
  ASSERT_TRUE(jarr);
  EXPECT_TRUE(jarr->use_custom_jvm_args);
  EXPECT_EQ(jarr->preset, "balanced");
  // The first seven values fit the seven fields, including null for the preset, so the eighth
  // alone causes the refusal.
  EXPECT_FALSE(from_text<JavaSettings>("[false, null, null, null, null, null, false, 1]"));
  EXPECT_FALSE(from_text<JavaSettings>("{\"use_custom_jvm_args\": null}"));
  EXPECT_FALSE(from_text<JavaSettings>("{\"xms\": \"1G\", \"xms\": \"1G\"}"));

  // A nested object follows the same rule as a top-level one: what it leaves out gets the defaults
  // of JavaSettings.
  auto nested = from_text<InstanceSettings>(R"({"java_settings": {"java_path": "/usr/bin/java"}})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->java_settings->preset, "balanced");
  EXPECT_FALSE(nested->java_settings->use_custom_jvm_args);
  // The positions are ram_mb, jvm_args and java_settings. The empty inner array is a present
  // record with all defaults, not an unset one.
  auto three = from_text<InstanceSettings>(R"([1, "-X", []])");
  ASSERT_TRUE(three) << three.error();
  EXPECT_EQ(three->ram_mb, 1u);
  EXPECT_EQ(three->java_settings, JavaSettings{});
  // These are a negative number, a fraction, a whole number written as a float, and 2^32, which is
  // one above the range.
  for (const char* bad : {"-1", "1.5", "4096.0", "4294967296"})
    EXPECT_FALSE(from_text<InstanceSettings>(std::string("{\"ram_mb\": ") + bad + "}")) << bad;
}

TEST(SettingsRecords, BackupAndSidecarRules) {
  // Version 2 is read without complaint, so the reader itself does not compare the number with the
  // current version. Any such check belongs to the caller.
  auto minimal = from_text<LauncherSettingsBackupV1>(
      R"({"format_version": 2, "exported_at_ms": 0, "settings": {}, "java_settings": {}})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->settings, default_settings());
  EXPECT_EQ(minimal->java_settings, JavaSettings{});
  EXPECT_FALSE(minimal->sidebar_order);

  struct Case {
    const char* text;
    const char* error_part;
  };
  // Unlike Settings, the backup has required fields. A negative version has the right kind but a
  // bad value, while 1.0 is already the wrong type. The array of three stops before java_settings,
  // which is required, and the message counts all five fields.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"format_version": 1, "settings": {}, "java_settings": {}})", "missing field `exported_at_ms`"},
           {R"({"format_version": 1, "exported_at_ms": 0})", "missing field `settings`"},
           {R"({"format_version": -1, "exported_at_ms": 0, "settings": {}, "java_settings": {}})", "invalid value"},
           {R"({"format_version": 1.0, "exported_at_ms": 0, "settings": {}, "java_settings": {}})", "invalid type"},
           {R"([1, 0, {}])", "invalid length 3, expected struct LauncherSettingsBackupV1 with 5 elements"},
           {R"({"format_version": 1, "exported_at_ms": 0, "settings": {}, "java_settings": {}, "sidebar_order": [1]})",
            "expected a string"},
           {R"({"format_version": 1, "exported_at_ms": 0, "settings": {"ram_mb": "x"}, "java_settings": {}})",
            "expected u32"},
       }) {
    auto r = from_text<LauncherSettingsBackupV1>(c.text);
    ASSERT_FALSE(r) << c.text;
    // A substring is enough, because the message may also carry the position in the text.
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
  }
  // Four elements cover the required fields. The fifth, sidebar_order, is optional and stays
  // unset.
  auto four = from_text<LauncherSettingsBackupV1>(R"([1, 0, {}, {}])");
  ASSERT_TRUE(four);
  EXPECT_FALSE(four->sidebar_order);

  EXPECT_EQ(from_text<GameDirectorySidecar>("{}")->game_directory, std::nullopt);
  EXPECT_EQ(from_text<GameDirectorySidecar>("[\"/g\"]")->game_directory, "/g");
  EXPECT_FALSE(from_text<GameDirectorySidecar>("{\"game_directory\": 3}"));
  // An empty object is fine but an empty array is not: the array form must supply its one element.
  // Column 2 is the closing bracket.
  EXPECT_EQ(from_text<GameDirectorySidecar>("[]").error(),
            "invalid length 0, expected struct GameDirectorySidecar with 1 element at line 1 column 2");
  EXPECT_FALSE(from_text<GameDirectorySidecar>("[null, null]"));
}

TEST(SettingsRecords, CommandArgumentsReadFromParsedValues) {
  // Values that are already parsed follow the same rules, with unknown keys skipped.
  auto s = from_value<Settings>(nlohmann::json::parse(R"({"ram_mb": 1024, "unknown": true})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ram_mb, 1024u);
  // No text was read, so the message ends without a line and column.
  EXPECT_EQ(from_value<JavaSettings>(nullptr).error(), "invalid type: null, expected struct JavaSettings");
}
