// Running-game detection on fixture snapshots, the /proc reader on a fixture tree, and the running-id
// commands.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/game/processes.hpp"
#include "services/game/session_state.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::game {
namespace {

struct ClientCase {
  std::string name;
  std::string command_line;
  bool client;
};

TEST(GameDetection, JavaProcessesWithAClientCommandLine) {
  // Two things must hold: the process name is java or javaw, with or without .exe and in any case,
  // and the command line carries a client mark. The bash line has --gameDir but fails by its name.
  // The word minecraft is not enough alone; it counts together with java.library.path or
  // --accessToken.
  const ClientCase cases[] = {
      {"javaw.exe", "javaw -Xmx2G -cp a.jar net.minecraft.client.main.Main", true},
      {"javaw.exe", "javaw -cp x Main --GaMeDiR C:/games", true},
      {"java", "java -cp x Main --gameDir /g", true},
      {"JAVA.EXE", "java cpw.mods.bootstraplauncher.BootstrapLauncher", true},
      {"java", "java -cp fabric-loader-0.16.jar KnotClient", true},
      {"java", "java org.quiltmc.loader.impl.launch.knot.KnotClient", true},
      {"java", "java x.minecraft.client.main.Start", true},
      {"java", "java -Djava.library.path=/natives Main minecraft", true},
      {"java", "java Main MINECRAFT --AccessToken t", true},
      {"java", "java Main minecraft", false},
      {"java", "java -jar server.jar nogui", false},
      {"javaws.exe", "javaws --gameDir x", false},  // the Web Start starter
      {"javaws", "javaws --gameDir x", false},
      {"bash", "bash -c 'java --gameDir x'", false},
      {"java", "", false},  // an unreadable command line
  };
  for (const auto& c : cases) {
    // One process per snapshot, so no other entry can give the answer; the 0 skips none of them.
    const std::vector<ProcessEntry> snapshot{{4242, c.name, c.command_line}};
    EXPECT_EQ(find_running_minecraft_client(snapshot, 0), c.client) << c.name << " | " << c.command_line;
  }
}

TEST(GameDetection, SkipsOnlyTheGivenProcess) {
  const std::vector<ProcessEntry> snapshot{{1, "systemd", "/sbin/init"},
                                           {700, "java", "java -cp x net.minecraft.client.main.Main"}};
  EXPECT_TRUE(find_running_minecraft_client(snapshot, 0));
  EXPECT_FALSE(find_running_minecraft_client(snapshot, 700));
  // 700 plus 2 to the 32nd keeps 700 in its low 32 bits, so the game is skipped here too.
  EXPECT_FALSE(find_running_minecraft_client(snapshot, 700 + (1ULL << 32)));  // compared as 32-bit ids
  EXPECT_TRUE(find_running_minecraft_client(snapshot, 701));
  EXPECT_FALSE(find_running_minecraft_client({}, 0));
}

TEST(GameDetection, ReadsAProcTree) {
  testing::TempDir proc("proc");
  testing::write_file(proc / "12" / "comm", "java\n");
  // The length is given because the text holds zero bytes and would otherwise end after "java".
  // The zeros between arguments become blanks, and the last one leaves no blank at the end.
  testing::write_file(proc / "12" / "cmdline", std::string("java\0-cp\0a b.jar\0--gameDir\0/g\0", 30));
  testing::write_file(proc / "13" / "comm", "bash\n");  // no cmdline: an empty one
  // Neither this folder nor the file below has a number for a name, so neither may appear in the
  // list.
  testing::write_file(proc / "self" / "comm", "x\n");
  testing::write_file(proc / "uptime", "1 2\n");
  auto list = read_process_list(proc.path());
  // Folder entries come in no fixed order, so the list is sorted before it is checked by index.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].pid, 12u);
  EXPECT_EQ(list[0].name, "java");
  EXPECT_EQ(list[0].command_line, "java -cp a b.jar --gameDir /g");
  EXPECT_EQ(list[1].name, "bash");
  EXPECT_EQ(list[1].command_line, "");
  EXPECT_TRUE(find_running_minecraft_client(list, 0));
  // This system's own list holds this test.
  EXPECT_TRUE(process_exists(read_process_list("/proc"), static_cast<std::uint64_t>(::getpid())));
}

// Counts how often the process list is taken, so the tests can show when a call gets by without
// it.
struct RunningId : ::testing::Test {
  std::vector<ProcessEntry> snapshot{{500, "java", "java --gameDir /g"}};
  int snapshots = 0;
  GameProcesses processes{[this] {
    ++snapshots;
    return snapshot;
  }};
  // The recorded id outlives the fixture, so one left behind would reach the next test.
  void TearDown() override { running_game_pid() = 0; }
};

TEST_F(RunningId, AGoneGameIsClearedOnlyByTheCommand) {
  // The snapshot holds just 500, so 600 stands for a game that has ended. The first call reports
  // this and leaves the id; the second also clears it.
  running_game_pid() = 600;
  EXPECT_FALSE(is_tracked_game_alive(processes));
  EXPECT_EQ(running_game_pid(), 600u);
  EXPECT_FALSE(is_game_running_now(processes));
  EXPECT_EQ(running_game_pid(), 0u);
  const int taken = snapshots;
  EXPECT_FALSE(is_game_running_now(processes));  // nothing recorded: no snapshot
  EXPECT_EQ(snapshots, taken);

  running_game_pid() = 500;
  EXPECT_TRUE(is_tracked_game_alive(processes));
  EXPECT_TRUE(is_game_running_now(processes));
  EXPECT_EQ(running_game_pid(), 500u);
  EXPECT_TRUE(is_minecraft_client_running(processes));  // the launcher's own game counts
}

TEST_F(RunningId, StopWithNothingRecordedDoesNothing) {
  stop_game(processes);
  EXPECT_EQ(snapshots, 0);
  running_game_pid() = 600;  // gone already: nothing to end
  stop_game(processes);
  EXPECT_EQ(running_game_pid(), 0u);
  stop_game(processes);
  // Of the three calls just the middle one had an id to look up, so one snapshot was taken.
  EXPECT_EQ(snapshots, 1);
}

}  // namespace
}  // namespace tarnwick::game
