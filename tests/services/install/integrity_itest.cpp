#include "services/install/integrity.hpp"

#include <gtest/gtest.h>

#include "commands/install_commands.hpp"
#include "core/cancel.hpp"
#include "fakes/real_version_list.hpp"
#include "services/install/vanilla.hpp"
#include "services/install/version_fixture.hpp"
#include "support/command_runner.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::install {
namespace {

using fakes::FakeResponse;
using fakes::FakeServer;
using testing::VersionFixture;
using testing::write_file;

class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    download_cancel_flag() = false;
    fixture.build(server.url(), 20);
    fixture.serve(server);
  }
  void TearDown() override { download_cancel_flag() = false; }

  InstallContext ctx() {
    return InstallContext{folders, client, {}, waits.fn(), server.url("/meta"), server.url("/assets"), "linux"};
  }
  std::filesystem::path game() const { return folders.data / "game"; }
  std::filesystem::path lib(std::string_view rel) const { return game() / "libraries" / rel; }
  VersionIntegrityReport check(std::string_view id, std::optional<std::string> url = std::nullopt) {
    auto r = check_version_files_integrity(ctx(), id, url ? std::optional<std::string_view>(*url) : std::nullopt);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : VersionIntegrityReport{};
  }
  static std::tuple<bool, unsigned, unsigned, unsigned> counts(const VersionIntegrityReport& r) {
    return {r.is_ok, r.checked_files, r.missing_files, r.corrupted_files};
  }

  FakeServer server;
  testing::TempDir dir{"integrity"};
  Folders folders = testing::folders_under(dir.path());
  http::Client client{http::shared_client_config()};
  testing::WaitLog waits;
  VersionFixture fixture;
};

// The description, the client jar, 6 libraries, the natives artifact, and the older lwjgl artifact
// with its natives classifier; the library for another system is not examined.
constexpr unsigned kBaseFiles = 1 + 1 + 6 + 1 + 2;
// The asset index and its 20 objects (one of them named twice, checked once).
constexpr unsigned kFiles = kBaseFiles + 1 + 20;

