/*
 * Runs whole Fabric and Quilt installations against a fake server on this machine and compares the
 * resulting folder tree, file bytes, request log, console lines and progress events. The fixture
 * describes a base game and five loader jars; serve() answers requests from its maps and strings
 * at the moment they arrive, so a test can change what the service says between two installs.
 * Installs start either directly through fabric() with recorded waits and events, or through
 * fabric_row(), which goes the way of the launcher's command. Several tests make something fail on
 * purpose and then check one rule: profile.json is what makes an installation real, so it is
 * written last and in one piece.
 */
#include "services/loaders/fabric_install.hpp"

#include <atomic>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "fakes/real_version_list.hpp"
#include "services/install/vanilla.hpp"
#include "services/launch/assembly.hpp"
#include "services/versions/installed.hpp"
#include "services/install/version_fixture.hpp"
#include "services/game/builtin_commands.hpp"
#include "support/api_real.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::loaders {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using testing::read_file;
using testing::tree_of;
using testing::write_file;

// The id that the served profile carries by default. The install answers it, and it names the
// folder below versions/ that gets profile.json and the natives.
constexpr std::string_view kId = "fabric-loader-0.15.11-1.20.1";

// One loader library served by the fake: its maven path, body and whether a sidecar is published.
struct LoaderJar {
  std::string name;
  std::string url_key;  // the profile's "url": a root below the fake's origin, or "" for none
  // The absolute path on the fake. Its first segment stands for the repository root, and what
  // follows is the file's path below libraries/.
  std::string served_at;
  std::string body;
  // False means that the fake answers 404 for the .sha1 file, which leaves the archive check as
  // the way to judge the jar. Such a jar therefore needs a body that is a real zip.
  bool sidecar = true;
};

// One fake server, one temporary folder set and one base game per test. A test changes the maps or
// the profile, calls serve() and then installs; the handler reads the members live, so later
// changes need no new route.
class LoaderInstall : public ::testing::Test {
 protected:
  // The order matters: the base game is built from the server's address, and the profile is made
  // from the jars, which have to be filled in first.
  void SetUp() override {
    download_cancel_flag() = false;
    fixture.build(server.url());
    // The roots differ on purpose of coverage: with a closing slash, without one, with two, and
    // none at all, where the loader's own repository is used. Positions matter too: index 4 is the
    // intermediary, which the profile leaves out, and the reinstall test picks indexes 1 and 3.
    jars = {
        {"net.fabricmc:tiny-mappings-parser:0.3.0+build.17", "/fmaven/",
         "/fmaven/net/fabricmc/tiny-mappings-parser/0.3.0+build.17/tiny-mappings-parser-0.3.0+build.17.jar",
         testing::bytes_of(4100, 41)},
        {"net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", "/fmaven",
         "/fmaven/net/fabricmc/sponge-mixin/0.13.3+mixin.0.8.5/sponge-mixin-0.13.3+mixin.0.8.5.jar",
         testing::natives_jar("sponge-mixin.class"), false},
        {"org.ow2.asm:asm:9.6", "/second//", "/second/org/ow2/asm/asm/9.6/asm-9.6.jar", testing::bytes_of(3300, 43)},
        {"net.fabricmc:fabric-loader:0.15.11", "", "/fmaven/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
         testing::bytes_of(6100, 44)},
        {"net.fabricmc:intermediary:1.20.1", "", "/fmaven/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
         testing::bytes_of(2500, 45)},
    };
    // The hash is served with a line break at its end, so the install has to cope with that when
    // it compares.
    for (const auto& j : jars) {
      fixture.files[j.served_at] = j.body;
      if (j.sidecar) fixture.files[j.served_at + ".sha1"] = hashing::sha1_hex(j.body) + "\n";
    }
    set_profile(profile_answer(std::string(kId), "1.20.1", false));
  }
  // The cancel flag is shared by the whole process; one left set by a test would reach into the
  // next one's downloads.
  void TearDown() override { download_cancel_flag() = false; }

