/*
 * Runs whole version installs, and the asset step alone, against a fake HTTP server and compares
 * the game folder left behind with the tree the fixture expects. The fixture keeps the served
 * bodies by URL path in `fixture.files`; a test may alter them, sets its routes on the server,
 * calls the install and then looks at files, events, recorded waits and the request log. Failures
 * are provoked by a cancel, a kill, a full disk, hostile paths and broken archives, mostly
 * followed by a second install that must succeed. The kill case starts this same program again as
 * a child process.
 */
#include "services/install/vanilla.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/fs_faults.hpp"
#include "platform/spawn.hpp"
#include "services/install/assets.hpp"
#include "services/install/version_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::install {
namespace {

using fakes::FakeResponse;
using fakes::FakeServer;
using testing::read_file;
using testing::tree_of;
using testing::VersionFixture;
using testing::write_file;

// Each test gets its own server, temporary folder and logs. SetUp only builds the fixture's
// contents and sets no routes, so a test must call `fixture.serve` or add routes before it
// installs.
class VanillaInstall : public ::testing::Test {
 protected:
  // The cancel flag is shared by the whole process, so it is lowered before and after each test;
  // one left raised would leak into the next.
  void SetUp() override {
    download_cancel_flag() = false;
    fixture.build(server.url());
  }
  void TearDown() override { download_cancel_flag() = false; }

  // The system is fixed to "linux", so the choice of libraries and natives does not depend on the
  // host. Retry waits are recorded and not slept. The sink and the wait function point back into
  // `events` and `waits`, which must outlive the context.
  InstallContext ctx() {
    return InstallContext{folders, client, events.sink(), waits.fn(), server.url("/meta"), server.url("/assets"), "linux"};
  }
  std::filesystem::path game() const { return folders.data / "game"; }
  std::filesystem::path description_file() const {
    return game() / "versions" / fixture.id / (fixture.id + ".json");
  }
  std::expected<void, std::string> install() {
    return install_version(ctx(), fixture.id, server.url("/v/" + fixture.id + ".json"));
  }
  // Every file of the tree has the bytes the fake serves for it.
  void expect_hash_correct_tree() {
    // Turns a URL path into a place in the tree by cutting its prefix: "/lib/" is 5 characters,
    // "/assets/" is 8, so "/lib/com/a.jar" becomes "libraries/com/a.jar". The ".sha1" bodies are
    // served but not compared as installed files.
    for (const auto& [url_path, body] : fixture.files) {
      std::string rel;
      if (url_path.starts_with("/lib/") && !url_path.ends_with(".sha1")) rel = "libraries/" + url_path.substr(5);
      else if (url_path.starts_with("/assets/")) rel = "assets/objects/" + url_path.substr(8);
      else continue;
      // A served file outside the expected tree is passed over here, so this helper does not
      // notice a surplus file. Callers compare `tree_of` as well for that.
      if (!fixture.expected.contains(rel)) continue;
      EXPECT_EQ(read_file(game() / rel), body) << rel;
    }
    // The client jar and the description are served under "/v/", which the loop skips, so they are
    // compared by name.
    EXPECT_EQ(read_file(game() / (fixture.id + ".jar")), fixture.files["/v/client.jar"]);
    EXPECT_EQ(read_file(description_file()), fixture.text);
  }

  // The killed install runs in this test program started again, not in a fork of this process: a
  // fork would copy the fake server's threads half-way, and the install starts threads of its own.
  std::expected<pid_t, std::string> spawn_install_child() {
    std::error_code ec;
    // The link leads to the running test binary wherever it was started from.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // Folder, server address and version id travel in one variable, separated by newlines; the
    // child splits them in the same order and insists on exactly three parts.
    env.push_back(std::string(kInstallChildVariable) + "=" + dir.path().string() + "\n" + server.url() + "\n" + fixture.id);
    return platform::spawn_program(self.string(),
                                   {self.string(), "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=VanillaInstallChild.DISABLED_InstallsForItsParent"},
                                   {.environment = std::move(env)});
  }

  // The child test spells this name out again in its `getenv` call; the two must change together,
  // or the child skips itself.
  static constexpr std::string_view kInstallChildVariable = "TARNWICK_TEST_VANILLA_INSTALL_CHILD";

