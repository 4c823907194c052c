// Packs of both formats that name the build's own files, meet a link planted at an override's name
// or carry an entry that breaks while it is copied. Every import runs through its command row; the
// packs are built around real indexes (shared/corpora), with only the addresses and hashes of the
// files the fake serves rewritten. Afterwards the build's config.json and settings.json are what the
// launcher wrote, byte for byte, and nothing outside the build has changed.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "commands/modpack_commands.hpp"
#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/json.hpp"
#include "fakes/fake_server.hpp"
#include "services/profiles/config_store.hpp"
#include "services/settings/records.hpp"
#include "support/corpora.hpp"
#include "support/profile_fixture.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::modpacks {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::RawZipEntry;

// Each case is run for every pack format and kind of target it lists, in a new launcher home each
// time. A run prepares the build, writes the archive, takes a snapshot of everything outside the
// build, calls the command row and then compares files, error text and console output. The order
// matters: planted files and the pack must be in place before the snapshot, or they would count as
// changes made by the import. real_index() supplies a .mrpack index whose downloads the fake
// server can answer, while CurseForge runs use a stored manifest unchanged.
enum class Format { mrpack, curseforge };
// With fresh the home still holds a build, which the import must leave alone.
enum class Into { existing, fresh };

// Every entry below `root` but those below `skip`: a file's bytes, a link's target, "<dir>".
std::map<std::string, std::string> snapshot(const stdfs::path& root, const std::vector<stdfs::path>& skip) {
  // Keyed by relative path, so comparing two maps shows added, removed and changed entries alike.
  // The iterator does not follow links to folders, so nothing is listed through a link.
  std::map<std::string, std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    const stdfs::path p = it->path();
    bool skipped = false;
    // The added "/" keeps a skipped "builds/a" from hiding its neighbour "builds/ab".
    for (const auto& s : skip) skipped = skipped || p == s || p.native().starts_with(s.native() + "/");
    if (skipped) {
      // Stops the walk from entering the skipped folder.
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    const std::string key = stdfs::relative(p, root).generic_string();
    // Links are tested first because is_directory() looks through them: a link to a folder would
    // otherwise be recorded as "<dir>" and a changed target go unnoticed.
    if (it->is_symlink()) out[key] = "-> " + stdfs::read_symlink(p).string();
    else if (it->is_directory()) out[key] = "<dir>";
    else out[key] = testing::read_file(p).value_or("<unreadable>");
  }
  return out;
}

// One row runs once for each pair of format and target, so two of each make four imports. Members
// left out mean no extra entries, no preparation, an expected success or nothing to check.
struct Case {
  std::string name;
  std::vector<Format> formats;
  std::vector<Into> into;
  std::vector<RawZipEntry> entries;     // archive entries after the index or manifest
  std::vector<std::string> file_paths;  // .mrpack "files" entries added to the real ones
  // Called before the snapshot, so what it puts outside the build belongs to the state that must
  // survive.
  std::function<void(const stdfs::path& build, const stdfs::path& home)> plant;  // an existing build, before
  std::optional<std::string> error_start;                                       // the import fails so
  std::map<std::string, std::string> build_files;  // files of the build afterwards, by content
  std::vector<std::string> skipped;                // entries the console names as passed over
};

class OwnedFiles : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, which is why it can dereference corpora
  // without a check.
  void SetUp() override {
    corpora = testing::corpora_dir();
    if (!corpora) GTEST_SKIP() << "shared/corpora is not beside this tree";
    // The flag is shared across tests, and one left set would cancel the imports here.
    download_cancel_flag() = false;
  }
  void TearDown() override { download_cancel_flag() = false; }

  // The real index of a small Fabric pack, its files served by the fake.
  json real_index() {
    json index = json::parse(testing::read_file(*corpora / "mrpack-real" / "01-128mb-fabric.json").value());
    // Numbers body and route alike: entry 0 is "jar 0" at /cdn/0. The table relies on this when it
    // expects "jar 0" in the jar of the first entry.
    int n = 0;
    for (json& f : index["files"]) {
      const std::string body = "jar " + std::to_string(n);
      const std::string route = "/cdn/" + std::to_string(n++);
      server.route(route, fakes::FakeResponse{.body = body});
      f["downloads"] = {server.url(route)};
      // Both hashes have to fit the made-up body, or the import would fail on a mismatch before
      // reaching what is tested.
      f["hashes"] = {{"sha1", hashing::sha1_hex(body)}, {"sha512", hashing::sha512_hex(body)}};
    }
    return index;
  }

  std::optional<stdfs::path> corpora;
  // One server for all runs of the test, so its request counts add up, and a count of zero covers
  // the earlier runs too.
  fakes::FakeServer server;
};

