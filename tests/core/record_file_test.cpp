// Record files fall back to their ".bak" copy whenever the main file cannot serve.
#include <gtest/gtest.h>

#include "core/record_file.hpp"
#include "services/settings/records.hpp"
#include "support/temp_dir.hpp"

using tarnwick::fs::read_record_with_backup;
using tarnwick::fs::write_record_atomic;
using tarnwick::settings::Settings;
using tarnwick::testing::TempDir;

TEST(RecordFile, FallsBackToBackupForMissingBlankAndUnparsableMain) {
  struct Case {
    const char* name;
    std::optional<std::string> main;  // nothing: no main file
  };
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"blank", std::string(" \n\t ")},
                        Case{"unparsable", std::string("{\"ram_mb\": 10")},
                        Case{"wrong type", std::string("{\"ram_mb\": \"10\"}")}}) {
    // Every case gets its own directory, so neither a main file nor a backup is left over from the
    // case before.
    TempDir dir;
    const auto path = dir.path() / "settings.json";
    Settings good;
    // 6144 appears in none of the main texts of the table, so a value picked out of a broken main
    // file could not pass for the backup's.
    good.ram_mb = 6144;
    tarnwick::testing::write_file(path.string() + ".bak", tarnwick::json::to_pretty(good));
    if (c.main) tarnwick::testing::write_file(path, *c.main);
    auto read = read_record_with_backup<Settings>(path);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->ram_mb, 6144u) << c.name;
  }
}

TEST(RecordFile, NothingWhenNeitherFileReads) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  EXPECT_FALSE(read_record_with_backup<Settings>(path));
  tarnwick::testing::write_file(path, "[");
  // The word true is well-formed JSON but no object, so parsing alone does not make a record. The
  // first read above had no files at all; this one has two that cannot serve.
  tarnwick::testing::write_file(path.string() + ".bak", "true");
  EXPECT_FALSE(read_record_with_backup<Settings>(path));
}

TEST(RecordFile, WriteKeepsThePreviousRecordAsBackup) {
  TempDir dir;
  const auto path = dir.path() / "java-settings.json";
  Settings first;
  first.ram_mb = 1;
  ASSERT_TRUE(write_record_atomic(path, first));
  // The second write has to move the first record aside before it replaces it. Both files are
  // compared as whole texts, so what is on disk must be exactly what to_pretty gives.
  ASSERT_TRUE(write_record_atomic(path, Settings{}));
  EXPECT_EQ(tarnwick::testing::read_file(path), tarnwick::json::to_pretty(Settings{}));
  EXPECT_EQ(tarnwick::testing::read_file(path.string() + ".bak"), tarnwick::json::to_pretty(first));
}