  // The service's answer: the first four jars (the intermediary is left to the install), extra keys.
  std::string profile_answer(const std::string& id, const std::string& inherits, bool with_intermediary) {
    nlohmann::json libs = nlohmann::json::array();
    // The jars are written in their listed order, which the install must keep in profile.json.
    for (std::size_t i = 0; i < jars.size(); ++i) {
      if (i == 4 && !with_intermediary) break;
      nlohmann::json l = {{"name", jars[i].name}};
      if (!jars[i].url_key.empty()) l["url"] = server.url(jars[i].url_key);
      // The intermediary gets no size even when it is listed, so the announced total has nothing
      // to add for it.
      if (i != 4) l["size"] = jars[i].body.size();
      libs.push_back(l);
    }
    // releaseTime and type are extras that must not reach the stored profile; expected_profile()
    // has neither. The spaces inside the -DFabricMcEmu value are part of it and must survive.
    nlohmann::json p = {{"id", id},
                        {"inheritsFrom", inherits},
                        {"releaseTime", "2024-05-01T00:00:00+0000"},
                        {"type", "release"},
                        {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                        {"arguments", {{"game", nlohmann::json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
                        {"libraries", libs}};
    return p.dump();
  }
  std::atomic<int> profile_busy_left{0};  // answers of the profile that are 503 before the set one
  // Changes the answer for both loaders' profile addresses. It takes effect with the next request,
  // with no new call to serve().
  void set_profile(std::string body, int status = 200) {
    profile_body = std::move(body);
    profile_status = status;
  }
  // The bytes profile.json must hold: declared keys only, the intermediary appended last.
  std::string expected_profile() const {
    // The text is built by hand because the comparison is byte for byte: key order, jvm before
    // game, and null for a library without an address are all part of the expectation.
    std::string out = R"({"id":")" + std::string(kId) +
                      R"(","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",)"
                      R"("arguments":{"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "],"game":[]},"libraries":[)";
    // Stops before the intermediary, which the install adds itself with the loader repository's
    // address and size 0.
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& j = jars[i];
      out += R"({"name":")" + j.name + R"(","url":)" + (j.url_key.empty() ? "null" : "\"" + server.url(j.url_key) + "\"") +
             R"(,"size":)" + std::to_string(j.body.size()) + "},";
    }
    return out + R"({"name":"net.fabricmc:intermediary:1.20.1","url":")" + server.url("/fmaven/") + R"(","size":0}]})";
  }

  void serve(std::function<void(const FakeRequest&)> on_request = {}) {
    // One handler answers the whole server. The order of its checks counts: the profile and list
    // addresses come first, then the portal page, which hides the real files below its prefix, and
    // the file map last.
    server.route_prefix("/", [this, on_request](const FakeRequest& r) {
      // The hook runs before the answer is made, so a test can look at the disk as it is during a
      // request, hold the answer back, or cancel the install at a chosen file.
      if (on_request) on_request(r);
      // The Quilt prefix ends in a slash and so matches a profile address with some loader
      // version, but not the bare version list, which is answered further down.
      if (r.path == "/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json" ||
          r.path.starts_with("/quilt/v3/versions/loader/1.20.1/")) {
        if (profile_busy_left.load() > 0) {
          --profile_busy_left;
          return FakeResponse{.status = 503, .body = "<html>busy</html>"};
        }
        return FakeResponse{.status = profile_status, .body = profile_body};
      }
      if (r.path == "/quilt/v3/versions/loader/1.20.1") return FakeResponse{.body = quilt_list};
      if (!portal_prefix.empty() && r.path.starts_with(portal_prefix))
        return FakeResponse{.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = std::string(kPortalPage)};
      // The real version list, listing the description as it is served now.
      if (r.path == "/meta/mc/game/version_manifest_v2.json")
        return FakeResponse{.body = fakes::real_version_list(
                                        "1.20.1", [this](const std::string& v) { return server.url("/v/" + v + ".json"); },
                                        {{"1.20.1", hashing::sha1_hex(fixture.files.at("/v/1.20.1.json"))}})
                                        .dump()};
      // Everything else is looked up by its exact path. A sidecar that was not published is simply
      // absent from the map and becomes a 404.
      auto it = fixture.files.find(r.path);
      if (it == fixture.files.end()) return FakeResponse{.status = 404, .body = "missing"};
      // The short delay keeps an answer open for a moment, so that parallel transfers have a
      // chance to overlap in the in-flight count.
      return FakeResponse{.body = it->second, .delay = std::chrono::milliseconds(3)};
    });
  }

  // Built anew for each call from the current members, so a test that reassigns folders gets an
  // install into the new place. The system is fixed to linux, whatever machine runs the test.
  install::InstallContext ctx() {
    return install::InstallContext{folders, client, events.sink(), waits.fn(), server.url("/meta"), server.url("/assets"), "linux"};
  }
  LoaderOrigins origins() {
    return {server.url("/fabric"), server.url("/fmaven"), server.url("/quilt"), server.url("/qmaven")};
  }
  std::expected<std::string, std::string> fabric() { return install_fabric(ctx(), origins(), "1.20.1", "0.15.11"); }
  // The `install_fabric` row on the launcher's own wiring: only the addresses point at the fake.
  testing::CommandAnswer fabric_row() {
    // The guard has to stay alive until the command below has returned, because the addresses are
    // passed through the environment and not as arguments.
    testing::EnvGuard addresses;
    addresses.set("TARNWICK_GAME_META_URL", server.url("/meta"));
    addresses.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
    addresses.set("TARNWICK_FABRIC_META_URL", server.url("/fabric"));
    addresses.set("TARNWICK_FABRIC_MAVEN_URL", server.url("/fmaven"));
    commands::Env env;
    env.folders = folders;
    env.send_event = events.sink();
    return testing::run_builtin(env, "install_fabric", {{"gameVersion", "1.20.1"}, {"loaderVersion", "0.15.11"}});
  }
  // Cuts off the first path segment: in "/fmaven/net/x.jar" the second slash is at 7, so the
  // result starts at 8 with "net/x.jar".
  std::filesystem::path library_of(const LoaderJar& j) const {
    return game() / "libraries" / j.served_at.substr(j.served_at.find("/", 1) + 1);
  }

  std::filesystem::path game() const { return folders.data / "game"; }
  std::filesystem::path profile_file(std::string_view id = kId) const {
    return game() / "versions" / std::string(id) / "profile.json";
  }
  // Picks the console lines that begin with the tag and keeps their order, so a test can compare
  // one loader's messages without those of other parts.
  std::vector<std::string> tagged(std::string_view tag) const {
    std::vector<std::string> out;
    for (auto& l : events.console_lines())
      if (l.starts_with(tag)) out.push_back(l);
    return out;
  }
  // The base game's share of the job total: the client, the game jars installed and the assets.
  std::uint64_t game_total() {
    // A library counts if the fixture expects it on disk, which leaves out jars the rules exclude
    // on this system; substr(5) removes "/lib/" to get the path below libraries/. Assets enter
    // with the size the description states, not with the bytes served.
    std::uint64_t total = 0;
    for (const auto& [path, body] : fixture.files)
      if (path.starts_with("/lib/") && !path.ends_with(".sha1") && fixture.expected.contains("libraries/" + path.substr(5)))
        total += body.size();
    return total + fixture.files["/v/client.jar"].size() + fixture.description["assetIndex"]["totalSize"].get<std::uint64_t>();
  }
  // The paths in the order the server logged them. Combined with clear_log(), this shows what a
  // single install asked for.
  std::vector<std::string> requested() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.path);
    return out;
  }

  fakes::FakeServer server;
  testing::TempDir dir{"loaders"};
  // Initialised from dir, so it has to be declared after it.
  Folders folders = testing::folders_under(dir.path());
  http::Client client{http::shared_client_config()};
  testing::EventLog events;
  testing::WaitLog waits;
  testing::VersionFixture fixture;
  std::vector<LoaderJar> jars;
  std::string profile_body;
  int profile_status = 200;
  // Kept as raw text and not as JSON, so that a test can serve a list that does not parse.
  std::string quilt_list;
  std::string portal_prefix;  // every path below it answers the portal's page with 200
  // The page is neither a hash nor a zip archive, so both ways of judging a loader jar have to
  // refuse it.
  static constexpr std::string_view kPortalPage =
      "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
      "<body><form action=\"/login\"><input name=\"user\"></form></body></html>\n";
};