TEST_F(Integrity, CountsACompleteTreeMissingAndCorruptedFiles) {
  ASSERT_TRUE(install_version(ctx(), "1.20.1", server.url("/v/1.20.1.json")));
  EXPECT_EQ(counts(check("1.20.1")), std::make_tuple(true, kFiles, 0u, 0u));

  std::filesystem::remove(lib("com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"));
  write_file(game() / "1.20.1.jar", "tampered");
  // A library described without a hash counts as sound whatever it holds.
  write_file(lib("com/google/guava/guava/31.1-jre/guava-31.1-jre.jar"), "anything");
  EXPECT_EQ(counts(check("1.20.1")), std::make_tuple(false, kFiles, 1u, 1u));

  // Hashes in capitals with blanks still verify; 39 and 41 characters leave the file unverified.
  auto d = fixture.description;
  std::string sha = d["downloads"]["client"]["sha1"];
  for (auto& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  d["downloads"]["client"]["sha1"] = "  " + sha + " ";
  write_file(game() / "versions/1.20.1/1.20.1.json", d.dump());
  EXPECT_EQ(counts(check("1.20.1")), std::make_tuple(false, kFiles, 1u, 1u));
  for (std::string odd : {sha.substr(0, 39), sha + "0"}) {
    d["downloads"]["client"]["sha1"] = odd;
    write_file(game() / "versions/1.20.1/1.20.1.json", d.dump());
    EXPECT_EQ(counts(check("1.20.1")), std::make_tuple(false, kFiles, 1u, 0u)) << odd.size();
  }
}

TEST_F(Integrity, ParentsComeFromTheFolderOrTheOfficialList) {
  const nlohmann::json loader = {
      {"id", "fabric-loader-0.15.11-1.20.1"},
      {"inheritsFrom", "1.20.1"},
      {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"libraries",
       {{{"name", "net.fabricmc:fabric-loader:0.15.11"},
         {"downloads", {{"artifact", {{"path", "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar"},
                                      {"url", server.url("/lib/fl.jar")}}}}}}}}};
  fixture.files["/v/loader.json"] = loader.dump();
  const std::string id = "fabric-loader-0.15.11-1.20.1";

  // Without the parent installed: refused without a URL; with one, the parent comes from the list.
  write_file(game() / "versions" / id / (id + ".json"), loader.dump());
  auto none = check_version_files_integrity(ctx(), id, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Не найден parent version.json для '1.20.1'. Переустановите версию.");
  fixture.files["/meta/mc/game/version_manifest_v2.json"] =
      fakes::real_version_list("1.20.1", [&](const std::string& v) { return server.url("/v/" + v + ".json"); },
                               {{"1.20.1", hashing::sha1_hex(fixture.text)}})
          .dump();
  // Nothing of the parent is there: its files and its asset index (whose objects are not known yet).
  EXPECT_EQ(counts(check(id, server.url("/v/loader.json"))), std::make_tuple(false, kBaseFiles + 2, kBaseFiles + 1, 0u));

  // The parent installed: its jar and libraries first, then the loader's own library.
  ASSERT_TRUE(install_version(ctx(), "1.20.1", server.url("/v/1.20.1.json")));
  server.clear_log();
  EXPECT_EQ(counts(check(id)), std::make_tuple(false, kFiles + 1, 1u, 0u));
  EXPECT_TRUE(server.requests().empty());
  write_file(lib("net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar"), "jar");
  EXPECT_EQ(counts(check(id)), std::make_tuple(true, kFiles + 1, 0u, 0u));

  // A parent id that is no plain name is refused before any path is made of it.
  auto odd = loader;
  odd["inheritsFrom"] = "../1.20.1";
  write_file(game() / "versions" / id / (id + ".json"), odd.dump());
  auto refused = check_version_files_integrity(ctx(), id, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Некорректный id версии: ../1.20.1");
}

TEST_F(Integrity, TheCommandWithoutADescriptionOrURL) {
  commands::Env env;
  env.folders = folders;
  auto a = testing::run_command_row(commands::install_group::commands, env, "check_version_files_integrity",
                                    {{"versionId", "1.20.1"}, {"versionUrl", nullptr}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Для проверки файлов не найден локальный version.json и не передан versionUrl.");
  // With a URL and nothing installed, the description itself counts among the missing files.
  EXPECT_EQ(counts(check("1.20.1", server.url("/v/1.20.1.json"))), std::make_tuple(false, kBaseFiles + 1, kBaseFiles + 1, 0u));
}

// The rows as the versions manager calls them, with the launcher's addresses at the fake.
class IntegrityRows : public Integrity {
 protected:
  void SetUp() override {
    Integrity::SetUp();
    urls.set("TARNWICK_GAME_META_URL", server.url("/meta"));
    urls.set("TARNWICK_GAME_ASSETS_URL", server.url("/assets"));
    env.folders = folders;
  }
  testing::CommandAnswer row(const char* cmd, nlohmann::json args) {
    return testing::run_command_row(commands::install_group::commands, env, cmd, std::move(args));
  }
  nlohmann::json run(const char* cmd, nlohmann::json args) {
    auto a = row(cmd, std::move(args));
    EXPECT_TRUE(a.ok) << cmd << ": " << a.text;
    return a.ok ? nlohmann::json::parse(a.text) : nlohmann::json::object();
  }
  // The check's counts, the description read from disk (no address) or fetched from `url`.
  std::tuple<bool, unsigned, unsigned, unsigned> report(nlohmann::json url = nullptr) {
    auto r = run("check_version_files_integrity", {{"versionId", "1.20.1"}, {"versionUrl", url}});
    return std::make_tuple(r.value("is_ok", false), r.value("checked_files", 0u), r.value("missing_files", 0u),
                           r.value("corrupted_files", 0u));
  }
  testing::EnvGuard urls;
  commands::Env env;
  const nlohmann::json install = {{"versionId", "1.20.1"}, {"versionUrl", server.url("/v/1.20.1.json")}};
};

TEST_F(IntegrityRows, RepairFetchesTheDamagedJarsAgainThroughTheRows) {
  run("install_version", install);
  EXPECT_EQ(report(), std::make_tuple(true, kFiles, 0u, 0u));

  const std::string library_path = "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar";
  const std::string natives_path = "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar";
  const std::string library = *testing::read_file(lib(library_path));
  const std::string natives = *testing::read_file(lib(natives_path));
  // The library keeps its size and time, as a fault on the disk leaves it; the natives jar is cut short.
  const auto stamp = std::filesystem::last_write_time(lib(library_path));
  write_file(lib(library_path), std::string(library.size(), 'x'));
  std::filesystem::last_write_time(lib(library_path), stamp);
  write_file(lib(natives_path), natives.substr(0, natives.size() / 2));

  EXPECT_EQ(report(), std::make_tuple(false, kFiles, 0u, 2u));
  server.clear_log();
  run("install_version", install);  // the versions manager's repair
  EXPECT_EQ(server.count("/lib/" + library_path), 1u);
  EXPECT_EQ(server.count("/lib/" + natives_path), 1u);
  EXPECT_EQ(*testing::read_file(lib(library_path)), library);
  EXPECT_EQ(*testing::read_file(lib(natives_path)), natives);
  EXPECT_EQ(report(), std::make_tuple(true, kFiles, 0u, 0u));

  // A damaged jar whose size changed is found by an install alone; a sound tree fetches nothing.
  write_file(lib(library_path), "short");
  server.clear_log();
  run("install_version", install);
  EXPECT_EQ(*testing::read_file(lib(library_path)), library);
  server.clear_log();
  run("install_version", install);
  for (const auto& r : server.requests()) EXPECT_FALSE(r.path.starts_with("/lib/")) << r.path;
}

TEST_F(IntegrityRows, RepairReplacesADamagedAssetObjectAndACutDescriptionThroughTheRows) {
  ASSERT_TRUE(row("install_version", install).ok);
  EXPECT_EQ(report(install["versionUrl"]), std::make_tuple(true, kFiles, 0u, 0u));

  // One asset object changed in place (its size and time kept, as a fault on the disk leaves them),
  // and the description the launch reads cut short.
  const auto index = nlohmann::json::parse(fixture.files.at("/v/index.json"));
  const std::string hash = index["objects"]["minecraft/sounds/s7.ogg"]["hash"];
  const auto object = game() / "assets" / "objects" / hash.substr(0, 2) / hash;
  const std::string sound = *testing::read_file(object);
  const auto stamp = std::filesystem::last_write_time(object);
  write_file(object, std::string(sound.size(), 'x'));
  std::filesystem::last_write_time(object, stamp);
  const auto description = game() / "versions" / "1.20.1" / "1.20.1.json";
  const std::string whole = *testing::read_file(description);
  write_file(description, whole.substr(0, whole.size() / 2));

  EXPECT_EQ(report(install["versionUrl"]), std::make_tuple(false, kFiles, 0u, 2u));
  // Without an address the cut description is the check's answer.
  auto unread = row("check_version_files_integrity", {{"versionId", "1.20.1"}, {"versionUrl", nullptr}});
  EXPECT_FALSE(unread.ok);
  EXPECT_TRUE(unread.text.starts_with("Ошибка разбора установленного version.json")) << unread.text;

  server.clear_log();
  ASSERT_TRUE(row("install_version", install).ok);  // the versions manager's repair
  EXPECT_EQ(server.count("/assets/" + hash.substr(0, 2) + "/" + hash), 1u);
  EXPECT_EQ(*testing::read_file(object), sound);
  EXPECT_EQ(*testing::read_file(description), whole);
  EXPECT_EQ(report(), std::make_tuple(true, kFiles, 0u, 0u));

  // A sound tree fetches no asset again.
  server.clear_log();
  ASSERT_TRUE(row("install_version", install).ok);
  for (const auto& r : server.requests()) EXPECT_FALSE(r.path.starts_with("/assets/")) << r.path;
}

}  // namespace
}  // namespace tarnwick::install
