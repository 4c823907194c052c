// A game folder move through the real bridge with the launcher's own wiring: 2 GiB of builds and
// libraries carried across drives (sparse files, copied byte for byte where they hold data) leave
// the window's commands answered while the copy runs, report their bytes, and end with every file in
// its new place and nothing left of the old tree to walk again; while the move runs another new
// folder is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "bridge/backend.hpp"
#include "bridge/ws_client.hpp"
#include "core/fs_faults.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/service.hpp"
#include "support/env_guard.hpp"
#include "support/sparse_tree.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace asio = boost::asio;
namespace bridge = tarnwick::bridge;
namespace fsys = std::filesystem;
using tarnwick::testing::EnvGuard;
using tarnwick::testing::SparseTree;
using tarnwick::testing::TempDir;
using Json = nlohmann::json;
using Page = tarnwick::testing::ws_client::CommandPage;

// Renames that fail as they do across drives, so every byte is copied; the first rename of a path
// holding "hold" waits until the test lets it go.
struct DriveBoundary {
  std::mutex mutex;
  std::condition_variable cv;
  bool holding = false;
  bool released = false;
  std::atomic<int> renames{0};

  std::error_code rename(const fsys::path& from) {
    ++renames;
    if (from.native().find("hold") != std::string::npos) {
      std::unique_lock lock(mutex);
      holding = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
    }
    return std::make_error_code(std::errc::cross_device_link);
  }
  bool wait_holding() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return holding; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
};