TEST_F(LoaderInstall, FabricIntoAnEmptyFolderLeavesTheWholeTreeAndTheProfileLast) {
  // Counts requests that arrive while profile.json already exists. It must stay at zero, which
  // proves that the profile is written after the last request.
  std::atomic<int> profile_early{0};
  serve([&](const FakeRequest&) {
    if (std::filesystem::exists(profile_file())) ++profile_early;
  });
  auto id = fabric();
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, kId);

  std::set<std::string> expected;
  // The base game's own natives folder is not expected: the loader installation unpacks them below
  // its own id instead, as the next line adds.
  for (const auto& p : fixture.expected)
    if (!p.starts_with("versions/1.20.1/natives/")) expected.insert(p);
  for (const auto& n : fixture.natives_files) expected.insert("versions/" + std::string(kId) + "/natives/" + n);
  for (const auto& j : jars) expected.insert("libraries/" + j.served_at.substr(j.served_at.find("/", 1) + 1));
  expected.insert("versions/" + std::string(kId) + "/profile.json");
  // The whole set is compared, so a forgotten temporary file or a stray folder entry fails the
  // test just like a missing file.
  EXPECT_EQ(tree_of(game()), expected);
  for (const auto& j : jars)
    EXPECT_EQ(read_file(game() / "libraries" / j.served_at.substr(j.served_at.find("/", 1) + 1)), j.body) << j.name;
  EXPECT_EQ(read_file(game() / "versions/1.20.1/1.20.1.json"), fixture.text);
  EXPECT_EQ(read_file(profile_file()), expected_profile());
  EXPECT_EQ(profile_early, 0);

  // The asm library's root ends in "//": exactly one slash before its maven path.
  EXPECT_EQ(server.count("/second/org/ow2/asm/asm/9.6/asm-9.6.jar"), 1u);
  // A missing sidecar is asked once: not found is final.
  EXPECT_EQ(server.count("/fmaven/net/fabricmc/sponge-mixin/0.13.3+mixin.0.8.5/sponge-mixin-0.13.3+mixin.0.8.5.jar.sha1"), 1u);
  // Library and asset transfers run in parallel, but no more than twelve requests may be open at
  // once.
  EXPECT_LE(server.max_in_flight(), 12);

  // The total the install announces: the client, the loader's listed sizes, the allowed game jars and the assets.
  std::uint64_t total = game_total();
  // The intermediary is downloaded but has size 0 in the profile, so its 2500 bytes are left out
  // of the total.
  for (const auto& j : jars) total += j.served_at.find("intermediary") == std::string::npos ? j.body.size() : 0;
  auto progress = events.payloads("download-progress");
  ASSERT_FALSE(progress.empty());
  // At the end downloaded and total must agree exactly. Bytes that were not announced, such as the
  // intermediary's, would otherwise push the count past the total.
  EXPECT_EQ(progress.back()["total"], total);
  EXPECT_EQ(progress.back()["downloaded"], total);
  EXPECT_EQ(progress.back()["version_id"], kId);

  const std::string url = server.url("/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json");
  // The exact list and order of messages. The last one appears even though this folder held no
  // older installation.
  EXPECT_EQ(tagged("[Fabric]"),
            (std::vector<std::string>{
                "[Fabric] Начало установки Fabric для Minecraft 1.20.1, loader 0.15.11",
                "[Fabric] Загрузка профиля с " + url,
                "[Fabric] Ответ профиля: HTTP 200 OK",
                "[Fabric] Манифест Mojang для базовой версии 1.20.1: " + server.url("/v/1.20.1.json"),
                "[Fabric] Загрузка ассетов из " + server.url("/v/index.json"),
                "[Fabric] Итоговый размер загрузки (jar+lib+natives+assets): " + std::to_string(total) + " байт",
                "[Fabric] Загрузка клиентского JAR в " + fs::display(game() / "1.20.1.jar"),
                "[Fabric] Загрузка библиотек и natives Mojang",
                "[Fabric] Удалены старые профили Fabric для 1.20.1",
            }));
}

