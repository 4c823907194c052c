// Profile copies, worlds, disk usage and clean-up, through the command rows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/profile_maintenance_commands.hpp"
#include "core/fs_faults.hpp"
#include "profiles_fixture.hpp"

namespace tarnwick::testing {
namespace {
namespace stdfs = std::filesystem;
using nlohmann::json;

// Runs the profile maintenance commands through their command table against real folders, then
// checks both the answer and what is left on disk. A typical test builds a profile with
// make_profile, adds files, and sends a command through good, which expects success and parses the
// JSON, or through call when it wants the raw text or a refusal. Commands find a profile by the id
// in its config, while the checks go by folder path, so the two may differ, as with id p1 in
// folder P.
class Maintenance : public ProfilesHome {
 protected:
  CommandAnswer call(std::string cmd, json args) {
    return run_command_row(commands::profile_maintenance_group::commands, env, std::move(cmd), std::move(args));
  }
  json good(std::string cmd, json args) {
    // The name is copied, not moved, because the failure message below still prints it.
    auto a = call(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.text;
    // A refusal is recorded as a non-fatal failure and gives a null value, since its text is a
    // plain message that would not parse as JSON.
    return a.ok ? json::parse(a.text) : json();
  }
  // Returns void because ASSERT_EQ needs that; a failure here leaves the helper, not the calling
  // test.
  static void set_mtime(const stdfs::path& p, time_t seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(p.c_str(), times), 0) << p;
  }
  std::vector<stdfs::path> instance_folders() const {
    std::vector<stdfs::path> out;
    // Iteration order is unspecified, so comparing the result with a fixed list works for a single
    // folder; more would need sorting first.
    for (const auto& e : stdfs::directory_iterator(instances())) out.push_back(e.path());
    return out;
  }
};

TEST_F(Maintenance, DuplicateCopiesEverythingButScratchFoldersUnderANewIdentity) {
  auto c = config("src00000001a", "Survival");
  // Play time and last-played start non-zero so that their reset in the copy is visible.
  c.play_time_seconds = 500;
  c.last_played_at = 77;
  c.loader = "fabric";
  c.loader_version = "0.15.0";
  const auto src = make_profile("Survival", c);
  // The backup carries the source's id too, which gives the id check near the end something to
  // catch.
  write_file(src / "config.json.bak", tarnwick::json::to_pretty(c));
  write_file(src / "mods/a.jar", "jar");
  // A logs folder below mods has to survive: scratch names count at the top of the profile, not at
  // every depth.
  write_file(src / "mods/logs/kept.txt", "kept");
  write_file(src / "saves/World/level.dat", "level");
  write_file(src / "options.txt", "fov:90");
  write_file(src / "settings.json", R"({"ram_mb": 4096})");
  write_file(src / "icon.png", "png");
  // The upper-case LOGS shows that scratch names match whatever their case.
  for (const char* scratch : {"LOGS/latest.log", "crash-reports/c.txt", "cache/x", ".cache/y"}) write_file(src / scratch, "z");
  stdfs::create_directory_symlink(src, src / "saves" / "loop");  // a link back into the tree

  const json copy = good("duplicate_profile", {{"profileId", "src00000001a"}});
  EXPECT_EQ(copy["name"], "Survival (копия)");
  EXPECT_NE(copy["id"], "src00000001a");
  EXPECT_EQ(copy["play_time_seconds"], 0);
  EXPECT_TRUE(copy["last_played_at"].is_null());
  EXPECT_GT(copy["created_at"].get<std::uint64_t>(), 1000000000u);
  EXPECT_EQ(copy["loader_version"], "0.15.0");
  const stdfs::path dst = copy["directory"].get<std::string>();
  // The icon path must lead into the copy; one kept from the source would break once the source is
  // deleted.
  EXPECT_EQ(copy["icon_path"], (dst / "icon.png").string());
  EXPECT_EQ(read_file(dst / "mods/a.jar"), "jar");
  EXPECT_EQ(read_file(dst / "mods/logs/kept.txt"), "kept");
  EXPECT_EQ(read_file(dst / "saves/World/level.dat"), "level");
  EXPECT_EQ(read_file(dst / "options.txt"), "fov:90");
  EXPECT_EQ(read_file(dst / "settings.json"), R"({"ram_mb": 4096})");
  // symlink_status looks at the link itself, so a copied link would be noticed even if its target
  // were gone.
  for (const char* scratch : {"LOGS", "crash-reports", "cache", ".cache", "saves/loop"})
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dst / scratch))) << scratch;
  // Only the new identity lives in the copy: no config or copy of it names the source's id.
  for (const char* file : {"config.json", "config.json.bak"}) {
    // The copy may lack a backup, so a missing file passes here; config.json is required by the
    // parse that follows.
    const auto text = read_file(dst / file);
    if (text) {
      EXPECT_EQ(text->find("src00000001a"), std::string::npos) << file;
    }
  }
  const auto written = json::parse(*read_file(dst / "config.json"));
  EXPECT_EQ(written["id"], copy["id"]);
  EXPECT_EQ(written["play_time_seconds"], 0);
}

