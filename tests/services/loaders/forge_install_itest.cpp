/*
 * Installs Forge and NeoForge end to end against a local fake server, with small fake installer
 * jars that the machine's own JDK really starts. The fixture answers requests from one map of URL
 * path to body; a test puts installers and hashes into it, calls an install function or a command
 * row, and then inspects version files, request counts, console lines and the record file that a
 * started jar leaves. A completed install shows two starts there, the help probe first and the
 * installation second. The map must hold a test's files before the install is called, because it
 * is read at the moment of each request.
 */
#include "services/loaders/forge_install.hpp"

#include <cstdio>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cancel.hpp"
#include "core/dotenv.hpp"
#include "commands/curseforge_commands.hpp"
#include "commands/forge_commands.hpp"
#include "support/corpora.hpp"
#include "support/zip_fixture.hpp"
#include "services/downloads/forge_installer.hpp"
#include "support/command_runner.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/real_version_list.hpp"
#include "services/install/version_fixture.hpp"
#include "services/loaders/forge_fixture.hpp"
#include "services/settings/service.hpp"
#include "services/versions/version_detail.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::loaders {
namespace {

using testing::FakeInstaller;
using testing::read_file;
using testing::read_starts;
using testing::write_file;
namespace stdfs = std::filesystem;

// The ids are "<game>-forge-<loader>" and "<game>-neoforge-<loader>". The installer paths below
// are their counterparts on the fake server, so an id and its path have to change together.
constexpr std::string_view kForgeId = "1.20.1-forge-47.2.0";
constexpr std::string_view kNeoId = "1.21.1-neoforge-21.1.77";
constexpr std::string_view kForgePath = "/mirror/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
constexpr std::string_view kForgeMavenPath =
    "/maven/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
constexpr std::string_view kNeoPath = "/neo/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar";

// A NeoForge description whose library paths name the installer's own folder.
const std::string kNeoJson =
    R"({"id": "neoforge-21.1.77", "inheritsFrom": "1.21.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",)"
    R"( "libraries": [{"name": "net.neoforged:neoforge:21.1.77:universal", "downloads": {"artifact":)"
    R"( {"path": "net/neoforged/neoforge/21.1.77/neoforge-21.1.77-universal.jar", "url": "", "size": 1}}}]})";

// Changes the first match only, and `from` must occur in the text: otherwise find gives npos and
// replace throws std::out_of_range, which fails the test. Callers pass the key along with the
// value, so in kNeoJson the top-level id changes while the library path with the same name stays.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Shared ground for the tests: a server, a temporary launcher folder with planted runtimes, and an
// event log. The helpers work on the same `files` map and `record` file, so a second
// serve_installer for a path replaces the first, and starts add up over a test unless it removes
// the record.
class ForgeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is not part of the fixture, so it is cleared here and again in TearDown; a cancel
    // left set would otherwise reach the downloads of the next test.
    download_cancel_flag() = false;
    jdk = testing::machine_jdk();
    if (!jdk || !testing::fake_installer_classes()) GTEST_SKIP() << "no JDK on this machine";
    // Hashes of the exact description texts put into `files`. The version list built from them
    // therefore announces the SHA-1 of what the server really sends for each id.
    std::map<std::string, std::string, std::less<>> served_sha1;
    for (const char* id : {"1.20.1", "1.21.1"}) {
      testing::VersionFixture v;
      v.id = id;
      v.build(server.url(), 5);
      // insert keeps an entry that is already there. Both versions have "/v/client.jar", so the
      // body built for 1.20.1 is served while client_jar ends up as the one built for 1.21.1;
      // comparing against client_jar relies on both builds giving equal bytes.
      files.insert(v.files.begin(), v.files.end());
      files["/v/" + v.id + ".json"] = v.text;
      client_jar = v.files.at("/v/client.jar");
      served_sha1[v.id] = hashing::sha1_hex(v.text);
    }
    files["/meta/mc/game/version_manifest_v2.json"] =
        fakes::real_version_list("1.21.1", [this](const std::string& v) { return server.url("/v/" + v + ".json"); },
                                 served_sha1)
            .dump();
    // One handler takes every path and looks it up when the request arrives, so tests may add or
    // replace files after SetUp. A path not in the map answers 404, which is how the tests express
    // "no such build".
    server.route_prefix("/", [this](const fakes::FakeRequest& r) {
      auto it = files.find(r.path);
      if (it == files.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
      // The body has to be encoded here together with the header: a client told to expect chunks
      // would misread plain bytes.
      if (chunked.contains(r.path))
        return fakes::FakeResponse{.headers = {{"Content-Type", "application/java-archive"}, {"Transfer-Encoding", "chunked"}},
                                   .body = chunk_encoded(it->second)};
      return fakes::FakeResponse{.headers = {{"Content-Type", "application/java-archive"}}, .body = it->second};
    });
    // Both planted runtimes lead to the same machine java, under the component names and major
    // versions given here. They lie in the game folder, which is why a test of refused ids still
    // finds "runtimes" there.
    testing::plant_runtime(folders, jdk->java, "java-runtime-gamma", 17);
    testing::plant_runtime(folders, jdk->java, "java-runtime-delta", 21);
  }
  void TearDown() override { download_cancel_flag() = false; }