// A loader on top of a finished vanilla install may ask for the profile, the version list and the
// base description, but must take the game files from disk.
TEST_F(LoaderInstall, FabricOverAnInstalledVanillaVersionFetchesNoGameFileAgain) {
  serve();
  ASSERT_TRUE(install::install_version(ctx(), "1.20.1", server.url("/v/1.20.1.json")));
  const std::string installed_description = fixture.text;
  // The same description with other whitespace: the meaning is equal but the bytes differ, which
  // shows below whether the stored file was overwritten.
  fixture.files["/v/1.20.1.json"] = "  " + fixture.description.dump(3);  // the service's text changed since
  // A leftover under the very id being installed must be replaced, while the older Fabric folder
  // below must be removed and the Quilt one kept. All of them build on 1.20.1, so the base version
  // alone cannot decide what goes.
  write_file(profile_file(), "{\"stale\":true}");
  write_file(game() / "versions/fabric-loader-0.14.0-1.20.1/profile.json",
             R"({"id":"fabric-loader-0.14.0-1.20.1","inheritsFrom":"1.20.1","mainClass":"M"})");
  write_file(game() / "versions/quilt-loader-0.1-1.20.1/profile.json",
             R"({"id":"quilt-loader-0.1-1.20.1","inheritsFrom":"1.20.1","mainClass":"Q"})");
  // Forgets the requests of the vanilla install; from here on the counts belong to the loader
  // install.
  server.clear_log();

  auto id = fabric();
  ASSERT_TRUE(id) << id.error();
  for (const auto& path : requested())
    EXPECT_FALSE(path.starts_with("/lib/") || path.starts_with("/assets/") || path == "/v/client.jar" ||
                 path == "/v/index.json")
        << path;
  EXPECT_EQ(server.count("/meta/mc/game/version_manifest_v2.json"), 1u);
  EXPECT_EQ(server.count("/v/1.20.1.json"), 1u);
  EXPECT_EQ(server.count("/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json"), 1u);
  // The description is asked for once, yet the stored text stays as the vanilla install wrote it.
  EXPECT_EQ(read_file(game() / "versions/1.20.1/1.20.1.json"), installed_description);
  EXPECT_EQ(read_file(profile_file()), expected_profile());
  EXPECT_FALSE(std::filesystem::exists(game() / "versions/fabric-loader-0.14.0-1.20.1"));
  EXPECT_TRUE(std::filesystem::exists(game() / "versions/quilt-loader-0.1-1.20.1/profile.json"));
  // The natives have to be present under the loader's id although no game library was transferred
  // in this run.
  for (const auto& n : fixture.natives_files)
    EXPECT_TRUE(std::filesystem::exists(game() / "versions" / std::string(kId) / "natives" / n)) << n;

  // The catalogue finds the installation and the launch reads it from the folder alone.
  EXPECT_EQ(versions::get_installed_fabric_profile_id(folders, "1.20.1", std::nullopt).value(), std::optional<std::string>(kId));
  // Both sources fail on use, so loading works only if the profile and the base description are
  // found on disk. The last member is the repository root for libraries stored without an address.
  launch::VersionSources offline{[](std::string_view u) -> std::expected<std::string, std::string> {
                                   return std::unexpected("offline: " + std::string(u));
                                 },
                                 [](std::string_view v) -> std::expected<std::string, std::string> {
                                   return std::unexpected("offline: " + std::string(v));
                                 },
                                 server.url("/fmaven/")};
  auto loaded = launch::load_launch_version(kId, std::nullopt, game() / "versions", offline);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->detail.mainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  std::set<std::string> urls;
  for (const auto& lib : loaded->detail.libraries)
    if (lib.downloads.artifact) urls.insert(lib.downloads.artifact->url);
  // Joining root and maven path must give back the address the jar was served from, whether the
  // root had no slash, one or two.
  for (const auto& j : jars) EXPECT_TRUE(urls.contains(server.url(j.served_at))) << j.served_at;
}

