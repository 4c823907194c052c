// The game's exit watcher as the launcher closes while the game runs on: its owner stops and joins
// it, and it leaves everything the next start of the launcher takes the game back from.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/threads.hpp"
#include "services/game/game_events.hpp"
#include "services/game/session_state.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::game {
namespace {

TEST(GameWatcherOwner, AStoppedWatcherLeavesTheRunningGameAsItIs) {
  testing::TempDir root{"game-watcher"};
  const std::filesystem::path record = root / "running-game.json";
  testing::write_file(record, "{}");
  auto child = start_game_process({"/bin/sleep", {"600"}, root.path(), {}});
  ASSERT_TRUE(child) << child.error().text;
  ::close(child->stdout_fd);
  ::close(child->stderr_fd);
  child->stdout_fd = child->stderr_fd = -1;
  const auto pid = static_cast<std::uint64_t>(child->pid);
  running_game_pid() = pid;
  testing::GameEvents events;
  {
    threads::Owner owner;
    WatchOptions options;
    options.record_file = record;
    ASSERT_TRUE(owner.start([c = *child, sink = events.sink(), options](const threads::Stop& stop) {
      watch_game_process(c, sink, MainWindow{}, options, &stop);
    }));
  }
  // Joined with the game still running: no end was announced and nothing of the game was cleared.
  EXPECT_EQ(::waitpid(child->pid, nullptr, WNOHANG), 0);
  EXPECT_TRUE(events.names().empty());
  EXPECT_EQ(running_game_pid().load(), pid);
  EXPECT_TRUE(std::filesystem::exists(record));
  running_game_pid() = 0;
  ::kill(child->pid, SIGKILL);
  ::waitpid(child->pid, nullptr, 0);
}

}  // namespace
}  // namespace tarnwick::game