  // Builds a new context for each call, over the fixture's own folders, client and event log. The
  // three repository bases must stay the prefixes of the path constants above, or the addresses
  // worked out from an id would miss the entries in `files`.
  ForgeInstallContext ctx() {
    // Returns at once, so a pause requested through the context costs the test no time.
    const http::SleepFn no_wait = [](std::chrono::milliseconds) {};
    return ForgeInstallContext{
        install::InstallContext{folders, client, events.sink(), no_wait, server.url("/meta"), server.url("/assets"), "linux"},
        java::RuntimeSource{client, server.url("/meta"), no_wait, {}},
        server.url("/mirror"),
        server.url("/maven"),
        server.url("/neo/releases"),
        &process::system_runner(),
        std::nullopt};
  }
  // Serves an installer at `path` with its published hash (or another one), on the official
  // repository too when `path` is on the mirror.
  std::string serve_installer(std::string_view path, FakeInstaller f, std::optional<std::string> sha1 = {}) {
    // A jar reports its starts to the fixture's record unless the test names another file. Two
    // jars with separate records let a test tell which of them ran.
    if (f.record.empty()) f.record = record;
    std::string bytes = testing::pack_fake_installer(f);
    files[std::string(path)] = bytes;
    files[std::string(path) + ".sha1"] = sha1.value_or(hashing::sha1_hex(bytes));
    // "/mirror/" has 8 characters, so "/mirror/net/a.jar" leaves "net/a.jar" and its hash is also
    // stored as "/maven/net/a.jar.sha1". Only the hash is copied, not the jar: a download from the
    // maven address still gets 404 until a test serves one there.
    if (path.starts_with("/mirror/")) files["/maven/" + std::string(path.substr(8)) + ".sha1"] = files[std::string(path) + ".sha1"];
    return bytes;
  }
  // The body in chunks of 64 KiB, as a server that announces no length sends it.
  static std::string chunk_encoded(std::string_view body) {
    // A body of 70000 bytes becomes "10000" (hexadecimal for 65536) with its piece, then "1170"
    // (4464) with the rest, then the closing zero chunk. An empty body skips the loop and gives
    // the closing chunk alone.
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 65536) {
      const std::string_view piece = body.substr(at, 65536);
      char size[32];
      // Chunk sizes are hexadecimal in HTTP. A 64-bit size needs at most 16 digits, so with CR, LF
      // and the terminating zero it fits the buffer.
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      out += size;
      out += piece;
      out += "\r\n";
    }
    return out + "0\r\n\r\n";
  }
  // The address is the same whatever id is passed. A test can thus request another id or another
  // spelling and still be served the jar at kForgePath.
  std::expected<void, std::string> forge(std::string_view id = kForgeId) {
    return install_forge(ctx(), id, server.url(kForgePath));
  }
  // The `install_forge` row for the mirror's build, on the launcher's own wiring: only the
  // addresses point at the fake.
  testing::CommandAnswer install_forge_row() {
    // Must live until the row has answered, since the row learns the fake's addresses only from
    // these variables.
    testing::EnvGuard urls;
    urls.set("TARNWICK_GAME_META_URL", server.url("/meta"));
    urls.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
    urls.set("TARNWICK_FORGE_MIRROR_URL", server.url("/mirror"));
    urls.set("TARNWICK_FORGE_MAVEN_URL", server.url("/maven"));
    commands::Env env;
    env.folders = folders;
    env.send_event = events.sink();
    return testing::run_command_row(commands::forge_group::commands, env, "install_forge",
                                    {{"versionId", kForgeId}, {"installerUrl", server.url(kForgePath)}});
  }
  stdfs::path game() const { return folders.data / "game"; }
  stdfs::path version_file(std::string_view id) const {
    return game() / "versions" / id / (std::string(id) + ".json");
  }
  // Keeps the order in which the lines were sent, so a test can compare the whole sequence and
  // notice an extra or misplaced line.
  std::vector<std::string> forge_lines() const {
    std::vector<std::string> out;
    for (auto& l : events.console_lines())
      if (l.starts_with("[Forge]")) out.push_back(l);
    return out;
  }
  // Writes a settings file with defaults except for this one value, replacing what an earlier call
  // wrote. ASSERT_TRUE returns from this helper only, so after a failed write the calling test is
  // marked failed but goes on.
  void use_proxy_fallback(bool on) {
    settings::Settings s;
    s.forge_proxy_fallback = on;
    ASSERT_TRUE(settings::write_settings(folders, s));
  }

  std::optional<testing::MachineJdk> jdk;
  fakes::FakeServer server;
  std::map<std::string, std::string> files;
  std::string client_jar;
  // Members are initialised in the order of their declaration: `folders` and `record` are built
  // from this folder and have to stay below it.
  testing::TempDir dir{"forge-install"};
  Folders folders = testing::folders_under(dir.path());
  http::Client client{http::shared_http1_client()};
  testing::EventLog events;
  // Appears only once a fake installer has been started, so its absence proves that no jar writing
  // here ran.
  stdfs::path record = dir / "record.txt";
  std::set<std::string> chunked;  // paths sent without Content-Length
};

