// A process that keeps rewriting options.txt is killed at random moments: the file must always hold
// one of the two whole texts it alternates between, never a shortened or mixed one.
#include "services/profiles/options_files.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::profiles {
namespace {

namespace fs = std::filesystem;

// Rewrites the list forever, switching between `a` and `b`, and sends the parent one byte after each
// finished write. Never returns.
[[noreturn]] void rewrite_forever(const fs::path& options, const std::vector<std::string>& a,
                                  const std::vector<std::string>& b, int ready_fd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(60);  // a child the parent lost ends by itself
  for (unsigned i = 0;; ++i) {
    if (!write_resource_pack_order(options, i % 2 == 0 ? b : a)) ::_exit(2);
    const char byte = 1;
    if (::write(ready_fd, &byte, 1) != 1) ::_exit(3);
  }
}

TEST(OptionsFileKill, KilledWriterLeavesTheOldOrTheNewWholeText) {
  testing::TempDir dir{"options-kill"};
  const fs::path options = dir / "options.txt";

  // A large options file, so that a write takes long enough to be cut in the middle.
  std::string before, after;
  for (int i = 0; i < 6000; ++i) before += "key_" + std::to_string(i) + ":some option value that fills the line\n";
  for (int i = 0; i < 6000; ++i) after += "tail_" + std::to_string(i) + ":more of the game's own settings\n";
  const std::vector<std::string> a = {"vanilla", "file/a.zip"};
  const std::vector<std::string> b = {"file/b.zip", "file/c.zip", "programmer_art"};
  const std::string text_a = before + "resourcePacks:[\"vanilla\",\"file/a.zip\"]\n" + after;
  const std::string text_b = before + "resourcePacks:[\"file/b.zip\",\"file/c.zip\",\"programmer_art\"]\n" + after;
  testing::write_file(options, text_a);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);

  int kills = 0, seen_a = 0, seen_b = 0;
  for (int round = 0; round < 120; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      rewrite_forever(options, a, b, ready[1]);
    }
    ::close(ready[1]);
    // The time between two finished writes is one cycle of the loop; the kill falls anywhere in the
    // next cycle, so it hits every step of a write (temporary file, flush, rename) in turn.
    const auto next_write = [&] {
      pollfd pfd{ready[0], POLLIN, 0};
      char byte = 0;
      return ::poll(&pfd, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
    };
    bool started = next_write();
    const auto first = std::chrono::steady_clock::now();
    started = started && next_write();
    const auto cycle = std::chrono::steady_clock::now() - first;
    if (started) {
      std::uniform_int_distribution<long long> pause(0, std::chrono::duration_cast<std::chrono::microseconds>(cycle).count());
      std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    }
    ::kill(child, SIGKILL);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the writer never finished two writes (round " << round << ")";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed, status " << status;
    ++kills;

    const std::string now = testing::read_file(options).value_or("<missing>");
    if (now == text_a) ++seen_a;
    else if (now == text_b) ++seen_b;
    else FAIL() << "round " << round << ": options.txt holds " << now.size() << " bytes of neither text";

    // A killed writer leaves its temporary file behind; clear them so the folder stays small.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename() != "options.txt") fs::remove(entry.path());
  }
  EXPECT_GE(kills, 100);
  std::printf("kills %d: old list %d times, new list %d times\n", kills, seen_a, seen_b);
}

}  // namespace
}  // namespace tarnwick::profiles
