// From `launch_game` to the game's first output line, with the version and its runtime installed:
// the tiny test game is launched again and again through the whole launch (settings, profile,
// description, libraries, natives, account, Java checks, arguments, records, process checks, start)
// and timed until its first console line arrives. Beside it, the JVM's own start, timed to the first
// line: the same program run as `java -cp client.jar Main`, and the very command line the launch
// built (its memory settings, class path and arguments) started directly. The launcher's share is
// the launch's median less that command's (goal: under 100 ms); the JVM's cost of the launch's own
// arguments (a 512 MiB initial heap commits memory at start) is the difference of the two baselines.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/accounts/store.hpp"
#include "services/game/child.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/pipeline.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/store.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;
constexpr int rounds = 15;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first line on the child's standard output.
bool read_first_line(int fd) {
  char c;
  while (::read(fd, &c, 1) == 1)
    if (c == '\n') return true;
  return false;
}

// The command line of a running process, one entry per argument.
std::vector<std::string> command_line_of(std::uint64_t pid) {
  std::vector<std::string> out;
  const auto text = tarnwick::testing::read_file("/proc/" + std::to_string(pid) + "/cmdline");
  if (!text) return out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text->size(); ++i)
    if ((*text)[i] == '\0') {
      out.push_back(text->substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Starts `command` and gives the time to its first line on standard output; -1 when it cannot start.
double first_line_of(const game::GameCommand& command) {
  const auto t0 = Clock::now();
  auto child = game::start_game_process(command);
  if (!child) return -1;
  read_first_line(child->stdout_fd);
  const double d = ms_since(t0);
  ::close(child->stdout_fd);
  ::close(child->stderr_fd);
  while (!game::wait_child(*child, 1000).ended) {
  }
  return d;
}

}  // namespace

int main() {
  auto jdk = tarnwick::testing::machine_jdk();
  if (!jdk) {
    std::printf("no JDK with javac and jar on this machine: nothing measured\n");
    return 0;
  }
  tarnwick::testing::TempDir root("bench-launch");
  auto jar = tarnwick::testing::build_game_jar(*jdk, root / "build");
  if (!jar) {
    std::printf("javac or jar failed\n");
    return 1;
  }
  const Folders folders = tarnwick::testing::folders_under(root.path());
  const auto game_dir = root / "data" / "Tarnwick" / "game";
  tarnwick::testing::GameVersion version;
  version.build("http://127.0.0.1:9", *jar);
  version.plant(game_dir);
  tarnwick::testing::plant_runtime(folders, jdk->java);
  (void)accounts::add_launcher_account(folders, std::string_view("Steve"));
  auto profile = profiles::create_profile(folders, "Bench", "1.20.1", "vanilla", std::nullopt, std::nullopt,
                                          std::nullopt, std::chrono::system_clock::now());
  if (!profile) {
    std::printf("profile: %s\n", profile.error().c_str());
    return 1;
  }
  (void)profiles::set_selected_profile(folders, profile->id);
  tarnwick::testing::write_file(std::filesystem::path(profile->directory) / "mode.txt", "now 0");

  tarnwick::testing::GameEvents events;
  threads::Owner game_threads;
  game::LaunchServices services = game::default_launch_services(folders, events.sink(), {}, game_threads);
  services.log = [](const std::string&) {};
  services.watch.poll_ms = 20;

  const game::GameCommand plain{jdk->java, {"-cp", (game_dir / "1.20.1.jar").string(), "Main"}, profile->directory,
                                 game::game_environment()};
  std::optional<game::GameCommand> same_command;
  // Each round times the launch and both baselines one after the other, so a machine busy with
  // other work slows all three alike; every other round starts the launch's own command first, so
  // neither start always follows the other.
  std::vector<double> launcher, answer, jvm, same;
  for (int i = 0; i < rounds + 1; ++i) {
    const std::size_t exits = events.payloads("game-process-exited").size();
    const std::size_t starts = [&] {
      std::size_t n = 0;
      for (const auto& p : events.payloads("game-console-line")) n += p.at("line") == "game started";
      return n;
    }();
    const bool direct_first = same_command && i % 2 == 1;  // round 0 learns the command line
    const double before = direct_first ? first_line_of(*same_command) : 0;
    const auto t0 = Clock::now();
    auto ok = game::launch_game(folders, services, {"1.20.1", {}, {}});
    const double answered = ms_since(t0);
    if (!ok) {
      std::printf("launch failed: %s\n", ok.error().c_str());
      return 1;
    }
    // The game has not yet reached its main: its command line is the launch's (the runtime's
    // starter or the Java it runs, both the same start).
    if (!same_command) {
      const auto argv = command_line_of(game::running_game_pid().load());
      if (argv.size() < 2) {
        std::printf("the launched game's command line could not be read\n");
        return 1;
      }
      same_command = game::GameCommand{argv.front(), {argv.begin() + 1, argv.end()}, profile->directory,
                                       game::game_environment()};
    }
    events.wait([&](const auto& all) {
      std::size_t n = 0;
      for (const auto& [e, p] : all) n += e == "game-console-line" && p.at("line") == "game started";
      return n > starts;
    });
    const double first_line = ms_since(t0);
    events.wait_count("game-process-exited", exits + 1);
    const double direct = direct_first ? before : first_line_of(*same_command);
    const double alone = first_line_of(plain);
    if (direct < 0 || alone < 0) return 1;
    if (i == 0) continue;  // the first round warms the caches (and probes the Java once)
    launcher.push_back(first_line);
    answer.push_back(answered);
    same.push_back(direct);
    jvm.push_back(alone);
  }

  const double l = median(launcher);
  const double j = median(jvm);
  const double c = median(same);
  std::printf("fixture: the test game (3 libraries, natives, offline account), %d rounds after one warm-up\n", rounds);
  std::printf("the launch's command line starts %s\n", same_command->program.c_str());
  std::printf("%-58s median %8.1f ms\n", "baseline: java -cp client.jar Main to its first line", j);
  std::printf("%-58s median %8.1f ms\n", "baseline: the launch's own command line to its first line", c);
  std::printf("%-58s median %8.1f ms   ratio to baseline %5.2f\n", "launch_game to the game's first console line", l,
              l / j);
  std::printf("%-58s median %8.1f ms\n", "launch_game until it answers", median(answer));
  std::printf("%-58s        %8.1f ms\n", "JVM's cost of the launch's arguments (baselines' difference)", c - j);
  std::printf("%-58s        %8.1f ms   goal < 100 ms\n", "launcher's share (launch less its own command line)", l - c);
  return 0;
}
