// The real headless launcher closed while work runs: head fetches held by a service that never
// answers, and an export of a large profile. Closing ends the launcher within seconds and leaves no
// temporary archive; one that a killed launcher left is removed by the next export. Meanwhile a head
// whose cache file is fresh answers at once, whatever fetches wait.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/ws_client.hpp"
#include "fakes/fake_server.hpp"
#include "support/launcher_process.hpp"
#include "support/sparse_tree.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick::testing::ws_client;
using tarnwick::testing::Launcher;
using tarnwick::testing::SparseTree;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds on waits, never on speed: a launcher that ends at all ends well inside them.
constexpr auto kEndsWithin = seconds(5);
constexpr auto kCachedHeadWithin = seconds(1);

// A service that takes every request and never answers it.
void hold_every_answer(tarnwick::fakes::FakeServer& server) {
  server.route_prefix("/", [](const tarnwick::fakes::FakeRequest&) {
    return tarnwick::fakes::FakeResponse{.delay = std::chrono::hours(1)};
  });
}

std::vector<std::string> services_at(const tarnwick::fakes::FakeServer& server) {
  std::vector<std::string> env;
  for (const char* name : {"GAME_SESSION", "GAME_SERVICES", "SKIN_RENDER", "ELY_SKINS", "MODRINTH_API"})
    env.push_back(std::string("TARNWICK_") + name + "_URL=" + server.url());
  return env;
}

// The command socket of a started launcher.
std::unique_ptr<CommandPage> open_page(const Launcher& launcher) {
  auto page = std::make_unique<CommandPage>();
  page->ws = serve_valid_client(page->ioc, launcher.port(), launcher.key(), Clock::now() + seconds(15));
  return page->ws ? std::move(page) : nullptr;
}

stdfs::path data_dir(const Launcher& l) { return l.root() / "data" / "Tarnwick"; }
stdfs::path profile_dir(const Launcher& l, const std::string& id) { return data_dir(l) / "game" / "instances" / id; }

std::vector<stdfs::path> parts_in(const stdfs::path& folder) {
  std::vector<stdfs::path> found;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(folder, ec))
    if (e.path().filename().native().ends_with(".part")) found.push_back(e.path());
  return found;
}

// Waits (bounded) until `done` holds.
template <class Done>
bool eventually(Done done, milliseconds limit) {
  for (const auto until = Clock::now() + limit; !done();) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

std::string uncached_id(int i) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", 0x1000 + i);
  return id;
}

constexpr std::string_view kCachedId = "0123456789abcdef0123456789abcdef";

TEST(ClosingWork, CachedHeadAnswersWhileFetchesWaitAndSigtermEndsThem) {
  tarnwick::fakes::FakeServer never;
  hold_every_answer(never);
  tarnwick::testing::TempDir root("closing-heads");
  // A fresh cache file of one head, written before the launcher starts.
  const stdfs::path cache = root / "data" / "Tarnwick" / "cache" / "avatars" / "mc";
  stdfs::create_directories(cache);
  std::ofstream(cache / (std::string(kCachedId) + ".png"), std::ios::binary) << "cached head";

  Launcher launcher(root.path(), 0, services_at(never));
  ASSERT_TRUE(launcher.error().empty()) << launcher.error();
  auto page = open_page(launcher);
  ASSERT_TRUE(page) << launcher.log();

  for (int i = 0; i < 16; ++i) page->send("get_mc_avatar", {{"uuid", uncached_id(i)}});
  ASSERT_TRUE(eventually([&] { return never.requests().size() >= 4; }, seconds(10)))
      << "the head fetches never reached the service; log:\n" << launcher.log();

  const int cached = page->send("get_mc_avatar", {{"uuid", kCachedId}});
  const auto waited_until = Clock::now() + kCachedHeadWithin;
  while (!page->answers.contains(cached)) {
    const auto left = std::chrono::duration_cast<milliseconds>(waited_until - Clock::now());
    if (left.count() <= 0 || !page->read_one(left)) break;
  }
  EXPECT_TRUE(page->answers.contains(cached)) << "the cached head waited behind the fetches";
  if (page->answers.contains(cached)) {
    EXPECT_EQ(page->answers[cached]["ok"], "data:image/png;base64,Y2FjaGVkIGhlYWQ=");  // "cached head"
  }

  const std::optional<int> status = launcher.end_with(SIGTERM, kEndsWithin);
  ASSERT_TRUE(status) << "the launcher still runs 5 s after SIGTERM; log:\n" << launcher.log();
  EXPECT_TRUE(WIFEXITED(*status)) << *status << "; log:\n" << launcher.log();
}