TEST_F(Maintenance, FailedDuplicateLeavesOnlyTheSource) {
  const auto src = make_profile("Survival", config("src00000001a", "Survival"));
  write_file(src / "mods/a.jar", std::string(4096, 'j'));
  // Declared before the fault is injected, so its scope also covers the early return of a failing
  // ASSERT.
  fs::faults::ScopedClear clear;
  fs::faults::inject(fs::faults::Op::copy, "a.jar", std::errc::no_space_on_device);
  const auto a = call("duplicate_profile", {{"profileId", "src00000001a"}});
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Не удалось скопировать")) << a.text;
  // Comparing the whole listing catches a half-filled destination or a temporary folder left
  // beside the source.
  EXPECT_EQ(instance_folders(), std::vector<stdfs::path>{src});
}

TEST_F(Maintenance, DuplicateOfAMissingProfile) {
  const auto a = call("duplicate_profile", {{"profileId", "nothere"}});
  EXPECT_EQ(a.text, "Папка сборки не найдена");
}

TEST_F(Maintenance, WorldsAreSortedByLastPlayedThenLowerCaseName) {
  const auto dir = make_profile("P", config("p1"));
  EXPECT_EQ(good("list_profile_worlds", {{"profileId", "p1"}}), json::array());
  write_file(dir / "saves/Beta/level.dat", "bb");
  write_file(dir / "saves/alpha/level.dat", "a");
  // This world has no level.dat; its expected time of 1000 comes from session.lock, not from the
  // folder, which was only just created.
  write_file(dir / "saves/old/session.lock", "l");
  // A folder with neither file is still a world and is dated by its own modification time, 3000
  // here.
  stdfs::create_directories(dir / "saves/bare");
  // The hidden folder and the plain file below must not be listed, which leaves four worlds out of
  // six entries.
  write_file(dir / "saves/.hidden/level.dat", "h");
  write_file(dir / "saves/file.txt", "f");
  set_mtime(dir / "saves/Beta/level.dat", 2000);
  set_mtime(dir / "saves/alpha/level.dat", 2000);
  set_mtime(dir / "saves/old/session.lock", 1000);
  set_mtime(dir / "saves/bare", 3000);

  const json worlds = good("list_profile_worlds", {{"profileId", "p1"}});
  ASSERT_EQ(worlds.size(), 4u) << worlds.dump();
  std::vector<std::string> names;
  for (const auto& w : worlds) names.push_back(w["name"]);
  // bare leads with 3000 and old ends with 1000. alpha and Beta tie at 2000, and a plain byte
  // comparison would put Beta first, because capitals sort before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"bare", "alpha", "Beta", "old"}));
  EXPECT_EQ(worlds[0]["lastPlayed"], 3000);
  EXPECT_EQ(worlds[2]["sizeBytes"], 2);
  EXPECT_EQ(worlds[2]["path"], (dir / "saves/Beta").string());
  EXPECT_EQ(worlds[3]["lastPlayed"], 1000);
  // The raw text is checked because key order is lost once the answer is parsed.
  EXPECT_TRUE(call("list_profile_worlds", {{"profileId", "p1"}}).text.starts_with(R"([{"name":"bare","path":)"));
}