// What does not wait for an answer is asked together: the version list beside the loader profile,
// the loader jars' sidecars beside the base description. Each answer below is held until the
// request it should overlap with has come; the lines keep their order all the same.
TEST_F(LoaderInstall, FabricAsksTheListBesideTheProfileAndTheSidecarsBesideTheDescription) {
  std::promise<void> list_asked, sidecar_asked;
  // Shared futures, because the server's handler waits on them and may be entered for more than
  // one request.
  const std::shared_future<void> list = list_asked.get_future().share();
  const std::shared_future<void> sidecar = sidecar_asked.get_future().share();
  std::once_flag list_once, sidecar_once;
  std::atomic<bool> profile_overlapped{false}, description_overlapped{false};
  serve([&](const FakeRequest& r) {
    // A promise can be fulfilled once; a second set_value would throw, and several sidecars do
    // arrive, hence call_once.
    if (r.path == "/meta/mc/game/version_manifest_v2.json") std::call_once(list_once, [&] { list_asked.set_value(); });
    if (r.path.ends_with(".jar.sha1")) std::call_once(sidecar_once, [&] { sidecar_asked.set_value(); });
    // The profile's answer waits here until the version list has been requested. An install that
    // asked one after the other would run into the ten seconds and leave the flag false, so the
    // test fails instead of hanging.
    if (r.path == "/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json")
      profile_overlapped = list.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (r.path == "/v/1.20.1.json")
      description_overlapped = sidecar.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  });
  auto id = fabric();
  ASSERT_TRUE(id) << id.error();
  EXPECT_TRUE(profile_overlapped);
  EXPECT_TRUE(description_overlapped);
  EXPECT_EQ(server.count("/meta/mc/game/version_manifest_v2.json"), 1u);
  EXPECT_EQ(server.count("/v/1.20.1.json"), 1u);
  for (const auto& j : jars)
    EXPECT_EQ(read_file(game() / "libraries" / j.served_at.substr(j.served_at.find("/", 1) + 1)), j.body) << j.name;
  const auto lines = tagged("[Fabric]");
  ASSERT_GE(lines.size(), 4u);
  // The list may be answered before the profile, but its line must still follow the profile's
  // status line.
  EXPECT_EQ(lines[2], "[Fabric] Ответ профиля: HTTP 200 OK");
  EXPECT_EQ(lines[3], "[Fabric] Манифест Mojang для базовой версии 1.20.1: " + server.url("/v/1.20.1.json"));
}

// The older installations go only after the new one is complete, so a removal that fails leaves a
// working install: it answers its id and tells the failure on the console.
TEST_F(LoaderInstall, AFailedRemovalOfOlderInstallationsIsToldNotAnswered) {
  serve();
  const auto old = game() / "versions/fabric-loader-0.14.0-1.20.1";
  write_file(old / "profile.json", R"({"id":"fabric-loader-0.14.0-1.20.1","inheritsFrom":"1.20.1","mainClass":"M"})");
  fs::faults::ScopedClear clear;
  // Makes the removal of the older folder fail as busy, which happens after the new installation
  // is complete.
  fs::faults::inject(fs::faults::Op::remove, "fabric-loader-0.14.0-1.20.1", std::errc::device_or_resource_busy);
  auto id = fabric();
  ASSERT_TRUE(id) << id.error();
  // The caller gets the new id as on a normal run; the failure shows up in the last console line
  // alone.
  EXPECT_EQ(*id, kId);
  EXPECT_EQ(read_file(profile_file()), expected_profile());
  EXPECT_TRUE(std::filesystem::exists(old / "profile.json"));
  const auto lines = tagged("[Fabric]");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[Fabric] Не удалось удалить старые профили Fabric для 1.20.1: Не удалось удалить " +
                              fs::display(old) + ": " + std::make_error_code(std::errc::device_or_resource_busy).message());
}

