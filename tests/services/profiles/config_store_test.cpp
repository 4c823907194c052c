// config.json of a profile: repair from the ".bak" copy, the error texts, and the per-config lock.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/json.hpp"
#include "services/profiles/config_store.hpp"
#include "support/temp_dir.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::profiles;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Leaves the icon, the play time and the last launch at their defaults, so tests see how unset
// values are written and read.
InstanceConfig sample(std::string id = "AbC123xyz789") {
  InstanceConfig c;
  c.id = std::move(id);
  c.name = "My Build";
  c.game_version = "1.20.1";
  c.loader = "fabric";
  c.loader_version = "0.15.0";
  c.created_at = 1700000000;
  return c;
}

class ConfigStore : public ::testing::Test {
protected:
  // The paths below are built from one another, so the declaration order matters. Only `root` is
  // created here; `dir` does not exist until a test writes into it.
  tarnwick::testing::TempDir root{"profiles"};
  fsys::path dir = root / "Build";
  fsys::path config = dir / "config.json";
  fsys::path backup = dir / "config.json.bak";
};

TEST_F(ConfigStore, FileFormIsPrettyWithEveryKeyInOrder) {
  ASSERT_TRUE(write_instance_config(config, sample()));
  // The exact text fixes the key order, writes unset optional values as null instead of leaving
  // them out, and has no final newline.
  EXPECT_EQ(*read_file(config),
            "{\n  \"id\": \"AbC123xyz789\",\n  \"name\": \"My Build\",\n  \"icon_path\": null,\n"
            "  \"game_version\": \"1.20.1\",\n  \"loader\": \"fabric\",\n  \"loader_version\": \"0.15.0\",\n"
            "  \"created_at\": 1700000000,\n  \"play_time_seconds\": 0,\n  \"last_played_at\": null\n}");
  EXPECT_EQ(*read_instance_config(config), sample());
}

TEST_F(ConfigStore, OptionalKeysDefaultAndRequiredOnesReject) {
  // Three optional keys are absent and "extra" is unknown; neither makes the record unreadable.
  write_file(config, R"({"id":"a","name":"n","game_version":"1","loader":"vanilla","created_at":3,"extra":1})");
  auto rec = read_instance_config(config);
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_EQ(rec->play_time_seconds, 0u);
  EXPECT_FALSE(rec->icon_path || rec->loader_version || rec->last_played_at);

  // `created_at` is missing, which counts as a parse error. The copy is tried next, and its own
  // failure is added in brackets.
  write_file(config, R"({"id":"a","name":"n","game_version":"1","loader":"vanilla"})");
  EXPECT_EQ(read_instance_config(config).error(),
            "Ошибка разбора config.json " + config.string() +
                ": невалидный JSON (backup: No such file or directory)");
}

TEST_F(ConfigStore, UnusableMainFileIsRepairedFromTheCopy) {
  // The same text the writer produces, so a repaired file can be compared byte for byte.
  const std::string good = json::to_pretty(sample());
  struct Case {
    const char* what;
    std::optional<std::string> main;  // nothing: no config.json at all
  };
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"blank", std::string(" \n\t")},
                        Case{"torn", std::string("{\"id\": \"Ab")}}) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, because a repair leaves both files behind.
    fsys::remove_all(dir);
    write_file(backup, good);
    if (c.main) write_file(config, *c.main);
    auto rec = read_instance_config(config);
    ASSERT_TRUE(rec) << rec.error();
    EXPECT_EQ(*rec, sample());
    // The repair is written back to disk, not only returned to the caller.
    EXPECT_EQ(*read_file(config), good);
    // The atomic writer keeps what was there before as the copy; with no main file the copy stays.
    EXPECT_EQ(*read_file(backup), c.main ? *c.main : good);
  }
}

TEST_F(ConfigStore, ErrorTextsNameTheFileThatFailed) {
  EXPECT_EQ(read_instance_config(config).error(),
            "Не удалось прочитать config.json " + config.string() +
                ": отсутствует файл и backup (No such file or directory)");
  write_file(config, "   ");
  // A blank file is treated like a missing one, down to the same text.
  EXPECT_EQ(read_instance_config(config).error(),
            "Не удалось прочитать config.json " + config.string() +
                ": отсутствует файл и backup (No such file or directory)");
  // An empty copy does exist, so the error is now a parse error that names the copy.
  write_file(backup, "");
  const auto e = read_instance_config(config).error();
  EXPECT_TRUE(e.starts_with("Ошибка разбора config.json backup " + backup.string() + ": ")) << e;
  EXPECT_EQ(*read_file(config), "   ");  // nothing repaired
}

TEST_F(ConfigStore, UpdateAnswersTheWrittenRecordAndFailsWithoutAConfig) {
  ASSERT_TRUE(write_instance_config(config, sample()));
  auto updated = update_profile_config(dir, [](InstanceConfig& c) { c.play_time_seconds = 42; });
  ASSERT_TRUE(updated);
  // The answer is the record after the change, and the next line reads the same value back from
  // disk.
  EXPECT_EQ(updated->play_time_seconds, 42u);
  EXPECT_EQ(read_profile_config(dir)->play_time_seconds, 42u);
  EXPECT_TRUE(has_profile_config(dir));

  const fsys::path empty = root / "Empty";
  bool called = false;
  // With nothing to read, the callback is not run and the folder is not created as a side effect.
  EXPECT_FALSE(update_profile_config(empty, [&](InstanceConfig&) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(has_profile_config(empty));
  EXPECT_FALSE(fsys::exists(empty));
}

// Updates from several threads, with reads (that may repair) in between, lose no increment: without
// the lock a reader could catch the instant between the writer's two renames, find no config.json,
// and put the older copy back over a newer record.
TEST_F(ConfigStore, ConcurrentUpdatesAndRepairsLoseNothing) {
  ASSERT_TRUE(write_instance_config(config, sample()));
  constexpr int threads = 4, rounds = 50;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        // Reading, adding and writing have to happen under one lock; otherwise two threads could
        // read the same count and one increment would vanish. A failed ASSERT leaves only this
        // thread's lambda.
        ASSERT_TRUE(update_profile_config(dir, [](InstanceConfig& c) { ++c.play_time_seconds; }));
        ASSERT_TRUE(read_profile_config(dir));
      }
    });
  // All writers must be done before the total is read.
  for (auto& w : workers) w.join();
  // 4 threads with 50 rounds each make 200; any lower value is a lost update.
  EXPECT_EQ(read_profile_config(dir)->play_time_seconds, static_cast<std::uint64_t>(threads * rounds));
}

}  // namespace
