// Kills a launcher in the middle of a game folder move across drives and starts it again: no file is
// ever lost or torn, and the next start finishes the move (or, when the settings never named the
// new folder, drops it).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include "services/settings/migration.hpp"
#include "services/settings/service.hpp"
#include "support/sparse_tree.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::settings {
namespace {

namespace fsys = std::filesystem;
using testing::SparseTree;

SparseTree game_tree() {
  SparseTree tree;
  tree.add("libraries/org/a.jar", 256ull << 20);
  tree.add("libraries/org/b.jar", 256ull << 20);
  tree.add("versions/1.20.1/1.20.1.json", 0, "{\"id\":\"1.20.1\"}");
  tree.add("instances/p1/config.json", 0,
           "{\"id\":\"p1\",\"name\":\"N\",\"game_version\":\"1.20.1\",\"loader\":\"vanilla\",\"created_at\":1}");
  tree.add("instances/p1/saves/w/region/r.0.0.mca", 64ull << 20);
  tree.add("instances/p1/saves/w/level.dat", 0, "level");
  tree.add("options.txt", 0, "fov:70");
  return tree;
}

std::error_code across_drives(const fsys::path&, const fsys::path&) {
  return std::make_error_code(std::errc::cross_device_link);
}

// Where the launcher is killed: at its first progress report (inside the first file's copy), or
// as it comes to an entry whose path ends with `entry`.
struct KillPoint {
  const char* name;
  const char* entry;  // null: the first progress report
};

TEST(GameDirMoveCrash, AKilledMoveLosesNoFileAndTheNextStartFinishesIt) {
  auto* reached = static_cast<std::atomic<bool>*>(
      ::mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(reached, MAP_FAILED);
  set_move_rename_for_testing(across_drives);

  for (const KillPoint point : {KillPoint{"inside the first copy", nullptr}, KillPoint{"at the version folder", "/1.20.1"},
                                KillPoint{"at the world's last file", "/level.dat"}}) {
    SCOPED_TRACE(point.name);
    testing::TempDir root{"move-crash"};
    const Folders folders = testing::folders_under(root.path());
    const fsys::path old_game = folders.data / "game", new_game = root.path() / "other-drive" / "game";
    const SparseTree tree = game_tree();
    ASSERT_TRUE(tree.write(old_game));
    Settings wanted = default_settings();
    wanted.game_directory = new_game.string();
    new (reached) std::atomic<bool>(false);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto stop_here = [reached] {
        reached->store(true);
        for (;;) ::pause();
      };
      if (point.entry != nullptr) {
        set_move_rename_for_testing([&](const fsys::path& from, const fsys::path& to) {
          if (from.native().ends_with(point.entry)) stop_here();
          return across_drives(from, to);
        });
      }
      SettingsSaveContext ctx{folders, nullptr, new_game_dir_moves()};
      ctx.events = [&](std::string_view, std::string_view) {
        if (point.entry == nullptr) stop_here();
      };
      (void)run_staged_here(set_settings(ctx, wanted));
      ::_exit(3);  // the move ended before the kill point
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached->load() && std::chrono::steady_clock::now() < deadline && ::waitpid(child, &status, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool killed_there = reached->load();
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(killed_there) << "the move never came to the kill point";

    // Every file whole on one side or the other, nothing torn under its own name.
    EXPECT_TRUE(tree.whole_in_one_of(old_game, new_game));

    // The next start finishes the move as its set-up does.
    ASSERT_TRUE(finish_interrupted_game_dir_move(folders));
    ASSERT_TRUE(migrate_game_data(folders));
    EXPECT_TRUE(tree.matches(new_game));
    EXPECT_EQ(testing::files_named_like(new_game, ".part-"), 0u);
    // The emptied known folders stay, with nothing in them.
    for (const char* moved : {"libraries", "versions", "instances"})
      EXPECT_EQ(tarnwick::testing::files_named_like(old_game / moved, ""), 0u) << moved;
    EXPECT_FALSE(fsys::exists(old_game / "options.txt"));
    EXPECT_FALSE(fsys::exists(folders.data / "game_dir_move.json"));
    EXPECT_EQ(get_settings(folders).game_directory, new_game.string());
  }
  set_move_rename_for_testing({});
  ::munmap(reached, sizeof(std::atomic<bool>));
}

// A launcher killed after it noted the move but before settings.json named the new folder had moved
// nothing: the next start drops the note and leaves the game folder as it was.
TEST(GameDirMoveCrash, ANoteOfAMoveTheSettingsNeverNamedIsDropped) {
  testing::TempDir root{"move-crash"};
  const Folders folders = testing::folders_under(root.path());
  const fsys::path old_game = folders.data / "game", new_game = root.path() / "elsewhere";
  testing::write_file(old_game / "options.txt", "fov:70");
  ASSERT_TRUE(write_game_dir_move_journal(folders, old_game, new_game));

  ASSERT_TRUE(finish_interrupted_game_dir_move(folders));
  EXPECT_EQ(testing::read_file(old_game / "options.txt"), "fov:70");
  EXPECT_FALSE(fsys::exists(new_game));
  EXPECT_FALSE(fsys::exists(folders.data / "game_dir_move.json"));
}

}  // namespace
}  // namespace tarnwick::settings
