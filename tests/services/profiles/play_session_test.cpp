// Play time with a fake monotonic clock: flushes, failures that lose nothing, saturation, the
// last-played stamp and the command.
#include <gtest/gtest.h>

#include <limits>

#include "profiles_fixture.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/play_session.hpp"

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using namespace tarnwick;
using namespace tarnwick::profiles;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

class PlayTime : public tarnwick::testing::ProfilesHome {
protected:
  std::chrono::steady_clock::time_point now{};  // the fake clock's reading
  MonotonicClock clock = [this] { return now; };
  fsys::path dir;

  void SetUp() override { dir = make_profile("Play", config("play00000001", "Play")); }
  void TearDown() override { (void)end_play_session(); }
  std::uint64_t total() { return read_profile_config(dir)->play_time_seconds; }
};

TEST_F(PlayTime, FlushesAddTheSecondsSinceThePreviousOne) {
  begin_play_session(folders, "play00000001", clock);
  now += 999ms;
  EXPECT_EQ(flush_play_time(), std::nullopt);  // under a second: nothing written
  EXPECT_FALSE(fsys::exists(dir / "config.json.bak"));

  now += 29001ms;  // 30 s
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 30, 30}));
  EXPECT_EQ(flush_play_time(), std::nullopt);  // same whole seconds
  now += 30s;  // 60 s
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 30, 60}));
  now += 15s + 700ms;  // 75.7 s: fractions are dropped
  EXPECT_EQ(end_play_session(), (PlaytimeUpdate{"play00000001", 15, 75}));
  EXPECT_EQ(total(), 75u);
  EXPECT_EQ(run("get_profile_play_time_seconds", {{"profileId", "play00000001"}}).text, "75");

  now += 100s;
  EXPECT_EQ(flush_play_time(), std::nullopt);  // no session any more
  EXPECT_EQ(end_play_session(), std::nullopt);
  EXPECT_EQ(total(), 75u);
}

TEST_F(PlayTime, AFailedFlushPrintsItsLineAndKeepsTheSecondsOwed) {
  begin_play_session(folders, "play00000001", clock);
  now += 30s;
  ASSERT_TRUE(flush_play_time());
  const fsys::path away = root / "away";
  fsys::rename(dir, away);  // the folder is gone while the game runs
  now += 30s;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(flush_play_time(), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Playtime] flush failed: config.json не найден для профиля play00000001\n");

  // Back under another folder name: found by its id, and every owed second is added.
  fsys::rename(away, instances() / "Play renamed");
  dir = instances() / "Play renamed";
  now += 10s;
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 40, 70}));

  // A config that no longer reads (in a folder named after the id, so that the lookup still finds
  // it): the reader's text is carried, and nothing is lost.
  fsys::rename(dir, instances() / "play00000001");
  dir = instances() / "play00000001";
  write_file(dir / "config.json", "{");
  fsys::remove(dir / "config.json.bak");
  now += 5s;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(flush_play_time(), std::nullopt);
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with(
      "[Playtime] flush failed: Ошибка чтения config.json для playtime: Ошибка разбора config.json "));
  ASSERT_TRUE(write_instance_config(dir / "config.json", config("play00000001", "Play")));
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 5, 5}));
}

TEST_F(PlayTime, TotalsSaturateAndANewSessionDropsTheOldOne) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(update_profile_config(dir, [](InstanceConfig& c) { c.play_time_seconds = max - 10; }));
  begin_play_session(folders, "play00000001", clock);
  now += 30s;
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 30, max}));
  now += 30s;
  EXPECT_EQ(flush_play_time(), (PlaytimeUpdate{"play00000001", 30, max}));

  const auto other = make_profile("Other", config("other0000001", "Other"));
  now += 20s;  // owed to the first profile, dropped by the next begin
  begin_play_session(folders, "other0000001", clock);
  now += 3s;
  EXPECT_EQ(end_play_session(), (PlaytimeUpdate{"other0000001", 3, 3}));
  EXPECT_EQ(total(), max);
  EXPECT_EQ(read_profile_config(other)->play_time_seconds, 3u);
}

TEST_F(PlayTime, LastPlayedStampAndThePlayTimeCommand) {
  const auto at = std::chrono::system_clock::time_point(1700000123s);
  EXPECT_EQ(touch_last_played_at(folders, "play00000001", at), 1700000123u);
  EXPECT_EQ(read_profile_config(dir)->last_played_at, 1700000123u);
  EXPECT_EQ(touch_last_played_at(folders, "play00000001", std::chrono::system_clock::time_point(-5s)), 0u);

  EXPECT_EQ(touch_last_played_at(folders, "ghost", at), 0u);
  EXPECT_FALSE(fsys::exists(instances() / "ghost"));
  write_file(instances() / "Broken" / "config.json", "{");
  EXPECT_EQ(touch_last_played_at(folders, "Broken", at), 0u);
  EXPECT_EQ(*read_file(instances() / "Broken" / "config.json"), "{");

  EXPECT_EQ(run("get_profile_play_time_seconds", {{"profileId", "ghost"}}).text, "0");
  EXPECT_TRUE(run("get_profile_play_time_seconds", {{"profileId", "Broken"}})
                  .text.starts_with("Ошибка чтения config.json для playtime: "));
  EXPECT_FALSE(run("get_profile_play_time_seconds").ok);
}

}  // namespace
