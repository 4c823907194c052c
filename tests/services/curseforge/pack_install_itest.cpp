// Pack installation through its command rows, with the fake as proxy and file host.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <numeric>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "core/cancel.hpp"
#include "core/zip.hpp"
#include "services/curseforge/cf_pack_home.hpp"
#include "support/profile_fixture.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::curseforge {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::CfProxyFake;
using testing::entry;
using testing::FlagReset;
using testing::PackHome;

// Runs the two pack installation commands end to end: a test publishes records and files on the
// fake, builds an archive, runs the command by name, and reads back its JSON text, the profile's
// files, the events and the request log. An installation reads the manifest, unpacks the
// overrides, downloads the required mods side by side and closes with a "done" event. Where the
// order of completion matters, the fake holds back an answer to fix it. Mods that fail are listed
// in a result that still counts as ok, whereas an unreadable archive or a cancel fails the whole
// command.
TEST(CfPackInstall, IntoAnExistingProfile) {
  PackHome home;
  home.file(1, 10, "a.jar", 200, std::chrono::milliseconds(150));  // finishes after b.jar
  home.file(2, 20, "b.jar");
  // Published although the pack marks it as not required, so its absence later comes from that
  // mark and not from a failed download.
  home.file(3, 30, "never.jar");
  // Kept to show below that installing a pack leaves this file byte for byte as it was.
  const std::string config = home.text("config.json");
  const std::string zip =
      home.pack(json::array({entry(1, 10), entry(2, 20), entry(3, 30, false)}), {{"overrides/config/x.cfg", "cfg"}});
  auto a = home.run("install_curseforge_zip_into_profile", {{"profileId", home.id()}, {"zipPath", "file://" + zip}});
  ASSERT_TRUE(a.ok) << a.text;
  const json result = json::parse(a.text);
  EXPECT_EQ(result["name"], "Test Pack");
  EXPECT_EQ(result["minecraftVersion"], "1.20.1");
  EXPECT_EQ(result["loader"], "forge");
  EXPECT_EQ(result["loaderVersion"], "47.2.0");
  EXPECT_EQ(result["loaderId"], "forge-47.2.0");
  EXPECT_EQ(result["modsDownloaded"], 2);
  // Two and not three: an entry with required false is left out of the total as well.
  EXPECT_EQ(result["modsTotal"], 2);
  EXPECT_EQ(result["failedMods"], json::array());
  EXPECT_EQ(result["instanceDir"], home.profile().string());
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(home.text("mods/a.jar"), "jar a.jar");
  EXPECT_EQ(home.text("config/x.cfg"), "cfg");
  EXPECT_FALSE(home.has("mods/never.jar"));
  EXPECT_EQ(home.text("config.json"), config);  // the profile's own settings stay
  // Compared as whole text, which works because the JSON library writes object keys in sorted
  // order. The literals with the j delimiter contain a closing parenthesis followed by a quote,
  // which would end a plain raw string early.
  EXPECT_EQ(home.event_lines(), (std::vector<std::string>{
                                    R"({"current":0,"message":"Чтение manifest.json","phase":"start","total":0})",
                                    R"({"current":0,"message":"Распаковка overrides/","phase":"overrides","total":0})",
                                    R"({"current":1,"message":"Распаковано файлов overrides: 1","phase":"overrides","total":1})",
                                    R"j({"current":0,"message":"Загрузка модов (0/2)","phase":"files","total":2})j",
                                    R"({"current":1,"message":"b.jar","phase":"files","total":2})",
                                    R"({"current":2,"message":"a.jar","phase":"files","total":2})",
                                    R"j({"current":2,"message":"Установка CurseForge-сборки завершена","phase":"done","total":2})j",
                                }));

  // Emptied so that the index 3 below counts from the start of the second run.
  home.events.clear();
  auto none = home.run("install_curseforge_zip_into_profile",
                       {{"profileId", home.id()}, {"zipPath", home.pack(json::array({entry(3, 30, false)}), {}, json::array())}});
  ASSERT_TRUE(none.ok) << none.text;
  EXPECT_EQ(json::parse(none.text)["loader"], "vanilla");
  // Events 0 to 2 are the manifest and the start and end of the overrides, so 3 is the first one
  // about mods. With nothing required it says so in place of "(0/0)".
  EXPECT_EQ(home.events.at(3).dump(), R"({"current":0,"message":"Нет модов для загрузки","phase":"files","total":0})");
  EXPECT_EQ(home.events.back()["message"], "Установка CurseForge-сборки завершена");

  // Each row has one fault only: an unknown profile with a good archive, then a good profile with
  // a missing archive. The list's zip is still the path from above, as the loop's own zip begins
  // in the body. std::string("nobody") is spelled out because both tuples must have the same type.
  for (auto [profile, zip, error] : {std::tuple{std::string("nobody"), zip, "Папка сборки не найдена"},
                                     std::tuple{home.id(), (home.root() / "none.zip").string(),
                                                "Файл .zip CurseForge не найден"}}) {
    auto refused = home.run("install_curseforge_zip_into_profile", {{"profileId", profile}, {"zipPath", zip}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, error);
  }
}

TEST(CfPackInstall, FailedModsAreReportedInCompletionOrder) {
  PackHome home;
  home.file(2, 20, "fast.jar", 500);
  // The slow file answers only once the fast one's refusal has gone out, and a while after that:
  // under load the fast job's own requests may start late, so a head start alone decides nothing.
  home.record(1, 10, "slow.jar", "/files/10/slow.jar", "jar slow.jar");
  home.fake.server.route("/files/10/slow.jar", [&home](const fakes::FakeRequest&) {
    // The limit turns a fast job that never asks into a failed test instead of one that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (home.fake.server.count("/files/20/fast.jar") == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count shows that the fast request has arrived, not that its refusal was dealt with; this
    // pause covers the gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return fakes::FakeResponse{.status = 404};
  });
  // The slow file is listed first, so a result in manifest order would differ from one in
  // completion order.
  const std::string zip = home.pack(json::array({entry(1, 10), entry(2, 20)}));
  ::testing::internal::CaptureStderr();
  auto a = home.run("install_curseforge_zip_into_profile", {{"profileId", home.id()}, {"zipPath", zip}});
  // The capture ends before the first ASSERT, which would otherwise leave the test with stderr
  // still redirected.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a.ok) << a.text;
  const json result = json::parse(a.text);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["modsDownloaded"], 0);
  ASSERT_EQ(result["failedMods"].size(), 2u);
  EXPECT_EQ(result["failedMods"][0]["fileName"], "fast.jar");
  EXPECT_EQ(result["failedMods"][1]["fileName"], "slow.jar");
  // current stays 0 because it counts saved files, not finished jobs.
  EXPECT_EQ(home.events.back().dump(),
            R"j({"current":0,"message":"Установка завершена с предупреждениями: не скачано 2 мод(ов)","phase":"done","total":2})j");
  EXPECT_NE(err.find("[curseforge_installer] не скачан projectID=2 fileID=20: Сервер вернул 500 Internal Server Error"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[curseforge_installer] не скачан projectID=1 fileID=10: Сервер вернул 404 Not Found"),
            std::string::npos);
}

TEST(CfPackInstall, EightAtATimeWithProgressInOrder) {
  PackHome home;
  json files = json::array();
  // File i of project i has the id 100 + i, so the first one is served at "/files/101/m1.jar".
  for (std::uint32_t i = 1; i <= 20; ++i) {
    const std::string name = "m" + std::to_string(i) + ".jar";
    const std::string path = "/files/" + std::to_string(100 + i) + "/" + name;
    // Only the record is published here; the prefix route below serves the bytes. Both must build
    // the same text, "jar " and the path, or the SHA-1 check would refuse each file.
    home.record(i, 100 + i, name, path, "jar " + path);
    files.push_back(entry(i, 100 + i));
  }
  // Transfers counted while their answer is held back: a job's next request can only follow the
  // answer, so this count never runs ahead of the jobs (the fake's own gauge also counts the tail
  // of an answer already received).
  std::atomic<int> transfers{0};
  std::atomic<int> most{0};
  home.fake.server.route_prefix("/files/", [&](const fakes::FakeRequest& r) {
    const int now = ++transfers;
    // Raises the maximum without a lock. If most is 5 and now is 7, it becomes 7; if another
    // thread stored 8 in between, the failed exchange loads 8 into seen and the loop ends.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    // Holding each answer makes the transfers overlap. With instant answers the jobs could pass
    // one after another and the peak might never reach eight.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    --transfers;
    return fakes::FakeResponse{.body = "jar " + r.path};
  });
  auto a = home.run("install_curseforge_zip_into_profile", {{"profileId", home.id()}, {"zipPath", home.pack(files)}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json::parse(a.text)["modsDownloaded"], 20);
  // An exact match, so both a ninth transfer and a limit below eight fail the test.
  EXPECT_EQ(most.load(), 8);
  std::vector<int> currents;
  // The event with current 0 is the opening line before any mod is finished, so it is skipped.
  for (const json& e : home.events)
    if (e["phase"] == "files" && e["current"] != 0) currents.push_back(e["current"].get<int>());
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 1);
  // The files finish on several threads, yet the events must read 1 to 20 without a gap, a repeat
  // or a swap. Counting a file and reporting it therefore have to happen as one step.
  EXPECT_EQ(currents, expected);
}

TEST(CfPackInstall, AsANewProfileAndRemovedAfterAFailure) {
  PackHome home;
  home.file(1, 10, "a.jar");
  auto a = home.run("install_curseforge_zip_as_new_profile",
                    {{"zipPath", home.pack(json::array({entry(1, 10)}), {{"overrides/resourcepacks/r.zip", "rp"}})}});
  ASSERT_TRUE(a.ok) << a.text;
  // The answer is a pair: the new profile first, the installation result second.
  const json pair = json::parse(a.text);
  ASSERT_TRUE(pair.is_array());
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0]["name"], "Test Pack");
  EXPECT_EQ(pair[0]["loader"], "forge");
  EXPECT_EQ(pair[0]["loader_version"], "47.2.0");
  EXPECT_EQ(pair[0]["mods_count"], 1);
  EXPECT_EQ(pair[0]["resourcepacks_count"], 1);
  // "jar a.jar" has 9 bytes and "rp" has 2, so the size is 11.
  EXPECT_EQ(pair[0]["total_size_bytes"], std::string("jar a.jar").size() + 2);
  EXPECT_EQ(pair[1]["success"], true);
  EXPECT_EQ(pair[0]["directory"], pair[1]["instanceDir"]);
  EXPECT_TRUE(stdfs::exists(stdfs::path(pair[0]["directory"].get<std::string>()) / "mods" / "a.jar"));
  // This command sends null for counts that are not known yet, where installing into an existing
  // profile sends 0.
  EXPECT_EQ(home.events.front().dump(), R"({"current":null,"message":"Чтение manifest.json","phase":"start","total":null})");

  // An overrides entry that cannot be read fails the installation after the profile was made.
  const stdfs::path broken = home.root() / "broken.zip";
  // The manifest has to stand first: the search for it stops at an entry it cannot open, and with
  // the encrypted one ahead the command would fail before a profile was made.
  testing::write_zip(broken, {{.name = "manifest.json", .data = R"({"minecraft": {"version": "1.20.1"}, "name": "Broken"})"},
                              {.name = "overrides/x", .data = "x", .encrypted = true}});
  auto failed = home.run("install_curseforge_zip_as_new_profile", {{"zipPath", broken.string()}});
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.text.starts_with("Ошибка чтения entry ZIP: ")) << failed.text;
  for (const auto& e : stdfs::directory_iterator(home.game() / "instances"))
    EXPECT_NE(e.path().filename(), "Broken") << "the new profile was not removed";
}