// A profile with one large sparse file: its export runs long enough to be stopped half-way.
void write_big_profile(const Launcher& launcher, const std::string& id) {
  SparseTree tree;
  tree.add("saves/big.dat", 16ull << 30);
  tree.add("options.txt", 0, "fov:70");
  ASSERT_TRUE(tree.write(profile_dir(launcher, id)));
}

nlohmann::json export_args(const std::string& id, const stdfs::path& out, std::vector<std::string> selected) {
  return {{"buildId", id}, {"selected", selected}, {"ignores", nlohmann::json::array()}, {"format", "zip"},
          {"outPath", out.string()}};
}

TEST(ClosingWork, SigtermDuringExportEndsItAndRemovesItsArchive) {
  tarnwick::testing::TempDir root("closing-export");
  const stdfs::path out = root / "out";
  stdfs::create_directories(out);
  Launcher launcher(root.path());
  ASSERT_TRUE(launcher.error().empty()) << launcher.error();
  write_big_profile(launcher, "big");
  auto page = open_page(launcher);
  ASSERT_TRUE(page) << launcher.log();

  page->send("export_build", export_args("big", out / "big.zip", {"saves", "options.txt"}));
  ASSERT_TRUE(eventually([&] { return !parts_in(out).empty(); }, seconds(10))) << launcher.log();

  const std::optional<int> status = launcher.end_with(SIGTERM, kEndsWithin);
  ASSERT_TRUE(status) << "the launcher still runs 5 s after SIGTERM during an export; log:\n" << launcher.log();
  EXPECT_TRUE(parts_in(out).empty()) << parts_in(out).front();
  EXPECT_FALSE(stdfs::exists(out / "big.zip"));
}

TEST(ClosingWork, NextExportRemovesArchivesThatNoLiveExportOwns) {
  tarnwick::testing::TempDir root("closing-sweep");
  const stdfs::path out = root / "out";
  stdfs::create_directories(out);
  stdfs::path left_by_kill;
  {
    Launcher killed(root.path());
    ASSERT_TRUE(killed.error().empty()) << killed.error();
    write_big_profile(killed, "big");
    auto page = open_page(killed);
    ASSERT_TRUE(page) << killed.log();
    page->send("export_build", export_args("big", out / "big.zip", {"saves"}));
    ASSERT_TRUE(eventually([&] { return !parts_in(out).empty(); }, seconds(10))) << killed.log();
    left_by_kill = parts_in(out).front();
    ASSERT_TRUE(killed.end_with(SIGKILL, kEndsWithin));
  }
  ASSERT_TRUE(stdfs::exists(left_by_kill));
  // A temporary archive of a process that still runs (this test) is not the next export's to take.
  const stdfs::path of_live_process = out / (".other.zip." + std::to_string(::getpid()) + "-abcdEFGH.part");
  std::ofstream(of_live_process) << "still written";
  const stdfs::path not_an_archive = out / ".notes.part";
  std::ofstream(not_an_archive) << "someone else's";

  Launcher next(root.path());
  ASSERT_TRUE(next.error().empty()) << next.error();
  auto page = open_page(next);
  ASSERT_TRUE(page) << next.log();
  const int id = page->send("export_build", export_args("big", out / "small.zip", {"options.txt"}));
  const nlohmann::json answer = page->answer(id);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_TRUE(stdfs::exists(out / "small.zip"));
  EXPECT_FALSE(stdfs::exists(left_by_kill)) << left_by_kill;
  EXPECT_TRUE(stdfs::exists(of_live_process));
  EXPECT_TRUE(stdfs::exists(not_an_archive));
}

}  // namespace
