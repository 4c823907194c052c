// A build exported as ".mrpack" and imported again against the same fake Modrinth gives a profile
// with the same files, bytes and game: what another player gets from a shared pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "core/http.hpp"
#include "services/export/archive.hpp"
#include "services/export/archive_check.hpp"
#include "services/export/export_fixture.hpp"
#include "services/modpacks/mrpack_import.hpp"
#include "services/profiles/config_store.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::exporting {
namespace {
namespace stdfs = std::filesystem;
using test::FakeModrinth;
using testing::read_file;
using testing::write_file;

TEST(ExportRoundTrip, MrpackExportedThenImportedKeepsEveryFileAndTheGame) {
  testing::TempDir dir{"export-roundtrip"};
  const Folders folders = testing::folders_under(dir.path());
  const stdfs::path profile = folders.data / "game" / "instances" / "p1";
  FakeModrinth fake;

  nlohmann::json config = {{"id", "p1"},          {"name", "Round Trip"},  {"game_version", "1.20.1"},
                           {"loader", "fabric"},  {"loader_version", "0.15.11"}, {"created_at", 1}};
  write_file(profile / "config.json", config.dump());
  // Two mods Modrinth knows (served by the fake's file host), one it does not, and a disabled mod
  // whose bytes it knows too: that one must come back disabled, as a carried file.
  const std::map<std::string, std::string> files = {
      {"mods/sodium.jar", "sodium bytes"},
      {"mods/lithium.jar", "lithium bytes"},
      {"mods/own.jar", "a mod of my own"},
      {"mods/iris.jar.disabled", "iris bytes"},
      {"config/sodium-options.json", "{\"quality\": 2}"},
      {"saves/World/level.dat", std::string("\x1f\x8b\0level", 8)},
      {"saves/World/region/r.0.0.mca", std::string(5000, '\x07')},
      {"options.txt", "fov:90\n"},
  };
  for (const auto& [rel, bytes] : files) write_file(profile / rel, bytes);
  for (const auto* rel : {"mods/sodium.jar", "mods/lithium.jar", "mods/iris.jar.disabled"}) {
    const std::string& body = files.at(rel);
    const std::string name = stdfs::path(rel).filename().string();
    fake.server.route("/cdn/" + name, fakes::FakeResponse{.body = body});
    fake.know(body, {.url = fake.server.url("/cdn/" + name), .sha512 = hashing::sha512_hex(body), .key = ""});
  }

  const stdfs::path out = dir / "shared" / "Round Trip.mrpack";
  ExportHost host{fake.lookup(), platform::UserFolders{dir / "Downloads", dir / "Desktop"},
                  std::chrono::system_clock::now(), [](const ExportProgress&) {}, [](const ExportFinished&) {}};
  auto exported = export_build(folders, host,
                               ExportBuildRequest{"p1", {"mods", "config", "saves", "options.txt"}, {}, "mrpack", out.string()});
  ASSERT_TRUE(exported.has_value()) << exported.error();
  EXPECT_EQ(exported->resolved_count, 2u);
  EXPECT_TRUE(exported->skipped_files.empty());

  // Imported into a launcher home of its own, from the same fake.
  testing::TempDir other{"export-roundtrip-import"};
  const Folders their = testing::folders_under(other.path());
  modpacks::MrpackContext ctx{their, http::Client{http::shared_client_config()}, {}, modpacks::kParallelDownloads};
  auto imported = modpacks::import_mrpack_as_new_profile(ctx, out.string(), std::nullopt);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(imported->game_version, "1.20.1");
  EXPECT_EQ(imported->loader, "fabric");
  // The pack names the loader version for every launcher that reads it; this launcher's import
  // takes the loader only and leaves its version to the loader install.
  const auto inspected = test::inspect_zip(out);
  ASSERT_TRUE(inspected["unzip"].get<bool>()) << inspected.dump();
  ASSERT_TRUE(inspected["bad"].is_null()) << inspected.dump();
  nlohmann::json index;
  for (const auto& e : inspected["entries"])
    if (e["name"] == "modrinth.index.json") index = nlohmann::json::parse(e["data"].get<std::string>());
  EXPECT_EQ(index["dependencies"], (nlohmann::json{{"fabric-loader", "0.15.11"}, {"minecraft", "1.20.1"}}));

  const stdfs::path theirs = imported->directory;
  std::vector<std::string> found;
  for (auto it = stdfs::recursive_directory_iterator(theirs); it != stdfs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const std::string rel = stdfs::relative(it->path(), theirs).generic_string();
    // What a new profile has of its own.
    if (rel == "config.json" || rel == "settings.json") continue;
    found.push_back(rel);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected;
  for (const auto& [rel, _] : files) expected.push_back(rel);
  EXPECT_EQ(found, expected);
  for (const auto& [rel, bytes] : files) EXPECT_EQ(read_file(theirs / rel), bytes) << rel;
  // The linked mods were fetched from the fake's file host, not carried in the pack.
  std::vector<std::string> fetched;
  for (const auto& r : fake.server.requests())
    if (r.path.starts_with("/cdn/")) fetched.push_back(r.path);
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"/cdn/lithium.jar", "/cdn/sodium.jar"}));
}

}  // namespace
}  // namespace tarnwick::exporting