// NeoForge's first line (for 1.20.1) is published as its own artifact, its installer named as Forge's.
TEST_F(ForgeInstall, NeoForgeFirstLineComesFromItsOwnArtifact) {
  // This artifact's version holds the game version too: the id 1.20.1-neoforge-47.1.106 leads to
  // forge/1.20.1-47.1.106, whereas in kNeoPath the loader version stands alone.
  constexpr std::string_view path = "/neo/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar";
  const std::string description =
      R"({"id": "1.20.1-forge-47.1.106", "inheritsFrom": "1.20.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",)"
      R"( "libraries": []})";
  serve_installer(path, {.version_folder = "1.20.1-forge-47.1.106", .version_json = description});
  auto r = install_neoforge(ctx(), "1.20.1-neoforge-47.1.106");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(server.count(path), 1u);
  // The installer wrote a folder and an id with "-forge-" in them. The result must lie under the
  // requested "-neoforge-" id, with the id inside following it and every other byte unchanged.
  EXPECT_EQ(read_file(version_file("1.20.1-neoforge-47.1.106")),
            replaced(description, R"("id": "1.20.1-forge-47.1.106")", R"("id": "1.20.1-neoforge-47.1.106")"));
}

// A real CurseForge pack naming NeoForge 47.1.84 for 1.20.1 (cf-real/08-mineoptimiz-neoforge-empty.json)
// becomes a profile through its row, and the loader it names installs through the NeoForge row as
// the page asks for it (<game>-neoforge-<loader version>), from NeoForge's first-line artifact.
TEST_F(ForgeInstall, ARealNeoForge471PackGetsItsLoader) {
  const auto corpora = testing::corpora_dir();
  if (!corpora) GTEST_SKIP() << "shared/corpora is not beside this tree";
  auto manifest = read_file(*corpora / "cf-real/08-mineoptimiz-neoforge-empty.json");
  ASSERT_TRUE(manifest);
  const stdfs::path zip = dir / "MineOptimiz Forge v1.20.1-Stable-0.1.8-Update.1.zip";
  // The pack's manifest is the archive's only entry, so the profile's loader and versions can come
  // from nowhere else in it.
  testing::write_zip(zip, {{.name = "manifest.json", .data = *manifest}});

  constexpr std::string_view path = "/neo/releases/net/neoforged/forge/1.20.1-47.1.84/forge-1.20.1-47.1.84-installer.jar";
  const std::string description =
      R"({"id": "1.20.1-forge-47.1.84", "inheritsFrom": "1.20.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",)"
      R"( "libraries": []})";
  serve_installer(path, {.version_folder = "1.20.1-forge-47.1.84", .version_json = description});

  // One guard covers both rows below. NeoForge's repository has a variable of its own, without
  // which the second row would not ask the fake for the installer.
  testing::EnvGuard urls;
  urls.set("TARNWICK_GAME_META_URL", server.url("/meta"));
  urls.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
  urls.set("TARNWICK_NEOFORGE_MAVEN_URL", server.url("/neo/releases"));
  commands::Env env;
  env.folders = folders;
  env.send_event = events.sink();
  auto made = testing::run_command_row(commands::curseforge_group::commands, env, "install_curseforge_zip_as_new_profile",
                                       {{"zipPath", zip.string()}});
  ASSERT_TRUE(made.ok) << made.text;
  // The row answers with an array whose first element is the new profile.
  const nlohmann::json profile = nlohmann::json::parse(made.text)[0];
  EXPECT_EQ(profile["loader"], "neoforge");
  EXPECT_EQ(profile["loader_version"], "47.1.84");
  const std::string id = profile["game_version"].get<std::string>() + "-neoforge-" + profile["loader_version"].get<std::string>();
  EXPECT_EQ(id, "1.20.1-neoforge-47.1.84");

  auto installed = testing::run_command_row(commands::forge_group::commands, env, "install_neoforge", {{"versionId", id}});
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(server.count(path), 1u);
  EXPECT_EQ(read_file(version_file(id)),
            replaced(description, R"("id": "1.20.1-forge-47.1.84")", R"("id": "1.20.1-neoforge-47.1.84")"));
}