TEST(GameDirMove, TwoGigabytesCrossADriveWhileTheWindowsCommandsAreAnswered) {
  TempDir home{"move-home"};
  EnvGuard env;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  const fsys::path old_game = home.path() / "Tarnwick" / "game";
  const fsys::path new_game = home.path() / "other-drive" / "game";

  // Four libraries of 512 MiB, a build with a world and a file that holds the copy up.
  SparseTree tree;
  for (int i = 0; i < 4; ++i) tree.add("libraries/org/big-" + std::to_string(i) + ".jar", 512ull << 20);
  tree.add("versions/1.20.1/1.20.1.json", 0, "{\"id\":\"1.20.1\"}");
  tree.add("instances/p1/config.json", 0,
           "{\"id\":\"p1\",\"name\":\"N\",\"game_version\":\"1.20.1\",\"loader\":\"vanilla\",\"created_at\":1}");
  tree.add("instances/p1/saves/w/region/r.0.0.mca", 64ull << 20);
  tree.add("instances/p1/saves/w/level.dat-hold", 0, "level");
  tree.add("options.txt", 0, "fov:70");
  ASSERT_TRUE(tree.write(old_game));
  ASSERT_GE(tree.total_bytes(), 2ull << 30);
  tarnwick::testing::write_file(old_game / "backups" / "p1" / "b.zip", "zip");

  DriveBoundary drive;
  tarnwick::settings::set_move_rename_for_testing(
      [&](const fsys::path& from, const fsys::path&) { return drive.rename(from); });

  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) { asio::post(main_loop, std::move(fn)); };
  options.task_threads = 2;
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  ASSERT_TRUE(backend) << backend.error();
  std::thread main_thread([&] { main_loop.run(); });
  struct Teardown {
    std::function<void()> fn;
    ~Teardown() { fn(); }
  } teardown{[&] {
    drive.release();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
    tarnwick::settings::set_move_rename_for_testing({});
  }};

  Page page;
  page.ws = tarnwick::testing::ws_client::connect_ws(page.ioc, bridge::server_port(*(*backend)->server),
                                                      "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);
  Json settings = page.answer(page.send("get_settings", Json::object()))["ok"];
  ASSERT_TRUE(settings.is_object());
  settings["game_directory"] = new_game.string();

  const int save = page.send("set_settings", {{"settings", settings}});
  ASSERT_TRUE(drive.wait_holding()) << "the move never reached the held file";

  // The copy is under way: a synchronous command is answered, and the bytes so far were reported.
  const Json read = page.answer(page.send("get_settings", Json::object()));
  ASSERT_TRUE(read.contains("ok")) << read.dump();
  EXPECT_EQ(read["ok"]["game_directory"], new_game.string());
  EXPECT_FALSE(page.answers.contains(save)) << "the save answered before its move ended";
  // Meanwhile another new folder is refused before anything is stored, and a save that keeps the
  // folder is answered at once.
  Json elsewhere = settings;
  elsewhere["game_directory"] = (home.path() / "third").string();
  const Json refused = page.answer(page.send("set_settings", {{"settings", elsewhere}}));
  EXPECT_EQ(refused.value("err", ""), tarnwick::settings::move_running_text) << refused.dump();
  Json quieter = settings;
  quieter["ui_sounds_enabled"] = false;
  const Json kept = page.answer(page.send("set_settings", {{"settings", quieter}}));
  EXPECT_TRUE(kept.contains("ok")) << kept.dump();
  EXPECT_EQ(page.answer(page.send("get_settings", Json::object()))["ok"]["ui_sounds_enabled"], false);
  EXPECT_FALSE(page.answers.contains(save));
  const auto progress = [&] {
    std::vector<Json> out;
    for (const auto& e : page.events)
      if (e["event"] == "game-dir-move-progress") out.push_back(e["payload"]);
    return out;
  };
  ASSERT_TRUE(page.until([&] { return !progress().empty(); })) << "no progress while the move ran";
  const Json first = progress().front();
  EXPECT_EQ(first["total_bytes"], tree.total_bytes());
  EXPECT_GT(first["moved_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_LT(first["moved_bytes"].get<std::uint64_t>(), tree.total_bytes());
  EXPECT_FALSE(first["finished"].get<bool>());

  drive.release();
  const Json saved = page.answer(save);
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  ASSERT_TRUE(page.until([&] { auto p = progress(); return !p.empty() && p.back()["finished"] == true; }));
  const Json last = progress().back();
  EXPECT_EQ(last["moved_bytes"], tree.total_bytes());
  EXPECT_TRUE(last["error"].is_null());

  // Every file whole in its new place, holes kept; no temporary left beside them; the old tree gone
  // but for the backups, which stay; no journal.
  EXPECT_TRUE(tree.matches(new_game));
  EXPECT_LT(tree.allocated_bytes(new_game), 256ull << 20);
  EXPECT_EQ(tarnwick::testing::files_named_like(new_game, ".part-"), 0u);
  // The emptied known folders stay, with nothing in them.
  for (const char* moved : {"libraries", "versions", "instances"})
    EXPECT_EQ(tarnwick::testing::files_named_like(old_game / moved, ""), 0u) << moved;
  EXPECT_FALSE(fsys::exists(old_game / "options.txt"));
  EXPECT_TRUE(fsys::exists(old_game / "backups" / "p1" / "b.zip"));
  EXPECT_FALSE(fsys::exists(home.path() / "Tarnwick" / "game_dir_move.json"));

  // A later save with the same folder finds nothing left to carry.
  const int renames_before = drive.renames.load();
  const Json again = page.answer(page.send("set_settings", {{"settings", settings}}));
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  EXPECT_EQ(drive.renames.load(), renames_before);
}


// A move that runs out of space is taken back on its worker, which stores the old folder again; a
// save that lands while that store is under way (the background picked at that instant) is kept
// beside it, not written over.
TEST(GameDirMove, ASaveWhileAFailedMoveStoresTheOldFolderIsKept) {
  namespace faults = tarnwick::fs::faults;
  TempDir home{"move-undo-home"};
  EnvGuard env;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.set(var, home.path().string());
  const fsys::path old_game = home.path() / "Tarnwick" / "game";
  tarnwick::testing::write_file(old_game / "instances" / "A" / "config.json",
                                R"({"id":"a","name":"A","game_version":"1.20.1","loader":"vanilla","created_at":1})");
  tarnwick::testing::write_file(old_game / "screenshots" / "last.png", "shot");
  tarnwick::testing::write_file(home.path() / "picked.png", "PNG");
  tarnwick::settings::set_move_rename_for_testing(
      [](const fsys::path&, const fsys::path&) { return std::make_error_code(std::errc::cross_device_link); });

  faults::ScopedClear no_faults_after;
  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  // What the window's thread was given to run, and a mark that it came to all of it.
  std::mutex main_mutex;
  std::condition_variable main_cv;
  int main_posts = 0;
  bool main_caught_up = false;
  bridge::BackendOptions options;
  options.post_main = [&](std::function<void()> fn) {
    asio::post(main_loop, std::move(fn));  // counted once queued, so a later post runs after it
    {
      std::lock_guard lock(main_mutex);
      ++main_posts;
    }
    main_cv.notify_all();
  };
  options.task_threads = 2;
  auto backend = bridge::start_backend(bridge::build_generated_context(), std::move(options));
  ASSERT_TRUE(backend) << backend.error();
  std::thread main_thread([&] { main_loop.run(); });
  struct Teardown {
    std::function<void()> fn;
    ~Teardown() { fn(); }
  } teardown{[&] {
    faults::clear();
    work.reset();
    main_loop.stop();
    if (main_thread.joinable()) main_thread.join();
    bridge::stop_backend(**backend);
    tarnwick::settings::set_move_rename_for_testing({});
  }};

  Page page;
  page.ws = tarnwick::testing::ws_client::connect_ws(page.ioc, bridge::server_port(*(*backend)->server),
                                                      "/ipc?key=" + (*backend)->key);
  ASSERT_TRUE(page.ws);
  Json settings = page.answer(page.send("get_settings", Json::object()))["ok"];
  ASSERT_TRUE(settings.is_object());
  settings["game_directory"] = (home.path() / "small-drive" / "game").string();

  // The move is held at its last file, which then finds no space; the store of the old folder that
  // follows is held at its write.
  faults::hold(faults::Op::copy, "last.png");
  const int save = page.send("set_settings", {{"settings", settings}});
  ASSERT_TRUE(faults::wait_held()) << "the move never reached its last file";
  faults::inject(faults::Op::copy, "last.png", std::errc::no_space_on_device);
  faults::hold(faults::Op::rename, "/settings.json");
  faults::release();
  ASSERT_TRUE(faults::wait_held()) << "the old folder was never stored again";

  int posts_before = 0;
  {
    std::lock_guard lock(main_mutex);
    posts_before = main_posts;
  }
  const int picked = page.send("set_background_image", {{"sourcePath", (home.path() / "picked.png").string()}});
  {
    std::unique_lock lock(main_mutex);
    ASSERT_TRUE(main_cv.wait_for(lock, std::chrono::seconds(30), [&] { return main_posts > posts_before; }));
  }
  asio::post(main_loop, [&] {
    {
      std::lock_guard lock(main_mutex);
      main_caught_up = true;
    }
    main_cv.notify_all();
  });
  // The background's save waits for the writer, or (as it did) lands while the store is held.
  {
    std::unique_lock lock(main_mutex);
    (void)main_cv.wait_for(lock, std::chrono::seconds(3), [&] { return main_caught_up; });
  }
  faults::release();
  const Json failed = page.answer(save);
  EXPECT_TRUE(failed.contains("err")) << failed.dump();
  const Json background = page.answer(picked);
  ASSERT_TRUE(background.contains("ok")) << background.dump();

  const Json now = page.answer(page.send("get_settings", Json::object()))["ok"];
  EXPECT_TRUE(now["game_directory"].is_null()) << now.dump();
  EXPECT_EQ(now["background_image_url"], background["ok"]) << now.dump();
}

}  // namespace