// Without a loader version the newest of Quilt meta's real list is installed (0.30.1-beta.3, which
// the greatest `build`, 79 of 0.18.1-beta.79, is not).
TEST_F(LoaderInstall, QuiltChoosesOrUsesTheLoaderVersionAsGiven) {
  TW_NEED_API_REAL();
  quilt_list = testing::quilt_loaders_for_game("1.20.1");
  // A library whose linux classifier is given by the ${arch} pattern and stored as
  // natives-linux-64. It tests a jar that is downloaded but left out of Quilt's announced total.
  const std::string odd_path = "org/example/odd/1.0/odd-1.0-natives-linux-64.jar";
  const std::string odd_body = testing::natives_jar("libodd.so");
  const std::uint64_t odd_natives = odd_body.size();
  fixture.files["/lib/" + odd_path] = odd_body;
  // Adding the path here makes game_total() include the jar, which is why the total checked below
  // takes odd_natives off again.
  fixture.expected.insert("libraries/" + odd_path);
  fixture.description["libraries"].push_back(
      {{"name", "org.example:odd:1.0"},
       {"natives", {{"linux", "natives-linux-${arch}"}}},
       {"downloads", {{"classifiers", {{"natives-linux-64", {{"path", odd_path}, {"url", server.url("/lib/" + odd_path)},
                                                              {"sha1", hashing::sha1_hex(odd_body)}, {"size", odd_natives}}}}}}}});
  fixture.files["/v/1.20.1.json"] = fixture.description.dump();
  serve();
  const std::string qid = "quilt-loader-0.30.1-beta.3-1.20.1";
  // No value, an empty text and blanks are treated alike: the version is chosen from the list.
  for (std::optional<std::string_view> given : {std::optional<std::string_view>(), std::optional<std::string_view>(""),
                                                 std::optional<std::string_view>(" \t ")}) {
    // This profile has neither arguments nor a library address. The stored file must still have
    // both keys, as empty lists and as null.
    nlohmann::json p = {{"id", qid}, {"inheritsFrom", "1.20.1"}, {"mainClass", "org.quiltmc.loader.impl.launch.knot.KnotClient"},
                        {"libraries", {{{"name", "org.quiltmc:quilt-loader:0.30.1-beta.3"}, {"size", 10}}}}};
    set_profile(p.dump());
    const std::string jar = "/qmaven/org/quiltmc/quilt-loader/0.30.1-beta.3/quilt-loader-0.30.1-beta.3.jar";
    // No sidecar is published for this jar, so its content has to be a real archive for the
    // install to accept it.
    fixture.files[jar] = testing::natives_jar("quilt-loader.class");
    server.clear_log();
    auto id = install_quilt(ctx(), origins(), "1.20.1", given);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, qid);
    EXPECT_EQ(server.count("/quilt/v3/versions/loader/1.20.1"), 1u);
    EXPECT_EQ(server.count("/quilt/v3/versions/loader/1.20.1/0.30.1-beta.3/profile/json"), 1u);
    // "/qmaven/" is 8 characters long; the rest is the path below libraries/.
    EXPECT_EQ(read_file(game() / "libraries" / jar.substr(8)), fixture.files[jar]);
    EXPECT_EQ(read_file(profile_file(qid)),
              R"({"id":")" + qid + R"(","inheritsFrom":"1.20.1","mainClass":"org.quiltmc.loader.impl.launch.knot.KnotClient",)"
              R"("arguments":{"jvm":[],"game":[]},"libraries":[{"name":"org.quiltmc:quilt-loader:0.30.1-beta.3","url":null,"size":10}]})");
  }
  // One line for each of the three rounds above, since the events were not cleared in between.
  EXPECT_TRUE(tagged("[Quilt] Выбран loader 0.30.1-beta.3").size() == 3);
  // Natives found only under another classifier name are fetched but, for Quilt, not counted.
  EXPECT_EQ(tagged("[Quilt] Итоговый размер").back(),
            "[Quilt] Итоговый размер загрузки (jar+lib+natives+assets): " + std::to_string(game_total() - odd_natives + 10) +
                " байт");
  EXPECT_TRUE(std::filesystem::exists(game() / "libraries" / odd_path));

  // A given version is used as it stands, spaces included; the list is not asked.
  server.clear_log();
  // tagged() reads the collected events, so the lines of the three earlier installs have to go
  // before positions are checked.
  events.seen.clear();
  (void)install_quilt(ctx(), origins(), "1.20.1", " 0.19.2 ");
  EXPECT_EQ(server.count("/quilt/v3/versions/loader/1.20.1"), 0u);
  auto lines = tagged("[Quilt]");
  ASSERT_GE(lines.size(), 3u);
  // The two spaces are right: one belongs to the message and one to the version as it was given.
  EXPECT_EQ(lines[1], "[Quilt] Выбран loader  0.19.2 ");
  EXPECT_EQ(lines[2], "[Quilt] Загрузка профиля с " + server.url("/quilt/v3/versions/loader/1.20.1/ 0.19.2 /profile/json"));

  // An empty list and a broken one are different failures: the first says that there is no loader
  // for this game version, the second quotes the start of the answer to help find the cause.
  quilt_list = "[]";
  EXPECT_EQ(install_quilt(ctx(), origins(), "1.20.1", std::nullopt).error(),
            "Для версии Minecraft 1.20.1 нет доступных версий Quilt Loader");
  quilt_list = "{";
  const std::string bad = install_quilt(ctx(), origins(), "1.20.1", std::nullopt).error();
  EXPECT_TRUE(bad.starts_with("Ошибка разбора списка Quilt: ")) << bad;
  EXPECT_TRUE(bad.ends_with(". Первые символы ответа: {")) << bad;
}

TEST_F(LoaderInstall, EdgesOfTheProfileAndTheBaseDescription) {
  serve();
  // A 404 profile: the status is shown, then its body fails as a profile.
  set_profile("Not found", 404);
  auto r = fabric();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка разбора профиля Fabric: expected value")) << r.error();
  EXPECT_EQ(tagged("[Fabric] Ответ профиля").back(), "[Fabric] Ответ профиля: HTTP 404 Not Found");

  // A busy service is no broken profile: asked again, then named by its status.
  const std::string profile_path = "/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json";
  server.clear_log();
  // Far more busy answers than the install has attempts, so it gives up on its own after six
  // requests. The rest is reset below to keep the next case clean.
  profile_busy_left = 100;
  auto busy = fabric();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "Ошибка загрузки профиля Fabric: HTTP 503 Service Unavailable");
  EXPECT_EQ(server.count(profile_path), 6u);
  profile_busy_left = 0;

  // Busy twice, then the profile: the install goes on.
  set_profile(profile_answer(std::string(kId), "1.20.1", false));
  server.clear_log();
  // Two busy answers and then the profile make three requests.
  profile_busy_left = 2;
  ASSERT_TRUE(fabric());
  EXPECT_EQ(server.count(profile_path), 3u);
  // The install just above wrote an asset line, which would break the last check of this test.
  events.seen.clear();

  // No downloads: fails after the three folders are made.
  auto description = fixture.description;
  // Works on a copy, so the asset index case further down can start again from the complete
  // description.
  description.erase("downloads");
  fixture.files["/v/1.20.1.json"] = description.dump();
  EXPECT_EQ(fabric().error(), "Версия Mojang без downloads");
  for (const char* d : {"", "libraries", "versions"}) EXPECT_TRUE(std::filesystem::is_directory(game() / d)) << d;

  // No asset index: no asset line, no asset request, nothing counted for assets.
  description = fixture.description;
  description.erase("assetIndex");
  fixture.files["/v/1.20.1.json"] = description.dump();
  server.clear_log();
  ASSERT_TRUE(fabric());
  // Without an index there is nothing to ask for; this and the two loops below cover the request,
  // the files and the message.
  EXPECT_EQ(server.count("/v/index.json"), 0u);
  for (const auto& path : requested()) EXPECT_FALSE(path.starts_with("/assets/")) << path;
  for (const auto& l : events.console_lines()) EXPECT_EQ(l.find("Загрузка ассетов"), std::string::npos) << l;
}