TEST_F(ForgeInstall, NeoForgeEndToEnd) {
  serve_installer(kNeoPath, {.version_folder = "neoforge-21.1.77", .version_json = kNeoJson});
  // A secret from the launcher's .env and a private variable of its own.
  testing::EnvGuard env;
  // Cleared before the file is loaded, so that a value inherited from the shell cannot take the
  // place of the one in .env.
  env.unset("TW_FORGE_TEST_SECRET");
  env.set("TARNWICK_FORGE_TEST_PRIVATE", "x");
  write_file(dir / ".env", "TW_FORGE_TEST_SECRET=hunter2\n");
  ASSERT_TRUE(dotenv::load_file(dir / ".env", true));

  auto r = install_neoforge(ctx(), kNeoId);
  ASSERT_TRUE(r) << r.error();

  // Only the top-level id changed; the library path still names neoforge-21.1.77.
  EXPECT_EQ(read_file(version_file(kNeoId)),
            replaced(kNeoJson, R"("id": "neoforge-21.1.77")", R"("id": "1.21.1-neoforge-21.1.77")"));
  // The folder named by the installer must not remain beside the requested one, or one install
  // would show up as two versions.
  EXPECT_FALSE(stdfs::exists(game() / "versions" / "neoforge-21.1.77"));
  EXPECT_EQ(server.count(kNeoPath), 1u);

  // Entry 0 is the help probe and entry 1 the installation. The latter gets the mirror base as its
  // --mirror argument even though the jar itself came from /neo/releases.
  const auto starts = read_starts(record);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].args, (std::vector<std::string>{"--installClient", game().string(), "--mirror", server.url("/mirror")}));
  // Both starts are checked because the probe runs the same downloaded jar as the installation
  // does and must see no more of the environment.
  for (const auto& s : starts) {
    EXPECT_EQ(std::count(s.env.begin(), s.env.end(), "TW_FORGE_TEST_SECRET"), 0);
    EXPECT_EQ(std::count(s.env.begin(), s.env.end(), "TARNWICK_FORGE_TEST_PRIVATE"), 0);
  }
  // The complete list is compared, so the order, the wording and the absence of further "[Forge]"
  // lines are all fixed here.
  EXPECT_EQ(forge_lines(), (std::vector<std::string>{
                               "[Forge] Content-Type installer: application/java-archive",
                               "[Forge] Предзагрузка vanilla client.jar: " + (game() / "versions" / "1.21.1" / "1.21.1.jar").string(),
                               "[Forge] Installer mirror: " + server.url("/mirror"),
                               "[Forge] Installer mode: --installClient",
                           }));
  // The client jar was copied from the base install, not fetched again.
  EXPECT_EQ(read_file(game() / "versions" / "1.21.1" / "1.21.1.jar"), client_jar);
  EXPECT_EQ(server.count("/v/client.jar"), 1u);

  const auto profiles = nlohmann::json::parse(*read_file(game() / "launcher_profiles.json"));
  // The key is made from the game version and says "forge" for NeoForge as well; the loader
  // version is not part of it.
  EXPECT_EQ(profiles["selectedProfile"], "mctarnwick-forge-1.21.1");
  EXPECT_EQ(profiles["profiles"]["mctarnwick-forge-1.21.1"]["gameDir"], game().string());

  // The loader part is a single blank, which counts as no version. The message repeats the id
  // exactly as given, with the blank at its end.
  EXPECT_EQ(install_neoforge(ctx(), "1.21.1-neoforge- ").error(), "Некорректный id NeoForge версии: 1.21.1-neoforge- ");
}

