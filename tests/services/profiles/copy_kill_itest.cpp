// A launcher that keeps duplicating and deleting a profile through its command rows is killed at
// random moments: after each kill every profile the list shows is whole, and a copy or a removal
// cut short is never listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "services/game/builtin_commands.hpp"
#include "services/profiles/records.hpp"
#include "support/killed_writer.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::profiles {
namespace {

namespace fsys = std::filesystem;
using Json = nlohmann::json;

constexpr int region_files = 32;

TEST(ProfileCopyKill, AKilledDuplicateOrDeleteLeavesWholeProfilesOrNone) {
  testing::TempDir root{"copy-kill"};
  commands::Env env{.folders = testing::folders_under(root.path())};
  const fsys::path instances = env.folders.data / "game" / "instances";
  const InstanceConfig source{.id = "source000001", .name = "World", .game_version = "1.20.1", .loader = "vanilla",
                              .created_at = 1};
  testing::write_file(instances / "World" / "config.json", json::to_pretty(source));
  for (int i = 0; i < region_files; ++i)
    testing::write_file(instances / "World" / "saves" / "w" / "region" / ("r." + std::to_string(i) + ".mca"),
                        std::string(64 << 10, static_cast<char>('a' + i % 26)));

  // Even steps copy the source, odd ones delete the copy made before.
  const auto step = [&](long i) {
    if (i % 2 == 0) return testing::run_builtin(env, "duplicate_profile", {{"profileId", source.id}}).ok;
    auto listed = testing::run_builtin(env, "get_profiles");
    if (!listed.ok) return false;
    for (const Json& p : Json::parse(listed.text))
      if (p["id"] != source.id) return testing::run_builtin(env, "delete_profile", {{"id", p["id"]}}).ok;
    return true;
  };
  testing::KilledWriter writer(81, 20000);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(writer.run_and_kill(step, round));
    auto listed = testing::run_builtin(env, "get_profiles");
    ASSERT_TRUE(listed.ok) << listed.text;
    for (const Json& p : Json::parse(listed.text)) {
      const fsys::path region = fsys::path(p["directory"].get<std::string>()) / "saves" / "w" / "region";
      int files = 0;
      std::error_code ec;
      for (fsys::directory_iterator it(region, ec), end; !ec && it != end; it.increment(ec)) ++files;
      EXPECT_EQ(files, region_files) << p["directory"];
      if (p["id"] != source.id) {
        EXPECT_EQ(p["name"], "World (копия)");
      }
    }
  }
  // The next copy and the next deletes take away what the killed ones left.
  ASSERT_TRUE(step(0));
  for (long i = 1;; i += 2) {
    auto listed = testing::run_builtin(env, "get_profiles");
    ASSERT_TRUE(listed.ok) << listed.text;
    if (Json::parse(listed.text).size() == 1) break;
    ASSERT_TRUE(step(i));
  }
  for (const auto& entry : fsys::directory_iterator(instances))
    EXPECT_EQ(entry.path().filename(), "World") << "left behind: " << entry.path();
}

}  // namespace
}  // namespace tarnwick::profiles