TEST_F(LoaderInstall, ANativesJarThatWillNotUnpackIsFetchedOnceMoreThenFailsTheInstall) {
  const std::string path = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
  const std::string broken = "this is no zip archive";
  fixture.files["/lib/" + path] = broken;
  for (auto& lib : fixture.description["libraries"])
    if (lib["downloads"]["artifact"]["path"] == path) {
      // The hash and size are adjusted to the broken content, so the download itself passes its
      // checks and the failure comes from unpacking.
      lib["downloads"]["artifact"]["sha1"] = hashing::sha1_hex(broken);
      lib["downloads"]["artifact"]["size"] = broken.size();
    }
  fixture.files["/v/1.20.1.json"] = fixture.description.dump();
  serve();
  auto r = fabric();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось открыть jar") || r.error().starts_with("Ошибка zip")) << r.error();
  // One fetch and one more after the failed unpacking; after that the error goes to the caller.
  EXPECT_EQ(server.count("/lib/" + path), 2u);
  EXPECT_FALSE(std::filesystem::exists(profile_file()));
}

// Cancels at two points: while a loader library is being requested, and when the progress reaches
// its total. In both the profile is still unwritten, so the earlier installation must remain
// usable.
TEST_F(LoaderInstall, ACancelBeforeTheProfileIsWrittenKeepsTheEarlierInstallation) {
  const std::string earlier = "versions/fabric-loader-0.14.0-1.20.1/profile.json";
  const std::string earlier_text = R"({"id":"fabric-loader-0.14.0-1.20.1","inheritsFrom":"1.20.1","mainClass":"M"})";
  for (bool at_last_progress : {false, true}) {
    SCOPED_TRACE(at_last_progress ? "after the last download" : "during the loader libraries");
    testing::TempDir own{"cancel"};
    // From here on ctx() and game() use this round's own folder, so the second round finds nothing
    // left by the first.
    folders = testing::folders_under(own.path());
    write_file(game() / earlier, earlier_text);
    std::atomic<bool> tripped{false};
    serve([&](const FakeRequest& req) {
      // exchange makes the cancel fire once, even if the path is requested again or by several
      // threads.
      if (!at_last_progress && req.path.starts_with("/fmaven/net/fabricmc/fabric-loader/") && !tripped.exchange(true))
        cancel_running_downloads();
    });
    install::InstallContext c = ctx();
    // The original sink is copied before c.events is replaced and then captured by value; calling
    // c.events from inside the new function would call itself without end.
    const auto sink = c.events;
    c.events = [&, sink](std::string_view event, std::string_view payload) {
      sink(event, payload);
      if (at_last_progress && event == "download-progress") {
        auto p = nlohmann::json::parse(payload);
        // Equal numbers mark the end of the counted downloads, the last moment a test can catch
        // through events before the profile is written.
        if (p["downloaded"] == p["total"] && !tripped.exchange(true)) cancel_running_downloads();
      }
    };
    auto r = install_fabric(c, origins(), "1.20.1", "0.15.11");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Загрузка отменена пользователем");
    EXPECT_FALSE(std::filesystem::exists(profile_file()));
    EXPECT_EQ(read_file(game() / earlier), earlier_text);
    // Cleared here because the next round starts within the same test, without SetUp in between.
    download_cancel_flag() = false;
  }
}

TEST_F(LoaderInstall, AProfileWriteThatFailsHalfwayLeavesThePreviousFileWhole) {
  serve();
  write_file(profile_file(), "previous profile");
  fs::faults::ScopedClear clear;
  // The fault hits the writing of the file's content, not its creation or renaming, which is the
  // case of a disk that fills up.
  fs::faults::inject(fs::faults::Op::write, "profile.json", std::errc::no_space_on_device);
  auto r = fabric();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка записи профиля: ")) << r.error();
  EXPECT_EQ(read_file(profile_file()), "previous profile");
  // The complete listing also shows that the failed attempt left no partial file next to the old
  // profile.
  EXPECT_EQ(testing::names_in(profile_file().parent_path()), (std::vector<std::string>{"natives", "profile.json"}));
}