TEST_F(OwnedFiles, PacksNeverWriteTheLaunchersFilesOrOutsideTheBuild) {
  const std::vector<Format> both = {Format::mrpack, Format::curseforge};
  const std::vector<Into> anywhere = {Into::existing, Into::fresh};
  // Names are compared ignoring case and after "./" is resolved; backups, paths below config.json
  // and the .launcher folder belong to the launcher too. The plain config folder does not, as
  // mod.cfg shows. In the last row the import fails, but an existing build is not rolled back:
  // kept.cfg, copied earlier, stays, and old.cfg keeps its old content.
  const std::vector<Case> cases = {
      {.name = "override config.json and settings.json",
       .formats = both,
       .into = anywhere,
       .entries = {{"overrides/config.json", R"({"id":"stolen","name":"x","game_version":"1","loader":"x","created_at":1})"},
                   {"overrides/settings.json", R"({"java_settings":{"java_path":"/tmp/evil-java"}})"},
                   {"overrides/CONFIG.JSON.bak", "{}"},
                   {"overrides/.launcher/item-metadata/mods.json", "{}"},
                   {"overrides/config/mod.cfg", "cfg"}},
       .build_files = {{"config/mod.cfg", "cfg"}},
       .skipped = {"overrides/config.json", "overrides/settings.json", "overrides/CONFIG.JSON.bak",
                   "overrides/.launcher/item-metadata/mods.json"}},
      {.name = "files entries and client overrides naming the build's own files",
       .formats = {Format::mrpack},
       .into = anywhere,
       .entries = {{"client-overrides/settings.json", "{}"}},
       .file_paths = {"config.json", "./settings.json", "config.json/inner"},
       .build_files = {{"mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar", "jar 0"}},
       .skipped = {"client-overrides/settings.json", "config.json", "./settings.json", "config.json/inner"}},
      {.name = "a link planted at an override's name",
       .formats = both,
       .into = {Into::existing},
       .entries = {{"overrides/options.txt", "lang:en_us"}},
       .plant =
           [](const stdfs::path& build, const stdfs::path& home) {
             // Outside the build but inside the home, so a write that followed the link would show
             // up in the snapshot.
             testing::write_file(home / "outside" / "secret.txt", "secret");
             stdfs::create_symlink(home / "outside" / "secret.txt", build / "options.txt");
           },
       .build_files = {{"options.txt", "lang:en_us"}}},
      {.name = "an entry whose copy breaks off",
       .formats = both,
       .into = {Into::existing},
       .entries = {{"overrides/config/kept.cfg", "good"},
                   {.name = "overrides/config/old.cfg", .data = std::string(200000, 'n'), .bad_crc = true}},
       .plant = [](const stdfs::path& build, const stdfs::path&) { testing::write_file(build / "config/old.cfg", "old"); },
       .error_start = "Ошибка распаковки override: ",
       .build_files = {{"config/old.cfg", "old"}, {"config/kept.cfg", "good"}}},
  };

  // Read once for all CurseForge runs. The .mrpack index is made anew for each run, because the
  // case's own entries are added to it.
  const std::string cf_manifest =
      testing::read_file(*corpora / "cf-real" / "08-mineoptimiz-neoforge-empty.json").value();
  for (const Case& c : cases) {
    for (Format format : c.formats) {
      for (Into into : c.into) {
        const bool mrpack = format == Format::mrpack;
        SCOPED_TRACE(c.name + (mrpack ? " / .mrpack" : " / CurseForge") +
                     (into == Into::existing ? " / existing build" : " / new build"));
        // A new home for each run, so no build or file from the run before can affect the result.
        testing::ProfileHome home(commands::modpack_group::commands);
        home.env.send_event = [](std::string_view, std::string_view) {};
        const stdfs::path build = home.profile();
        // 4096 differs from the default settings, so settings.json being reset to defaults would
        // be noticed as well as being replaced by the pack.
        ASSERT_TRUE(fs::write_file_atomic(build / "settings.json",
                                          tarnwick::json::to_pretty(settings::InstanceSettings{.ram_mb = 4096})));
        if (c.plant) c.plant(build, home.root());

        // The pack, built outside the launcher's data folder.
        std::vector<RawZipEntry> entries;
        // Holds the routes, not full addresses, as server.count() is asked by route. Its size also
        // numbers them: /evil/0, /evil/1 and so on.
        std::vector<std::string> refused_urls;
        if (mrpack) {
          json index = real_index();
          for (const std::string& p : c.file_paths) {
            const std::string route = "/evil/" + std::to_string(refused_urls.size());
            server.route(route, fakes::FakeResponse{.body = "evil"});
            refused_urls.push_back(route);
            // Address, hash and env are all valid, so the path is the only reason to pass the
            // entry over.
            index["files"].push_back({{"path", p},
                                      {"hashes", {{"sha1", hashing::sha1_hex("evil")}}},
                                      {"env", {{"client", "required"}}},
                                      {"downloads", {server.url(route)}}});
          }
          entries.push_back({"modrinth.index.json", index.dump()});
        } else {
          entries.push_back({"manifest.json", cf_manifest});
        }
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        // Lies under the home root and is written before the snapshot, so the import may not
        // change or delete the pack either.
        const stdfs::path pack = home.root() / "packs" / (mrpack ? "pack.mrpack" : "pack.zip");
        testing::write_zip(pack, entries);

        // The build is left out because the import is meant to change it; its two launcher files
        // are compared separately as text.
        const auto before = snapshot(home.root(), {build});
        const std::string config_before = home.text("config.json");
        const std::string settings_before = home.text("settings.json");

        ::testing::internal::CaptureStderr();
        testing::CommandAnswer answer;
        if (mrpack && into == Into::existing) {
          answer = home.run("import_mrpack", {{"profileId", home.id()}, {"mrpackPath", pack.string()}});
        } else if (mrpack) {
          answer = home.run("import_mrpack_as_new_profile", {{"mrpackPath", pack.string()}});
        } else {
          // These commands stand in another table than the one the home was created with, so the
          // row is run directly with the same environment.
          answer = testing::run_command_row(
              commands::curseforge_group::commands, home.env,
              into == Into::existing ? "install_curseforge_zip_into_profile" : "install_curseforge_zip_as_new_profile",
              into == Into::existing ? json{{"profileId", home.id()}, {"zipPath", pack.string()}}
                                     : json{{"zipPath", pack.string()}});
        }
        // Taken before the first ASSERT, since a failed one returns from the test and would leave
        // stderr captured.
        const std::string log = ::testing::internal::GetCapturedStderr();

        if (c.error_start) {
          ASSERT_FALSE(answer.ok);
          EXPECT_TRUE(answer.text.starts_with(*c.error_start)) << answer.text;
        } else {
          // Passing over a launcher file is no error: the rest of the pack is installed and the
          // command succeeds.
          ASSERT_TRUE(answer.ok) << answer.text;
        }

        // The build the pack went into, and its own files.
        stdfs::path target = build;
        if (into == Into::fresh) {
          const json a = json::parse(answer.text);
          // The .mrpack command answers with the summary itself, the CurseForge one with an array
          // whose first element is the summary.
          const json summary = mrpack ? a : a.at(0);
          target = summary.at("directory").get<std::string>();
          ASSERT_NE(target, build);
          auto config = profiles::read_instance_config(target / "config.json");
          ASSERT_TRUE(config) << config.error();
          EXPECT_EQ(config->id, summary.at("id"));
          // Parsing the file and printing it again must give the same bytes, so a foreign key or
          // other layout from a pack's config.json would be caught.
          EXPECT_EQ(testing::read_file(target / "config.json"), tarnwick::json::to_pretty(*config));
          // A new build starts with default settings, whatever the pack's settings.json holds.
          EXPECT_EQ(testing::read_file(target / "settings.json"), tarnwick::json::to_pretty(settings::InstanceSettings{}));
          for (const char* bak : {"config.json.bak", "settings.json.bak"})
            EXPECT_FALSE(stdfs::exists(target / bak)) << bak << ": the file was written a second time";
          // The build that was there before is outside the snapshot, so its files are checked
          // here.
          EXPECT_EQ(home.text("config.json"), config_before);
          EXPECT_EQ(home.text("settings.json"), settings_before);
        } else {
          EXPECT_EQ(home.text("config.json"), config_before);
          EXPECT_EQ(home.text("settings.json"), settings_before);
          EXPECT_FALSE(stdfs::exists(build / "config.json.bak"));
        }
        EXPECT_FALSE(stdfs::exists(target / ".launcher"));
        for (const auto& [file, content] : c.build_files) {
          EXPECT_EQ(testing::read_file(target / file).value_or("<missing>"), content) << file;
          // Reading goes through links, so the right content alone would not prove that the
          // planted link was replaced by a real file.
          EXPECT_FALSE(stdfs::is_symlink(target / file)) << file;
        }
        // No temporary file is left beside a target.
        for (const auto& [file, content] : snapshot(target, {}))
          EXPECT_EQ(file.find(".part"), std::string::npos) << file;

        // Nothing outside the build changed (a new build is the one thing added).
        EXPECT_EQ(snapshot(home.root(), {build, target}), before);
        // Refused entries are dropped before the download, not fetched and then discarded.
        for (const std::string& route : refused_urls) EXPECT_EQ(server.count(route), 0u) << route;
        for (const std::string& name : c.skipped) {
          // The name appears as the pack spells it. The ": " before it and the line end after it
          // make the match exact, so "config.json" is not satisfied by the line for
          // "config.json/inner" or "overrides/config.json".
          const std::string line = "[Modpacks] Пропущен файл сборки, которым владеет лаунчер: " + name + "\n";
          EXPECT_NE(log.find(line), std::string::npos) << name << " in:\n" << log;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::modpacks