TEST(CfPackInstall, AStaleCancelDoesNotStopANewInstallButACancelDuringIt) {
  FlagReset reset;
  PackHome home;
  home.file(1, 10, "a.jar");
  download_cancel_flag().store(true);  // left over from an earlier download
  auto stale = home.run("install_curseforge_zip_into_profile",
                        {{"profileId", home.id()}, {"zipPath", home.pack(json::array({entry(1, 10)}))}});
  // An install that took the old flag for its own cancel would end here with the cancel text.
  ASSERT_TRUE(stale.ok) << stale.text;

  json files = json::array();
  // Ten files for eight places, so c9 and c10 have to wait for a place when the cancel comes.
  for (std::uint32_t i = 1; i <= 10; ++i) {
    const std::string name = "c" + std::to_string(i) + ".jar";
    const std::string path = "/files/" + std::to_string(200 + i) + "/" + name;
    home.record(i, 200 + i, name, path, "jar " + path);
    files.push_back(entry(i, 200 + i));
  }
  // The first file's transfer brings the cancel: no job has ended by then, so exactly the eight
  // started ones run to their end and the two after them never start.
  std::atomic<bool> once{false};
  home.fake.server.route_prefix("/files/", [&](const fakes::FakeRequest& r) {
    // exchange returns the previous value, so just one of the handlers running side by side sends
    // the cancel.
    if (!once.exchange(true)) cancel_running_downloads();
    // The transfer that brought the cancel still gets its full and matching bytes, so its job can
    // finish and save.
    return fakes::FakeResponse{.body = "jar " + r.path};
  });
  auto cancelled = home.run("install_curseforge_zip_into_profile", {{"profileId", home.id()}, {"zipPath", home.pack(files)}});
  // Unlike failed mods, a cancel gives no result with a list; the command itself fails.
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "Загрузка отменена пользователем");
  std::size_t fetched = 0;
  for (std::uint32_t i = 1; i <= 10; ++i) {
    const std::string name = "c" + std::to_string(i) + ".jar";
    const std::size_t n = home.fake.server.count("/files/" + std::to_string(200 + i) + "/" + name);
    fetched += n;
    if (n != 0) {
      EXPECT_TRUE(home.has("mods/" + name)) << name;  // a started job saved its file
    }
  }
  // At least the transfer that sent the cancel is in the log. How many others got that far depends
  // on timing, with eight as the ceiling.
  EXPECT_GE(fetched, 1u);
  EXPECT_LE(fetched, 8u);
  // Jobs start in manifest order, so the last two entries are the ones left out.
  EXPECT_EQ(home.fake.server.count("/files/209/c9.jar") + home.fake.server.count("/files/210/c10.jar"), 0u);
}

}  // namespace
}  // namespace tarnwick::curseforge