TEST_F(ForgeInstall, TheInstallersOwnNameAndAKeptJar) {
  const std::string forge_json = R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "m"})";
  serve_installer(kForgePath, {.version_folder = std::string(kForgeId), .version_json = forge_json});
  // Rule 1: the installer wrote the requested id itself.
  ASSERT_TRUE(forge());
  // Folder and id already match the request, so the description must stay byte for byte as the
  // installer wrote it.
  EXPECT_EQ(read_file(version_file(kForgeId)), forge_json);
  // Again: the kept jar matches its published hash and is not fetched again.
  ASSERT_TRUE(forge());
  EXPECT_EQ(server.count(kForgePath), 1u);
  // Two installs with two starts each. Keeping the jar saves the download, not the probe or the
  // installation.
  EXPECT_EQ(read_starts(record).size(), 4u);
}

TEST_F(ForgeInstall, WhiteSpaceAroundThePartsFindsTheTrimmedForgeId) {
  const std::string forge_json = R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "m"})";
  serve_installer(kForgePath, {.version_folder = std::string(kForgeId), .version_json = forge_json});
  // Trimmed, the parts are "1.20.1" and "47.2.0", which gives the folder 1.20.1-forge-47.2.0 that
  // the installer writes. The result is then stored under the id with its blanks, because that is
  // the one the caller asked for.
  const std::string spaced = "1.20.1 -forge- 47.2.0";
  ASSERT_TRUE(forge(spaced));
  EXPECT_EQ(read_file(version_file(spaced)), replaced(forge_json, std::string(kForgeId), spaced));
  EXPECT_FALSE(stdfs::exists(game() / "versions" / kForgeId));
}

// Nothing is served for either loader, so each jar request gets 404. NeoForge's first address is
// already the official one: with the fallback on, the same URL is asked a second time, giving 2
// and 0 where Forge has 1 and 1.
TEST_F(ForgeInstall, AFailedInstallerDownload) {
  struct Case {
    const char* name;
    bool fallback;
    bool neoforge;
    std::string error;
    std::size_t first, second;  // requests of the first URL and of the maven URL
  } cases[] = {
      {"Forge, fallback off", false, false, "Версия Forge не найдена", 1, 0},
      {"Forge, fallback on", true, false,
       "Ошибка скачивания Forge installer. Зеркало: Версия Forge не найдена; официальный Maven: Версия Forge не найдена", 1, 1},
      {"NeoForge, fallback on", true, true,
       "Ошибка скачивания Forge installer. Зеркало: Версия Forge не найдена; официальный Maven: Версия Forge не найдена", 2, 0},
      {"NeoForge, fallback off", false, true, "Версия Forge не найдена", 1, 0},
  };
  for (const auto& c : cases) {
    // The setting is stored before the install reads it, and the request log and events are
    // emptied, so the counts below belong to this case alone.
    use_proxy_fallback(c.fallback);
    server.clear_log();
    events.seen.clear();
    auto r = c.neoforge ? install_neoforge(ctx(), kNeoId) : forge();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(server.count(c.neoforge ? kNeoPath : kForgePath), c.first) << c.name;
    EXPECT_EQ(server.count(kForgeMavenPath), c.second) << c.name;
    const auto lines = forge_lines();
    // The line announcing the second attempt must appear exactly once with the fallback on and not
    // at all with it off, for both loaders.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[Forge] Загрузка installer с зеркала не удалась: Версия Forge не найдена. Пробуем официальный Maven."),
              c.fallback ? 1 : 0)
        << c.name;
  }
  // The record is shared by the four cases, so one check after the loop covers them all.
  EXPECT_FALSE(stdfs::exists(record));
}