// The id, inheritsFrom and the three parts of a maven name all end up in file paths, so a value
// that would climb out of its folder has to end the install with an error that names it.
TEST_F(LoaderInstall, HostileNamesInTheProfileAreRefusedBeforeAnythingIsWritten) {
  serve();
  struct Case {
    std::string id, inherits, library, named;
  } cases[] = {
      {"../x", "1.20.1", "", "../x"},
      {"a/b", "1.20.1", "", "a/b"},
      {"/abs", "1.20.1", "", "/abs"},
      {std::string(kId), "..", "", ".."},
      {std::string(kId), "1.20.1", "..:asm:9.6", "..:asm:9.6"},
      {std::string(kId), "1.20.1", "org.ow2:..:9.6", "org.ow2:..:9.6"},
      {std::string(kId), "1.20.1", "org.ow2:asm:..", "org.ow2:asm:.."},
  };
  for (const Case& c : cases) {
    // The intermediary is already listed here, so the bad library is appended after a profile that
    // is otherwise complete.
    nlohmann::json p = nlohmann::json::parse(profile_answer(c.id, c.inherits, true));
    if (!c.library.empty()) p["libraries"].push_back({{"name", c.library}, {"url", server.url("/second/")}});
    set_profile(p.dump());
    auto r = fabric();
    ASSERT_FALSE(r) << c.named;
    EXPECT_NE(r.error().find(c.named), std::string::npos) << r.error();
  }
  // Files inside the game folder are accepted by this check. What must not exist is a file
  // elsewhere in the temporary folder, or a profile.json anywhere in it.
  for (const auto& file : tree_of(dir.path())) {
    EXPECT_TRUE(file.starts_with("data/Tarnwick/game/")) << file;
    EXPECT_FALSE(file.ends_with("profile.json")) << file;
  }
}

// A reinstall holds every present loader library to its repository's sidecar (or, without one, to
// being an archive at all): a damaged one is fetched again, a sound one is kept without a transfer.
TEST_F(LoaderInstall, AReinstallReplacesADamagedLoaderLibraryAndKeepsTheGoodOnes) {
  serve();
  auto first = fabric_row();
  ASSERT_TRUE(first.ok) << first.text;
  // References into jars, not copies: the loop below recognises the damaged jar by its address.
  const LoaderJar& loader = jars[3];  // fabric-loader, with a sidecar
  const LoaderJar& mixin = jars[1];   // sponge-mixin, with none
  // Each round damages one file of an otherwise complete installation. The four cases cover a
  // wrong length, a right length with wrong bytes, and two kinds of content that cannot be checked
  // against a published hash.
  struct Damage {
    const LoaderJar* jar;
    std::string bytes;
  } damages[] = {
      {&loader, loader.body.substr(0, loader.body.size() / 2)},         // truncated
      {&loader, std::string(loader.body).replace(100, 3, "XYZ")},       // same size, other bytes
      {&mixin, mixin.body.substr(0, mixin.body.size() - 30)},           // no longer an archive
      {&mixin, std::string(kPortalPage)},                               // a page kept by an older build
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.jar->name + ", " + std::to_string(d.bytes.size()) + " bytes");
    write_file(library_of(*d.jar), d.bytes);
    // A later time than the hash cache saw, as any later write has.
    std::filesystem::last_write_time(library_of(*d.jar),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    // Cleared per round, so the counts below belong to this reinstall.
    server.clear_log();
    auto again = fabric_row();
    ASSERT_TRUE(again.ok) << again.text;
    for (const auto& j : jars) {
      EXPECT_EQ(read_file(library_of(j)), j.body) << j.name;
      // Exactly one transfer for the damaged jar and none for the other four. Matching by address
      // needs the loop variable to be a reference.
      EXPECT_EQ(server.count(j.served_at), &j == d.jar ? 1u : 0u) << j.name;
    }
  }
}

// A captive portal answering every address of the loader repository with its page: the sidecars
// are no hashes, the jars no archives, so the install fails naming the file and keeps none of
// them; once the network is back the real files install.
TEST_F(LoaderInstall, APortalPageForTheLoaderJarsAndTheirSidecarsIsNeverKept) {
  serve();
  // Covers the loader repository alone. The asm jar comes from "/second" and is still served
  // properly, so the check of the tree below looks only at net/fabricmc.
  portal_prefix = "/fmaven/";
  auto r = fabric_row();
  ASSERT_FALSE(r.ok);
  // The message is compared up to the group folder, which leaves open which of the Fabric jars is
  // reported.
  EXPECT_TRUE(r.text.starts_with("Файл не является jar-архивом: " + fs::display(game() / "libraries/net/fabricmc/")))
      << r.text;
  EXPECT_FALSE(std::filesystem::exists(profile_file()));
  for (const auto& file : tree_of(game())) EXPECT_FALSE(file.starts_with("libraries/net/fabricmc/")) << file;

  // Ends the portal for the handler already in place. The second install starts in the folder the
  // failed one left behind and must complete without any cleaning up.
  portal_prefix.clear();
  auto again = fabric_row();
  ASSERT_TRUE(again.ok) << again.text;
  for (const auto& j : jars) EXPECT_EQ(read_file(library_of(j)), j.body) << j.name;
  EXPECT_EQ(read_file(profile_file()), expected_profile());
}

}  // namespace
}  // namespace tarnwick::loaders
