// From `launch_game` to the game's first output line, with the version and its runtime installed:
// the tiny test game is launched again and again through the whole launch (settings, profile,
// description, libraries, natives, account, Java checks, arguments, records, process checks, start)
// and timed until its first console line arrives. Beside it, the JVM's own start: the same program
// run as `java -cp client.jar Main` directly, timed to its first line. The launcher's share is the
// difference of the medians (goal: under 100 ms).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  game::LaunchServices services = game::default_launch_services(events.sink(), {});
  services.log = {};
  services.watch.poll_ms = 20;

  std::vector<double> launcher;
  std::vector<double> answer;
  for (int i = 0; i < rounds + 1; ++i) {
    const std::size_t exits = events.payloads("game-process-exited").size();
    const std::size_t starts = [&] {
      std::size_t n = 0;
      for (const auto& p : events.payloads("game-console-line")) n += p.at("line") == "game started";
      return n;
    }();
    const auto t0 = Clock::now();
    auto ok = game::launch_game(folders, services, {"1.20.1", {}, {}});
    const double answered = ms_since(t0);
    if (!ok) {
      std::printf("launch failed: %s\n", ok.error().c_str());
      return 1;
    }
    events.wait([&](const auto& all) {
      std::size_t n = 0;
      for (const auto& [e, p] : all) n += e == "game-console-line" && p.at("line") == "game started";
      return n > starts;
    });
    const double first_line = ms_since(t0);
    events.wait_count("game-process-exited", exits + 1);
    if (i == 0) continue;  // the first run warms the caches
    launcher.push_back(first_line);
    answer.push_back(answered);
  }

  std::vector<double> jvm;
  for (int i = 0; i < rounds + 1; ++i) {
    game::GameCommand direct{jdk->java, {"-cp", (game_dir / "1.20.1.jar").string(), "Main"}, profile->directory,
                             game::game_environment()};
    const auto t0 = Clock::now();
    auto child = game::start_game_process(direct);
    if (!child) return 1;
    read_first_line(child->stdout_fd);
    const double d = ms_since(t0);
    ::close(child->stdout_fd);
    ::close(child->stderr_fd);
    while (!game::wait_child(*child, 1000).ended) {
    }
    if (i > 0) jvm.push_back(d);
  }

  const double l = median(launcher);
  const double j = median(jvm);
  std::printf("fixture: the test game (3 libraries, natives, offline account), %d rounds after one warm-up\n", rounds);
  std::printf("%-52s median %8.1f ms\n", "baseline: java -cp client.jar Main to its first line", j);
  std::printf("%-52s median %8.1f ms   ratio to baseline %5.2f\n", "launch_game to the game's first console line", l,
              l / j);
  std::printf("%-52s median %8.1f ms\n", "launch_game until it answers", median(answer));
  std::printf("%-52s        %8.1f ms   goal < 100 ms\n", "launcher's share (difference of the medians)", l - j);
  return 0;
}