TEST_F(ForgeInstall, AnInstallerWithoutItsPublishedHashNeverStartsThroughTheRow) {
  const std::string json = R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "m"})";
  serve_installer(kForgePath, {.version_folder = std::string(kForgeId), .version_json = json});
  // The mirror and the official repository answer the ".sha1" request with a page; the official
  // repository has no such build.
  files[std::string(kForgePath) + ".sha1"] = "<html>no such file</html>";
  // Replaces the valid hash that serve_installer stored for the maven address, so both overrides
  // have to come after that call.
  files[std::string(kForgeMavenPath) + ".sha1"] = "<html>no such file</html>";
  use_proxy_fallback(true);
  auto a = install_forge_row();
  EXPECT_FALSE(a.ok);
  // The first half names the maven address although the jar came from the mirror, because that is
  // where the hash is expected. The second half is a plain 404: the jar was served on the mirror
  // only.
  EXPECT_EQ(a.text, "Ошибка скачивания Forge installer. Зеркало: " +
                        downloads::forge_installer_unverified_text(server.url(kForgeMavenPath)) +
                        "; официальный Maven: Версия Forge не найдена");
  EXPECT_EQ(server.count(kForgePath), 1u);
  EXPECT_FALSE(stdfs::exists(record));  // the stand-in records every start: it never ran
  // The refused jar must not stay behind, where a later install would find it as a kept one.
  EXPECT_TRUE(testing::names_in(game() / "forge_installers" / kForgeId).empty());
}

// A mirror serving another jar, with a ".sha1" of its own that matches it, while the official
// repository publishes the real build's hash: the mirror's jar never starts. The official
// repository's own jar, sent without Content-Length, is whole and installs.
TEST_F(ForgeInstall, TheInstallersHashComesFromTheOfficialRepositoryThroughTheRow) {
  const std::string json = R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "m"})";
  const stdfs::path substituted_record = dir / "substituted-record.txt";
  // The order of these two calls matters. Serving on the mirror also stores that jar's hash for
  // the maven address, and the second call then overwrites it with the genuine one; swapped, the
  // official hash would vouch for the mirror's jar.
  const std::string substituted = serve_installer(
      kForgePath, {.version_folder = std::string(kForgeId), .version_json = json, .record = substituted_record});
  const std::string genuine = serve_installer(kForgeMavenPath, {.version_folder = std::string(kForgeId), .version_json = json});
  // The two jars are given different record files and are otherwise alike. If they packed to equal
  // bytes, no hash could tell them apart and the test would prove nothing.
  ASSERT_NE(substituted, genuine);
  // The mirror's own hash fits its jar, so a check against the mirror would pass; only the
  // official hash can lead to the refusal expected below.
  ASSERT_EQ(files[std::string(kForgePath) + ".sha1"], hashing::sha1_hex(substituted));
  chunked.insert(std::string(kForgeMavenPath));
  use_proxy_fallback(true);
  auto a = install_forge_row();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_FALSE(stdfs::exists(substituted_record));  // the mirror's jar never ran
  EXPECT_EQ(read_starts(record).size(), 2u);
  EXPECT_EQ(server.count(std::string(kForgePath) + ".sha1"), 0u);
  EXPECT_EQ(server.count(kForgeMavenPath), 1u);
  EXPECT_EQ(read_file(game() / "forge_installers" / kForgeId / "installer.jar"), genuine);
  const auto lines = forge_lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           // Only the start of the line is compared, as what follows names the
                           // item whose hash did not match.
                           return l.starts_with("[Forge] Загрузка installer с зеркала не удалась: SHA1 не совпал для ");
                         }),
            lines.end());
  EXPECT_TRUE(stdfs::exists(version_file(kForgeId)));
}

