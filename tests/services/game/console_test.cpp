// The console filter's decisions, the line endings and the stream reader on a real pipe.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads.hpp"
#include "services/game/console.hpp"
#include "services/install/install_support.hpp"

namespace tarnwick::game {
namespace {

struct FilterCase {
  std::string line;
  std::string stream;
  bool kept;
};

TEST(ConsoleFilter, DecidesEachLineByTheTables) {
  const std::string stack = "\tat net.minecraft.client.Main.run(Main.java:42)";
  const FilterCase cases[] = {
      {"   \t ", "stdout", false},
      {"   ", "stderr", false},
      {"SLF4J: No providers were found.", "stderr", false},  // noise before the stderr rule
      {"Loaded 12 recipes", "stdout", false},
      {"Loaded: 12 recipes", "stdout", true},  // prefix 13 has a blank
      {"Please visit http://www.spongepowered.org/ for help", "stdout", false},
      {stack, "stderr", true},
      {stack, "stdout", true},  // no level and short
      {"[12:00:00] [main/INFO]: Loading Minecraft 1.20.1", "stdout", false},
      {"[12:00:00] [main/INFO]: Loaded 42 mods", "stdout", false},
      {"mods loaded: 42 " + std::string(200, 'x'), "stdout", true},
      {"[12:00:00] [main/ERROR]: Something", "stdout", true},
      {"[12:00:00] [main/INFO]: java.lang.Exception thrown here", "stdout", true},
      {"[12:00:00] [main/INFO]: a warning about the options", "stdout", true},
      {"[12:00:00] [main/DEBUG]: quiet", "stderr", false},  // begins with "[", level decides
      {"[Launch] LWJGL fallback", "stdout", false},
      {"[Launch] Запуск 1.20.1", "stdout", true},
      {"[Launch]", "stdout", true},
      {"[Fabric] installing", "stdout", true},
      {std::string(250, 'x') + " Предупреждение", "stdout", false},
      {std::string(250, 'x') + " предупреждение", "stdout", true},
      {std::string(200, 'x'), "stdout", true},
      {std::string(201, 'x'), "stdout", false},
      {std::string(201, 'x'), "stderr", true},
      {std::string(201, 'x') + " done!", "stdout", true},
      {std::string(201, 'x') + "\r  ", "stdout", false},  // trailing white space is not counted
      {"[" + std::string(250, 'x'), "stdout", false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_console_line(c.line, c.stream), c.kept) << c.stream << ": " << c.line;
}

TEST(ConsoleFilter, LineEndsAndIllFormedBytes) {
  EXPECT_EQ(console_line_text("a\r\n"), "a");
  EXPECT_EQ(console_line_text("a\r\r\n"), "a\r");
  EXPECT_EQ(console_line_text("a \n"), "a ");
  EXPECT_EQ(console_line_text("bad \xC3\x28 byte\n"), "bad \xEF\xBF\xBD( byte");
}

// Both streams through real pipes: an ill-formed line is shown decoded and the reading goes on.
TEST(ConsoleReader, KeepsReadingPastAnIllFormedLine) {
  testing::EventLog log;
  int out[2];
  int err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  std::thread a([&log, fd = out[0]] { pump_game_stdout(log.sink(), fd); });
  std::thread b([&log, fd = err[0]] { pump_game_stderr(log.sink(), fd); });
  const std::string stdout_bytes = std::string("first\r\nbad \xFF\xFE line\n") + std::string(9000, 'y') + "\n" +
                                   "SLF4J: dropped\nlast without end";
  ASSERT_EQ(::write(out[1], stdout_bytes.data(), stdout_bytes.size()), static_cast<ssize_t>(stdout_bytes.size()));
  ASSERT_EQ(::write(err[1], "oops\n", 5), 5);
  ::close(out[1]);
  ::close(err[1]);
  a.join();
  b.join();
  std::vector<std::string> seen_out;
  std::vector<std::string> seen_err;
  for (const auto& p : log.payloads("game-console-line"))
    (p.at("source") == "stdout" ? seen_out : seen_err).push_back(p.at("line").get<std::string>());
  EXPECT_EQ(seen_out, (std::vector<std::string>{"first", "bad \xEF\xBF\xBD\xEF\xBF\xBD line", "last without end"}));
  EXPECT_EQ(seen_err, (std::vector<std::string>{"oops"}));
}

// The game keeps its end of the pipe open while the launcher closes: the pump's owner stops and
// joins it, so the callback's owner can go right after, and the pump's end is closed (the game's
// next line finds no reader instead of reaching a callback that is gone).
TEST(ConsoleReader, ItsOwnerEndsThePumpWhileTheGameStillHoldsThePipe) {
  struct LineRecorder {
    std::mutex m;
    std::condition_variable arrived;
    std::vector<std::string> lines;
  };
  const auto old_sigpipe = ::signal(SIGPIPE, SIG_IGN);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  auto recorder = std::make_unique<LineRecorder>();
  {
    threads::Owner owner;
    LineRecorder* r = recorder.get();
    const downloads::EventSink sink = [r](std::string_view, std::string_view payload) {
      std::lock_guard lock(r->m);
      r->lines.emplace_back(payload);
      r->arrived.notify_all();
    };
    ASSERT_TRUE(owner.start([sink, fd = out[0]](const threads::Stop& stop) { pump_game_stdout(sink, fd, &stop); }));
    ASSERT_EQ(::write(out[1], "first\n", 6), 6);
    std::unique_lock lock(r->m);
    r->arrived.wait(lock, [r] { return !r->lines.empty(); });
  }
  recorder.reset();
  errno = 0;
  EXPECT_EQ(::write(out[1], "later\n", 6), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(out[1]);
  ::signal(SIGPIPE, old_sigpipe);
}

}  // namespace
}  // namespace tarnwick::game
