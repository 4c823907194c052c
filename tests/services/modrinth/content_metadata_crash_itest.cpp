// Kills a process that saves the item-metadata cache in a loop at random moments: the file always
// holds one whole cache, the old or the new, and the temporary file of a killed writer is gone
// after the next save.
#include <gtest/gtest.h>

#include <string>

#include "services/modrinth/content_metadata.hpp"
#include "services/profiles/file_replace.hpp"
#include "support/killed_writer.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;

MetadataCacheFile cache_version(int version) {
  MetadataCacheFile c;
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    c.entries["mod-" + n + ".jar"] = {std::string(40, version ? 'b' : 'a'), "Title " + n + " v" + std::to_string(version),
                                      std::nullopt, "data:image/png;base64," + std::string(400, version ? 'Q' : 'R'),
                                      std::nullopt};
  }
  return c;
}

std::vector<std::string> names_beside(const stdfs::path& file) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(file.parent_path())) out.push_back(e.path().filename().string());
  return out;
}

TEST(MetadataCacheCrash, KilledSaverLeavesOldOrNewWholeCache) {
  tarnwick::testing::TempDir dir{"mdcrash"};
  const stdfs::path path = item_metadata_cache_path(dir.path(), "mods");
  const MetadataCacheFile versions[2] = {cache_version(0), cache_version(1)};
  const std::string docs[2] = {tarnwick::json::to_pretty(versions[0]), tarnwick::json::to_pretty(versions[1])};
  ASSERT_TRUE(save_item_metadata_cache(path, versions[0]));

  tarnwick::testing::KilledWriter writer(20261216, 6000);
  int torn_rounds = 0;  // rounds whose kill left a temporary file (killed mid-save)
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(writer.run_and_kill([&](long i) { return bool(save_item_metadata_cache(path, versions[i % 2])); }, round))
        << "saver failed on its own in round " << round;
    const std::string seen = tarnwick::testing::read_file(path).value_or("<missing>");
    ASSERT_TRUE(seen == docs[0] || seen == docs[1]) << "round " << round << ": a torn cache of " << seen.size() << " bytes";
    ASSERT_EQ(load_item_metadata_cache(path).entries.size(), 60u);
    if (names_beside(path).size() > 1) ++torn_rounds;
    // What every save does first (the next child's too); a plain save here costs a sync each round.
    profiles::remove_stale_temporaries(path);
    ASSERT_EQ(names_beside(path), std::vector<std::string>{"mods.json"}) << "round " << round;
  }
  ASSERT_TRUE(writer.run_and_kill([&](long i) { return bool(save_item_metadata_cache(path, versions[i % 2])); }, 0));
  ASSERT_TRUE(save_item_metadata_cache(path, versions[0]));
  EXPECT_EQ(names_beside(path), std::vector<std::string>{"mods.json"});
  RecordProperty("rounds_killed_mid_save", torn_rounds);
}

}  // namespace
}  // namespace tarnwick::modrinth