  FakeServer server;
  testing::TempDir dir{"install"};
  // Made from `dir`, so it has to be declared after it: members are initialised in order of
  // declaration.
  Folders folders = testing::folders_under(dir.path());
  http::Client client{http::shared_client_config()};
  testing::EventLog events;
  testing::WaitLog waits;
  VersionFixture fixture;
};

TEST_F(VanillaInstall, InstallsExactlyTheTreeWithTheDescriptionLastAndVerbatim) {
  // Each request looks for the description on disk. One that finds it means the description was
  // written before the last download was asked for.
  std::atomic<int> described_early{0};
  server.route_prefix("/", [&](const fakes::FakeRequest& r) {
    if (std::filesystem::exists(description_file())) ++described_early;
    auto it = fixture.files.find(r.path);
    if (it == fixture.files.end()) return FakeResponse{.status = 404, .body = "missing"};
    // The short delay keeps requests open long enough to overlap; the check for at least 2 in
    // flight below depends on it.
    return FakeResponse{.body = it->second, .delay = std::chrono::milliseconds(2)};
  });
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(tree_of(game()), fixture.expected);
  expect_hash_correct_tree();
  EXPECT_EQ(described_early, 0);
  EXPECT_LE(server.max_in_flight(), 12);
  EXPECT_GE(server.max_in_flight(), 2);
  EXPECT_EQ(server.count("/lib/ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar"), 0u);
  // This library is described without a hash, so the install asks once for the ".sha1" beside the
  // jar.
  EXPECT_EQ(server.count("/lib/com/google/guava/guava/31.1-jre/guava-31.1-jre.jar.sha1"), 1u);

  const std::string client_jar = (game() / "1.20.1.jar").string();
  const std::string url = server.url("/v/1.20.1.json");
  // Works out the announced size from the description alone: client jar, asset objects, the
  // artifacts meant for linux and their linux natives. The sizes of the description and of the
  // index file itself are not part of it.
  std::uint64_t total = fixture.description["downloads"]["client"]["size"].get<std::uint64_t>() +
                        fixture.description["assetIndex"]["totalSize"].get<std::uint64_t>();
  for (const auto& lib : fixture.description["libraries"]) {
    // Looks at the first rule only. `lib` is const here, so a fixture library with rules must have
    // an "os" name in that first rule; indexing a missing key of a const json object is undefined.
    if (lib.contains("rules") && lib["rules"][0]["os"]["name"] != "linux") continue;
    total += lib["downloads"]["artifact"]["size"].get<std::uint64_t>();
    if (lib["downloads"].contains("classifiers")) total += lib["downloads"]["classifiers"]["natives-linux"]["size"].get<std::uint64_t>();
  }
  // The list is compared whole, so an added, lost or reordered line fails the test.
  EXPECT_EQ(events.console_lines(),
            (std::vector<std::string>{
                "[Vanilla] Начало установки версии 1.20.1\nURL манифеста: " + url,
                "[Vanilla] Итоговый размер загрузки (jar+lib+natives+assets): " + std::to_string(total) + " байт",
                "[Vanilla] Загрузка клиентского JAR в " + client_jar,
                "[Vanilla] Загрузка библиотек и natives (параллельно)",
                "[Vanilla] Загрузка ассетов из " + server.url("/v/index.json"),
                "[Vanilla] Сохранение json-описания версии и финализация установки",
            }));
  auto progress = events.payloads("download-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().at("total"), total);
  EXPECT_EQ(progress.back().at("version_id"), "1.20.1");

  // A second run fetches the description alone; natives are unpacked again from the jars on disk.
  std::filesystem::remove_all(game() / "versions" / "1.20.1" / "natives");
  server.clear_log();
  ASSERT_TRUE(install());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/v/1.20.1.json");
  EXPECT_EQ(tree_of(game()), fixture.expected);
}

TEST_F(VanillaInstall, ACancelDuringTheLibrariesWritesNoDescription) {
  fixture.serve(server);
  server.route("/lib/com/mojang/authlib/4.0.43/authlib-4.0.43.jar", [&](const fakes::FakeRequest&) {
    // Runs on the server's side while the install waits for this jar. The correct body is still
    // sent afterwards, so the failure can only come from the cancel and not from a bad transfer.
    cancel_running_downloads();
    download_cancel_flag() = false;  // as an install started now would: the running one stays cancelled
    return FakeResponse{.body = fixture.files["/lib/com/mojang/authlib/4.0.43/authlib-4.0.43.jar"]};
  });
  auto r = install();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
  EXPECT_FALSE(std::filesystem::exists(description_file()));
  // The next install is not stopped by the earlier cancel.
  fixture.serve(server);
  // Puts a plain answer in place of the handler that cancels, which would otherwise stop this
  // install too.
  server.route("/lib/com/mojang/authlib/4.0.43/authlib-4.0.43.jar",
               FakeResponse{.body = fixture.files["/lib/com/mojang/authlib/4.0.43/authlib-4.0.43.jar"]});
  ASSERT_TRUE(install());
  EXPECT_EQ(tree_of(game()), fixture.expected);
}

// The client jar, the libraries and the assets share one queue: the asset index is asked while the
// client jar is still arriving, so no step waits for the last file of the one before it.
TEST_F(VanillaInstall, TheAssetIndexIsAskedWhileTheClientJarIsStillArriving) {
  fixture.serve(server);
  std::promise<void> index_asked;
  const std::shared_future<void> asked = index_asked.get_future().share();
  std::once_flag once;
  server.route("/v/index.json", [&](const fakes::FakeRequest&) {
    // A second `set_value` on a promise throws, so a repeated request for the index must not reach
    // it.
    std::call_once(once, [&] { index_asked.set_value(); });
    return FakeResponse{.body = fixture.files["/v/index.json"]};
  });
  std::atomic<bool> overlapped{false};
  server.route("/v/client.jar", [&](const fakes::FakeRequest&) {
    // Holds the client jar back until the index is asked for. If the install fetched them one
    // after the other, the index request would not come, the wait would run out after 10 seconds
    // and `overlapped` would stay false, so the test fails without hanging.
    overlapped = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return FakeResponse{.body = fixture.files["/v/client.jar"]};
  });
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(overlapped);
  EXPECT_EQ(tree_of(game()), fixture.expected);
  expect_hash_correct_tree();
}

// The child of the test below: the install, in the folder and against the server its parent names,
// until the parent kills it.
TEST(VanillaInstallChild, DISABLED_InstallsForItsParent) {
  const char* spec = std::getenv("TARNWICK_TEST_VANILLA_INSTALL_CHILD");
  // Someone running all disabled tests by hand has no variable set and gets a skip.
  if (spec == nullptr) GTEST_SKIP() << "run by VanillaInstall.AKillAtAnyMomentThenARerunGivesACompleteTree";
  std::vector<std::string> parts;
  // Cuts at each newline; the piece without one is the last, so "a\nb\nc" gives three parts.
  for (std::string_view rest = spec;;) {
    const auto nl = rest.find('\n');
    parts.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // `_exit` ends the child at once, without destructors or the test framework's report. The codes
  // are 2 for a malformed variable, 1 for a failed install and 0 for success.
  if (parts.size() != 3) ::_exit(2);
  const Folders folders = testing::folders_under(parts[0]);
  const std::string& url = parts[1];
  testing::WaitLog waits;
  const InstallContext c{folders, http::Client(http::shared_client_config()), {}, waits.fn(), url + "/meta",
                         url + "/assets", "linux"};
  auto r = install_version(c, parts[2], url + "/v/" + parts[2] + ".json");
  ::_exit(r ? 0 : 1);
}

TEST_F(VanillaInstall, AKillAtAnyMomentThenARerunGivesACompleteTree) {
  fixture.serve(server);
  // Each number is the request at which the child dies, counted from 1 in each round. The fixture
  // must cause at least 250 requests, or the last child finishes unharmed and the signal check
  // fails.
  for (int kill_at : {3, 9, 60, 250}) {
    SCOPED_TRACE(kill_at);
    std::filesystem::remove_all(game());
    std::atomic<int> seen{0};
    std::atomic<pid_t> child{0};
    server.route_prefix("/", [&](const fakes::FakeRequest& r) {
      // The equality lets one request only send the signal. The test on `child` matters: `kill`
      // with pid 0 would hit the whole process group, this test included.
      if (++seen == kill_at && child > 0) ::kill(child, SIGKILL);
      auto it = fixture.files.find(r.path);
      if (it == fixture.files.end()) return FakeResponse{.status = 404, .body = "missing"};
      return FakeResponse{.body = it->second, .trickle_bytes = 4096};
    });
    const auto spawned = spawn_install_child();
    ASSERT_TRUE(spawned) << spawned.error();
    const pid_t pid = *spawned;
    child = pid;
    // The child may reach request `kill_at` before its pid is stored above; the handler then saw 0
    // and sent nothing, so the kill is made up for here.
    if (seen >= kill_at) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the install ended before the kill";
    // Restores the plain answers before the rerun; the killing handler refers to `seen` and
    // `child`, which end with this round.
    fixture.serve(server);
    auto r = install();
    ASSERT_TRUE(r) << r.error();
    // The whole tree: what the killed install left half-written is gone too.
    EXPECT_EQ(tree_of(game()), fixture.expected);
    expect_hash_correct_tree();
  }
}

// The asset step on its own: an object the index names twice is fetched once, and an object whose
// bytes are not its hash fails the step with the SHA-1 text and leaves nothing under its name.
TEST_F(VanillaInstall, TheAssetStepFetchesAnObjectOnceAndKeepsNoWrongOne) {
  const std::string good = testing::bytes_of(700, 1), served_bad = testing::bytes_of(900, 2);
  // The wrong object has the promised size of 900 bytes but comes from another seed, so only the
  // hash can expose it.
  const std::string good_hash = hashing::sha1_hex(good), bad_hash = hashing::sha1_hex(testing::bytes_of(900, 3));
  nlohmann::json objects = {{"minecraft/sounds/one.ogg", {{"hash", good_hash}, {"size", good.size()}}},
                            {"minecraft/sounds/again.ogg", {{"hash", good_hash}, {"size", good.size()}}}};
  server.route("/v/twice.json", FakeResponse{.body = nlohmann::json{{"objects", objects}}.dump()});
  // The second index still names the good object, which lets the last check show that a file
  // already present is not fetched again.
  objects["minecraft/sounds/bad.ogg"] = {{"hash", bad_hash}, {"size", served_bad.size()}};
  server.route("/v/wrong.json", FakeResponse{.body = nlohmann::json{{"objects", objects}}.dump()});
  server.route("/assets/" + good_hash.substr(0, 2) + "/" + good_hash, FakeResponse{.body = good});
  server.route("/assets/" + bad_hash.substr(0, 2) + "/" + bad_hash, FakeResponse{.body = served_bad});
  const auto objects_dir = game() / "assets" / "objects";
  const downloads::Cancel cancel{CancelToken::make(), nullptr};

  ASSERT_TRUE(download_assets(ctx(), cancel, {"twice", server.url("/v/twice.json")}, game(), "1.20.1", 0, 0));
  EXPECT_EQ(server.count("/assets/" + good_hash.substr(0, 2) + "/" + good_hash), 1u);
  EXPECT_EQ(read_file(objects_dir / good_hash.substr(0, 2) / good_hash), good);

  auto r = download_assets(ctx(), cancel, {"wrong", server.url("/v/wrong.json")}, game(), "1.20.1", 0, 0);
  ASSERT_FALSE(r);
  const auto bad_target = objects_dir / bad_hash.substr(0, 2) / bad_hash;
  EXPECT_EQ(r.error(), "SHA1 не совпал для " + bad_target.string() + " (ожидалось " + bad_hash + ", получено " +
                           hashing::sha1_hex(served_bad) + ")");
  // Neither the object nor a temporary may remain. `names_in` also gives an empty list for a
  // folder that does not exist. The check needs the two hashes to differ in their first two
  // characters, since a shared folder would hold the good object.
  EXPECT_TRUE(testing::names_in(bad_target.parent_path()).empty());
  EXPECT_EQ(server.count("/assets/" + good_hash.substr(0, 2) + "/" + good_hash), 1u);  // present: not fetched again
}

// A full disk halfway through a transfer fails the install; the retry once there is room again
// leaves exactly the tree, with no half-written temporary taking space beside it.
TEST_F(VanillaInstall, ADiskFullInstallThenARetryLeavesNoTemporary) {
  fixture.serve(server);
  {
    // The inner block ends the injected fault before the retry below.
    fs::faults::ScopedClear clear;
    fs::faults::inject(fs::faults::Op::write, "1.20.1.part-", std::errc::no_space_on_device);
    auto full = install();
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Ошибка записи: " + std::make_error_code(std::errc::no_space_on_device).message());
  }
  // Checked before the retry, because a later install may itself clear away leftovers and hide
  // them.
  for (const auto& f : tree_of(game())) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(tree_of(game()), fixture.expected);
}

TEST_F(VanillaInstall, IdsAndLibraryPathsNeverLeadOutOfTheGameFolder) {
  fixture.serve(server);
  for (const char* id : {"../../x", "..", "a/b", ""}) {
    SCOPED_TRACE(id);
    auto r = install_version(ctx(), id, server.url("/v/1.20.1.json"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("Некорректный id версии: ") + id);
    EXPECT_FALSE(install_local_version(ctx(), id));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
  // Not even the data folder exists, so the id is refused before any directory is made.
  EXPECT_FALSE(std::filesystem::exists(folders.data));

  auto evil = fixture.description;
  // Three bad paths go in at once. The index id is the one reported, and the checks below make
  // sure that neither library was written on the way to that error.
  evil["assetIndex"]["id"] = "../../../escaped";
  evil["libraries"].push_back({{"name", "evil:a:1"},
                               {"downloads", {{"artifact", {{"path", "../../../../evil.jar"}, {"url", server.url("/v/client.jar")}}}}}});
  // An absolute path needs its own case: joining one to a folder with `/` drops the folder
  // altogether.
  evil["libraries"].push_back({{"name", "evil:b:1"},
                               {"downloads", {{"artifact", {{"path", (dir.path() / "abs.jar").string()}, {"url", server.url("/v/client.jar")}}}}}});
  fixture.files["/v/evil.json"] = evil.dump();
  auto r = install_version(ctx(), "evil", server.url("/v/evil.json"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Некорректный id индекса ассетов: ../../../escaped");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "abs.jar"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.jar"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped.json"));
  EXPECT_FALSE(std::filesystem::exists(folders.data / "escaped.json"));
  EXPECT_FALSE(std::filesystem::exists(game() / "versions" / "evil" / "evil.json"));
}

TEST_F(VanillaInstall, ANativesJarThatDoesNotUnpackIsFetchedOnceMoreThenFailsTheInstall) {
  const std::string path = "/lib/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
  const std::string good = fixture.files[path];
  // The description carries no hash for it, so a broken jar is taken by its download.
  for (auto& lib : fixture.description["libraries"])
    if (lib["name"] == "org.lwjgl:lwjgl:3.3.1:natives-linux") lib["downloads"]["artifact"].erase("sha1");
  // Text and served body are renewed together, since later comparisons use `fixture.text`.
  fixture.files["/v/1.20.1.json"] = fixture.text = fixture.description.dump();
  // With the ".sha1" gone as well, no hash is left to reject the broken body, and the fault first
  // shows when unpacking.
  fixture.files.erase(path + ".sha1");
  fixture.serve(server);

  server.route_sequence(path, {{.body = "not a zip at all"}, {.body = good}});
  auto healed = install();
  ASSERT_TRUE(healed) << healed.error();
  EXPECT_EQ(server.count(path), 2u);
  EXPECT_TRUE(std::filesystem::exists(game() / "versions/1.20.1/natives/liblwjgl.so"));

  // Broken on disk and broken again when fetched: the install fails with the unpacking text.
  std::filesystem::remove_all(game());
  server.route(path, FakeResponse{.body = "still not a zip"});
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Ошибка zip: ")) << failed.error();
  EXPECT_FALSE(std::filesystem::exists(description_file()));
}

TEST_F(VanillaInstall, FailuresBeforeAnyFile) {
  fixture.serve(server);
  fixture.files["/v/loader.json"] = R"({"mainClass": "x", "inheritsFrom": "1.20.1"})";
  auto loader = install_version(ctx(), "fabric-loader", server.url("/v/loader.json"));
  ASSERT_FALSE(loader);
  EXPECT_EQ(loader.error(), "Описание версии не содержит downloads (не ванильная версия)");
  EXPECT_FALSE(std::filesystem::exists(game()));

  // Nothing is expected to listen on port 1, so each attempt fails to connect.
  auto unreachable = install_version(ctx(), "1.20.1", "http://127.0.0.1:1/v.json");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Ошибка запроса http://127.0.0.1:1/v.json: ")) << unreachable.error();
  // Counts the waits of the whole test so far, so the refused loader description above must have
  // caused none.
  EXPECT_EQ(waits.seen.size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(game()));

  events.seen.clear();
  auto local = install_local_version(ctx(), "custom");
  ASSERT_FALSE(local);
  const auto file = game() / "versions" / "custom" / "custom.json";
  EXPECT_EQ(local.error(), "Не найден " + file.string() + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message() +
                               ". Импортируйте кастомную версию или установите из списка.");
  EXPECT_TRUE(events.console_lines().empty());

  // An installed description is installed again from the folder, without "assetIndex".
  auto plain = fixture.description;
  // Without an asset index the install still succeeds and makes no assets folder.
  plain.erase("assetIndex");
  write_file(file, plain.dump());
  events.seen.clear();
  ASSERT_TRUE(install_local_version(ctx(), "custom"));
  EXPECT_EQ(events.console_lines().front(), "[Vanilla] Установка локальной версии custom");
  EXPECT_FALSE(std::filesystem::exists(game() / "assets"));
  // The jar is named after the id asked for.
  EXPECT_TRUE(std::filesystem::exists(game() / "custom.jar"));
}

}  // namespace
}  // namespace tarnwick::install
