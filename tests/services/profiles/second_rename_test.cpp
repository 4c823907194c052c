// A write that fails between the atomic writer's two renames leaves only the ".bak" copy: every file
// written that way is read back through it, so after a restart the previous content is still there.
// Driven through the launcher's own command rows, with the failure injected at the second rename.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/fs_faults.hpp"
#include "core/json.hpp"
#include "services/game/builtin_commands.hpp"
#include "services/profiles/records.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::profiles {
namespace {

namespace fsys = std::filesystem;
namespace faults = tarnwick::fs::faults;
using Json = nlohmann::json;
using testing::CommandAnswer;

class SecondRename : public ::testing::Test {
 protected:
  testing::TempDir root{"second-rename"};
  Folders folders = testing::folders_under(root.path());
  commands::Env env{.folders = folders};
  faults::ScopedClear clear_faults;
  const fsys::path profile = folders.data / "game" / "instances" / "Build";

  void SetUp() override {
    InstanceConfig c{.id = "build0000001", .name = "Build", .game_version = "1.20.1", .loader = "vanilla", .created_at = 1};
    testing::write_file(profile / "config.json", json::to_pretty(c));
  }
  CommandAnswer run(const std::string& cmd, Json args = Json::object()) { return testing::run_builtin(env, cmd, std::move(args)); }
  Json ok(const std::string& cmd, Json args = Json::object()) {
    auto a = run(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  }
  // The next write of `file` fails at its second rename (and at the copy that stands in for it):
  // the main file has become the ".bak" copy and no new main file takes its place.
  static void fail_second_rename(const std::string& file) {
    faults::inject(faults::Op::rename, "." + file + ".tmp-", std::errc::io_error);
    faults::inject(faults::Op::copy, "." + file + ".tmp-", std::errc::io_error);
  }
  // A launcher started afresh over the same folders.
  void restart() {
    faults::clear();
    env = commands::Env{.folders = folders};
  }
};

TEST_F(SecondRename, BuildPresetsKeepThePreviousList) {
  ok("save_build_preset", {{"name", "First"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}});
  fail_second_rename("build_presets.json");
  EXPECT_FALSE(run("save_build_preset", {{"name", "Second"}, {"gameVersion", "1.21"}, {"loader", "vanilla"}}).ok);
  ASSERT_FALSE(fsys::exists(folders.data / "build_presets.json"));
  restart();
  const Json presets = ok("list_build_presets");
  ASSERT_EQ(presets.size(), 1u) << presets;
  EXPECT_EQ(presets[0]["name"], "First");
}

TEST_F(SecondRename, TheSelectedProfileStaysSelected) {
  ok("set_selected_profile", {{"id", "build0000001"}});
  fail_second_rename("selected_profile.json");
  EXPECT_FALSE(run("set_selected_profile", {{"id", "other0000001"}}).ok);
  restart();
  EXPECT_EQ(ok("get_selected_profile")["id"], "build0000001");
}

TEST_F(SecondRename, AProfilesOwnSettingsKeepTheirValuesForEveryReader) {
  const Json java = {{"java_path", "/opt/jdk/bin/java"}, {"jvm_args", "-XX:+UseG1GC"}};
  ok("update_profile_settings",
     {{"id", "build0000001"}, {"patch", {{"ram_mb", 8192}, {"resolution_width", 1600}, {"java_settings", java}}}});
  fail_second_rename("settings.json");
  EXPECT_FALSE(run("update_profile_settings", {{"id", "build0000001"}, {"patch", {{"ram_mb", 4096}}}}).ok);
  ASSERT_FALSE(fsys::exists(profile / "settings.json"));
  restart();

  EXPECT_EQ(ok("get_profile_instance_settings", {{"profileId", "build0000001"}})["ram_mb"], 8192);
  EXPECT_EQ(ok("get_effective_settings", {{"profileId", "build0000001"}})["ram_mb"], 8192);  // what a launch uses
  EXPECT_EQ(ok("get_profile_java_settings", {{"id", "build0000001"}})["java_path"], "/opt/jdk/bin/java");

  // The Java page's save keeps the profile's other keys.
  Json changed = ok("get_profile_java_settings", {{"id", "build0000001"}});
  changed["jvm_args"] = "-Xss2m";
  ok("set_profile_java_settings", {{"id", "build0000001"}, {"settings", changed}});
  const Json stored = ok("get_profile_instance_settings", {{"profileId", "build0000001"}});
  EXPECT_EQ(stored["ram_mb"], 8192);
  EXPECT_EQ(stored["resolution_width"], 1600);
  EXPECT_EQ(stored["java_settings"]["jvm_args"], "-Xss2m");
}

}  // namespace
}  // namespace tarnwick::profiles