TEST_F(ForgeInstall, OnlyACheckedJarRuns) {
  const std::string json = R"({"id": "1.20.1-forge-47.2.0"})";
  // A kept jar that starts with "PK" but is another build: fetched again, never run.
  const stdfs::path kept_record = dir / "kept-record.txt";
  // This jar writes to a record of its own, so a start of the old build would be seen even though
  // the served one runs as well.
  write_file(game() / "forge_installers" / kForgeId / "installer.jar",
             testing::pack_fake_installer({.version_folder = std::string(kForgeId), .version_json = json, .record = kept_record}));
  const std::string served = serve_installer(kForgePath, {.version_folder = std::string(kForgeId), .version_json = json});
  ASSERT_TRUE(forge());
  EXPECT_FALSE(stdfs::exists(kept_record));
  EXPECT_EQ(read_starts(record).size(), 2u);
  EXPECT_EQ(read_file(game() / "forge_installers" / kForgeId / "installer.jar"), served);

  // A served jar that does not match its published hash (on the mirror and the maven alike).
  stdfs::remove(record);
  // Forty hexadecimal digits have the form of a SHA-1, so the refusal comes from the comparison
  // and not from an unreadable hash.
  const std::string bad = std::string(40, 'a');
  serve_installer(kForgePath, {}, bad);
  serve_installer(kForgeMavenPath, {}, bad);
  // Another id has another installer folder, so the good jar kept in the first half cannot be
  // reused. No setting was written in this test, and the two-part message shows that the fallback
  // is on by default.
  auto r = forge("1.20.1-forge-47.2.1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка скачивания Forge installer. Зеркало: SHA1 не совпал для ")) << r.error();
  EXPECT_FALSE(stdfs::exists(record));
}

TEST_F(ForgeInstall, RefusedIdsAndResultsThatAreNotThisRuns) {
  // The id becomes a folder name, so separators of either kind, a colon and ".." are refused in
  // the game part as well as in the loader part.
  for (const char* id : {"../x", "a/b", "a/b-forge-1", "1.20.1-forge-../x", "../1.20.1-forge-47", "..-forge-..",
                         "1.20.1-forge-47\\x", "1.20.1-forge-a:b"}) {
    EXPECT_EQ(forge(id).error(), std::string("Некорректный id версии Forge/NeoForge: ") + id);
  }
  // Together with the empty request log this shows that a refusal comes before anything is created
  // or downloaded.
  EXPECT_EQ(testing::names_in(game()), std::vector<std::string>{"runtimes"});  // planted by the fixture
  EXPECT_TRUE(server.requests().empty());

  // An installer that exits 0 and writes nothing, beside an older install whose folder name holds
  // the loader part.
  const stdfs::path old = version_file("1.20.1-forge-47.2.0");
  // "1.20.1-forge-47.2.0" begins with the id requested below, "1.20.1-forge-47.2". A search for
  // the result by partial name would wrongly take this older install for the new one.
  write_file(old, R"({"id": "1.20.1-forge-47.2.0"})");
  serve_installer("/mirror/x-installer.jar", {});
  auto r = install_forge(ctx(), "1.20.1-forge-47.2", server.url("/mirror/x-installer.jar"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "После установки Forge не найден файл версии: " + version_file("1.20.1-forge-47.2").string());
  EXPECT_EQ(read_file(old), R"({"id": "1.20.1-forge-47.2.0"})");
  // The probe and the installation both ran, so the error comes from looking for the result and
  // not from an earlier step.
  EXPECT_EQ(read_starts(record).size(), 2u);
}

TEST_F(ForgeInstall, AnInvalidBaseDescriptionWithTheJarMissing) {
  // The base version's description exists but cannot be parsed, and its client jar is not there,
  // so the jar's address cannot be learned from it.
  write_file(version_file("1.20.1"), "{not json");
  serve_installer(kForgePath, {});
  auto r = forge();
  ASSERT_FALSE(r);
  // The expected text takes its second half from the parser itself, so a change of the parser's
  // wording does not break this test.
  EXPECT_EQ(r.error(), "Ошибка разбора манифеста версии: " + versions::parse_version_detail("{not json").error());
  // The base version is prepared before the installer is launched; a failure there must end the
  // install without any start.
  EXPECT_FALSE(stdfs::exists(record));
}

}  // namespace
}  // namespace tarnwick::loaders
