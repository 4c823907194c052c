// Long profile work through the real bridge with the launcher's own wiring: while a restore, a
// duplicate, a disk count or a delete is held half-way at a file operation, the window's other
// commands are answered, and the held one answers once it is let go.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bridge/backend.hpp"
#include "bridge/ws_client.hpp"
#include "core/fs_faults.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace {

namespace asio = boost::asio;
namespace bridge = tarnwick::bridge;
namespace fsys = std::filesystem;
namespace faults = tarnwick::fs::faults;
using tarnwick::testing::EnvGuard;
using tarnwick::testing::TempDir;
using Json = nlohmann::json;
using Page = tarnwick::testing::ws_client::CommandPage;

// One case of the test: a command, and the file operation at which its work is stopped. `op` and
// `at` must name a step the command really takes on such a path, otherwise wait_held has nothing
// to report and the test ends there.
struct HeldWork {
  const char* command;
  Json args;
  faults::Op op;
  const char* at;  // a part of the path the work waits at
};

// The cases share one home and run in order, so the folders made by the restore and the duplicate
// are still there for the checks at the end.
TEST(LongProfileWork, OtherCommandsAreAnsweredWhileItIsHeld) {
  TempDir home{"long-work-home"};
  EnvGuard env;
  // Set before start_backend, so that the launcher works under the temporary home, where the
  // fixtures below are written.
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  const fsys::path game = home.path() / "Tarnwick" / "game";
  const std::string config =
      R"({"id":"p1","name":"Build","game_version":"1.20.1","loader":"vanilla","created_at":1})";
  tarnwick::testing::write_file(game / "instances" / "Build" / "config.json", config);
  tarnwick::testing::write_file(game / "instances" / "Build" / "saves" / "w" / "region" / "slow.mca", "region");
  tarnwick::testing::write_file(game / "instances" / "Build" / "options.txt", "fov:70");
  // The ids in the commands come from this path: profile "p1" is the folder under backups and
  // backup "b" is the archive's name without its extension.
  tarnwick::testing::write_archive(game / "backups" / "p1" / "b.zip",
                                   {{"config.json", config}, {"saves/w/region/slow.mca", "region"}});

  faults::ScopedClear no_faults_after;
  asio::io_context main_loop;
  // Without this guard run() would return as soon as the queue was empty, and functions posted
  // later would never run.
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  options.task_threads = 2;
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  ASSERT_TRUE(backend) << backend.error();
  std::thread main_thread([&] { main_loop.run(); });
  // A failed ASSERT returns from the test early, so the clean-up sits in a destructor. Faults are
  // cleared before the backend is stopped, and the thread is joined because destroying a joinable
  // std::thread ends the process.
  struct Teardown {
    std::function<void()> fn;
    ~Teardown() { fn(); }
  } teardown{[&] {
    faults::clear();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
  }};

  Page page;
  page.ws = tarnwick::testing::ws_client::connect_ws(page.ioc, bridge::server_port(*(*backend)->server),
                                                      "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);

  // The delete must stay last: the three cases before it all need p1 and its Build folder.
  const HeldWork cases[] = {
      {"restore_profile_backup_as_new", {{"profileId", "p1"}, {"backupId", "b"}}, faults::Op::write, "slow.mca"},
      {"duplicate_profile", {{"profileId", "p1"}}, faults::Op::copy, "slow.mca"},
      {"get_profile_disk_usage", {{"profileId", "p1"}}, faults::Op::read, "/Build/saves/w"},
      {"delete_profile", {{"id", "p1"}}, faults::Op::remove, "/.tarnwick-delete-"},
  };
  for (const HeldWork& c : cases) {
    SCOPED_TRACE(c.command);
    // Set before the command is sent, or the work could run past the point before the hold exists.
    faults::hold(c.op, c.at);
    const int held = page.send(c.command, c.args);
    ASSERT_TRUE(faults::wait_held()) << "the work never reached " << c.at;

    const Json settings = page.answer(page.send("get_settings", Json::object()));
    EXPECT_TRUE(settings.contains("ok")) << settings.dump();
    const Json listed = page.answer(page.send("get_profiles", Json::object()));
    ASSERT_TRUE(listed.contains("ok")) << listed.dump();
    // Two other commands have been answered by now, so an early answer to the held one had time to
    // arrive.
    EXPECT_FALSE(page.answers.contains(held)) << "answered before its work was let go";
    bool p1_listed = false;
    for (const Json& p : listed["ok"]) p1_listed = p1_listed || p["id"] == "p1";
    // A delete takes the profile out of the list in its turn, before its files go.
    EXPECT_EQ(p1_listed, std::string_view(c.command) != "delete_profile");

    faults::release();
    const Json done = page.answer(held);
    EXPECT_TRUE(done.contains("ok")) << done.dump();
  }
  // The delete took the original folder, while the restored and the duplicated profiles keep their
  // own copies of the region file.
  EXPECT_FALSE(fsys::exists(game / "instances" / "Build"));
  EXPECT_TRUE(fsys::exists(game / "instances" / "Build (бэкап)" / "saves" / "w" / "region" / "slow.mca"));
  EXPECT_TRUE(fsys::exists(game / "instances" / "Build (копия)" / "saves" / "w" / "region" / "slow.mca"));
}

}  // namespace