TEST_F(Maintenance, DiskUsageRowsAndOther) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::size_t>> files;
    json expected;
  };
  // Files that belong to no listed folder are gathered under "other", and a row without bytes is
  // dropped: the first case has an empty config.json but no "other" row. In the last case "other"
  // counts x.txt, config.json and the empty file in the unknown folder, so 3 files with 1 byte.
  // saves and logs tie at 5 bytes and keep the table's order, not the alphabet's.
  const std::vector<Case> cases = {
      {"only mods", {{"mods/a.jar", 10}},
       {{"totalBytes", 10}, {"folders", {{{"id", "mods"}, {"name", "mods"}, {"sizeBytes", 10}, {"fileCount", 1}, {"cleanable", false}}}}}},
      {"only root files", {{"options.txt", 7}},
       {{"totalBytes", 7}, {"folders", {{{"id", "other"}, {"name", "other"}, {"sizeBytes", 7}, {"fileCount", 2}, {"cleanable", false}}}}}},
      {"sorted by size, ties in table order",
       {{"logs/a", 5}, {"saves/w/level.dat", 5}, {".fabric/r.jar", 9}, {"x.txt", 1}, {"empty-is-no-row/x", 0}},
       {{"totalBytes", 20},
        {"folders",
         {{{"id", ".fabric"}, {"name", ".fabric"}, {"sizeBytes", 9}, {"fileCount", 1}, {"cleanable", true}},
          {{"id", "saves"}, {"name", "saves"}, {"sizeBytes", 5}, {"fileCount", 1}, {"cleanable", false}},
          {{"id", "logs"}, {"name", "logs"}, {"sizeBytes", 5}, {"fileCount", 1}, {"cleanable", true}},
          {{"id", "other"}, {"name", "other"}, {"sizeBytes", 1}, {"fileCount", 3}, {"cleanable", false}}}}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own profile, d1 to d3, so that files of one never count in the next.
    const std::string id = "d" + std::to_string(++n);
    const auto dir = make_profile(id, config(id));
    stdfs::resize_file(dir / "config.json", 0);  // the config counts as a root file of no bytes
    for (const auto& [rel, size] : c.files) write_file(dir / rel, std::string(size, 'x'));
    EXPECT_EQ(good("get_profile_disk_usage", {{"profileId", id}}), c.expected) << c.label;
  }
}

TEST_F(Maintenance, CleanupTargets) {
  const auto dir = make_profile("P", config("p1"));
  write_file(dir / "logs/latest.log", "12345");
  write_file(dir / ".fabric/remappedJars/x.jar", "123");
  write_file(dir / ".fabric/keep.txt", "k");
  write_file(dir / "saves/w/level.dat", "s");

  // An explicit empty list removes nothing, unlike a missing "targets", which selects the defaults
  // further down.
  EXPECT_EQ(good("cleanup_profile", {{"profileId", "p1"}, {"targets", json::array()}}),
            json({{"freedBytes", 0}, {"removed", json::array()}}));
  EXPECT_TRUE(stdfs::exists(dir / "logs/latest.log"));

  // Case and backslashes are accepted, while the path leading upwards and the saves folder are
  // passed over without failing the command. The freed bytes are 5 for the log plus 3 for the jar,
  // and the answer keeps the caller's LOGS but turns the backslash into a slash.
  const json r = good("cleanup_profile",
                      {{"profileId", "p1"}, {"targets", {"LOGS", "..\\logs", "saves", ".fabric\\remappedJars"}}});
  EXPECT_EQ(r, json({{"freedBytes", 8}, {"removed", {"LOGS", ".fabric/remappedJars"}}}));
  EXPECT_FALSE(stdfs::exists(dir / "logs"));
  EXPECT_FALSE(stdfs::exists(dir / ".fabric/remappedJars"));
  EXPECT_TRUE(stdfs::exists(dir / ".fabric/keep.txt"));
  EXPECT_TRUE(stdfs::exists(dir / "saves/w/level.dat"));

  // Defaults; an empty logs folder is deleted but not reported; a link is removed, not followed.
  stdfs::create_directories(dir / "logs");
  write_file(root / "outside/precious.txt", "keep me");
  stdfs::create_directory_symlink(root / "outside", dir / "cache");
  write_file(dir / "crash-reports/c.txt", "cc");
  // The 2 bytes are those of c.txt; the file behind the cache link adds nothing to the sum.
  EXPECT_EQ(good("cleanup_profile", {{"profileId", "p1"}}), json({{"freedBytes", 2}, {"removed", {"crash-reports"}}}));
  EXPECT_FALSE(stdfs::exists(dir / "logs"));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "cache")));
  EXPECT_EQ(read_file(root / "outside/precious.txt"), "keep me");

  EXPECT_EQ(call("cleanup_profile", {{"profileId", "ghost"}}).text, "Папка сборки не найдена");
}

}  // namespace
}  // namespace tarnwick::testing
