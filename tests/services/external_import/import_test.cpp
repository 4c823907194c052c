// Importing another launcher's instance as a new profile: the phases, the chosen values, what is
// copied and lifted, and the removal of the profile when a step fails.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/fs_faults.hpp"
#include "fixture.hpp"
#include "services/external_import/import.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/lifecycle.hpp"
#include "support/corpora.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::external_import;
using tarnwick::settings::ImportProgressPayload;
using tarnwick::testing::make_tree;
using tarnwick::testing::read_file;
using tarnwick::testing::snapshot;
using tarnwick::testing::TempDir;
using T = ExternalLauncherType;

namespace {

// Gives each test its own launcher home and a record of the progress it was sent. GoogleTest
// builds a new fixture object per test, so profiles and events do not carry over; a test that
// imports several times clears the events itself where it checks them.
class ExternalImport : public ::testing::Test {
 protected:
  // Declared first because the folders and homes below are built from its path, and destroyed last
  // for the same reason.
  TempDir root{"ext-import"};
  tarnwick::Folders folders = tarnwick::testing::folders_under(root.path());
  LauncherHomes homes{root / "home", root / "roaming"};
  std::vector<ImportProgressPayload> events;

  fsys::path instances() const { return folders.data / "game" / "instances"; }

  // A GDLauncher instance with its own config.json and settings.json, an icon and a nested game folder.
  fsys::path gd_instance() {
    // The folder is called "Pack" while the metadata says "GD Pack", so a test can tell which of
    // the two named the profile.
    const fsys::path dir = root / "gd" / "instances" / "Pack";
    make_tree(dir, {{"config.json", R"({"name":"GD Pack","loader":{"mcVersion":"1.20.1","loaderType":"fabric","loaderVersion":"0.15.0"}})"},
                    {"settings.json", "instance settings"},
                    {"icon.png", "ICON"},
                    {"notes.txt", "notes"},
                    {".minecraft/mods/a.jar", "A"},
                    {".minecraft/options.txt", "fov:90"},
                    {".minecraft/saves/World/level.dat", "level"},
                    {".minecraft/config/x.toml", "x"}});
    return dir;
  }

  // Runs one import with the fixture's folders and appends each progress report to events. The
  // outcome is either the new profile's summary or the error text meant for the user.
  std::expected<tarnwick::profiles::ProfileSummary, std::string> import(ExternalImportRequest request) {
    return import_selected_external_instance(folders, homes, request,
                                             [this](const ImportProgressPayload& p) { events.push_back(p); },
                                             std::chrono::system_clock::now());
  }

  // Reduces the events to their phase names, for the failure tests that check how far an import
  // got before its error.
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.phase);
    return out;
  }

  // Counts whatever lies in the instances folder, files included, so a leftover of any kind shows.
  // If the folder was never created, the iterator reports that through ec and the count is 0,
  // which is what an early refusal needs.
  std::size_t profile_count() const {
    std::error_code ec;
    std::size_t n = 0;
    for (fsys::directory_iterator it(instances(), ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) ++n;
    return n;
  }
};

TEST_F(ExternalImport, CopiesTheInstanceIntoANewProfile) {
  const fsys::path instance = gd_instance();
  // Taken before the import and compared again afterwards, so a file moved, changed or added in
  // the other launcher's folder fails the test.
  const auto other_launcher_before = snapshot(root / "gd");
  // The listed icon becomes the profile's icon.png first; the instance's own icon.png then replaces it.
  make_tree(root / "pictures", {{"listed.png", "LISTED"}});
  auto summary = import({.launcher_type = T::gdlauncher,
                         .base_path = (root / "gd").native(),
                         .instance_path = instance.native(),
                         .icon_path = (root / "pictures" / "listed.png").native()});
  ASSERT_TRUE(summary) << summary.error();

  // Whole payloads are compared, not just phases: the counters come with "done" alone, as 1 of 1,
  // and no step carries a message on success.
  EXPECT_EQ(events, (std::vector<ImportProgressPayload>{{"start"}, {"copy"}, {"layout"}, {"done", 1, 1, std::nullopt}}));
  EXPECT_EQ(summary->name, "GD Pack");
  EXPECT_EQ(summary->game_version, "1.20.1");
  EXPECT_EQ(summary->loader, "fabric");
  EXPECT_EQ(summary->loader_version, "0.15.0");

  // The profile folder takes the name from the metadata, not from the instance folder, which is
  // "Pack".
  const fsys::path profile = instances() / "GD Pack";
  ASSERT_EQ(fsys::path(summary->directory), profile);
  // The profile keeps its own config.json and settings.json; every other top-level file is copied.
  auto config = tarnwick::profiles::read_profile_config(profile);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->id, summary->id);
  EXPECT_NE(read_file(profile / "settings.json"), "instance settings");
  EXPECT_EQ(read_file(profile / "icon.png"), "ICON");
  EXPECT_EQ(read_file(profile / "notes.txt"), "notes");
  // The nested game folder is lifted to the top.
  EXPECT_EQ(read_file(profile / "mods" / "a.jar"), "A");
  EXPECT_EQ(read_file(profile / "options.txt"), "fov:90");
  EXPECT_EQ(read_file(profile / "saves" / "World" / "level.dat"), "level");
  EXPECT_EQ(read_file(profile / "config" / "x.toml"), "x");
  EXPECT_FALSE(fsys::exists(profile / ".minecraft" / "mods" / "a.jar"));  // moved up within the copy, not copied again

  // The other launcher's folder is as it was, and nothing outside the new profile was written.
  EXPECT_EQ(snapshot(root / "gd"), other_launcher_before);
  // Walks the whole temporary root, so a stray file anywhere in it is caught. Allowed are the two
  // source folders, the new profile, and the four parent folders that had to be created on the way
  // to it.
  for (const auto& [path, kind] : snapshot(root.path())) {
    const bool inside = path.starts_with("gd") || path.starts_with("pictures") || path.starts_with((fsys::relative(profile, root.path())).native());
    const bool parents = fsys::path(path) == "data" || fsys::path(path) == "data/Tarnwick" ||
                         fsys::path(path) == "data/Tarnwick/game" || fsys::path(path) == "data/Tarnwick/game/instances";
    EXPECT_TRUE(inside || parents) << "written outside the profile: " << path;
  }
}

// Values are taken in order: what the request gives, then the instance's metadata, then a fixed
// default. A blank value counts as not given, but one that is given is kept untouched, so " Mine "
// keeps its spaces and "FABRIC" its capitals.
TEST_F(ExternalImport, ChoosesTheProfilesValues) {
  struct Case {
    const char* what;
    bool with_meta;
    std::optional<std::string> display_name, game_version, loader;
    std::string name, expected_version, expected_loader;
  };
  // "UnKnown" counts as no version, so the metadata's 1.20.1 is used. With spaces around it, "
  // unknown " is an ordinary version and is kept. In the last row there is no metadata to fall
  // back on, and the defaults are "Imported profile", "unknown" and "vanilla".
  const std::vector<Case> cases = {
      {"metadata", true, std::nullopt, std::nullopt, std::nullopt, "GD Pack", "1.20.1", "fabric"},
      {"blank name", true, "   ", "", " ", "GD Pack", "1.20.1", "fabric"},
      {"given as they stand", true, " Mine ", "1.19.2", "FABRIC", " Mine ", "1.19.2", "FABRIC"},
      {"unknown in any case", true, std::nullopt, "UnKnown", std::nullopt, "GD Pack", "1.20.1", "fabric"},
      {"unknown with spaces is a version", true, std::nullopt, " unknown ", std::nullopt, "GD Pack", " unknown ", "fabric"},
      {"no metadata", false, std::nullopt, "unknown", std::nullopt, "Imported profile", "unknown", "vanilla"},
  };
  for (const Case& c : cases) {
    events.clear();
    // The case's label doubles as the folder name, so each case starts in a folder of its own and
    // the one without metadata cannot pick up a config.json written for another.
    const fsys::path instance = root / "plain" / c.what;
    // Makes the instance folder exist in the case without metadata too; a missing folder would be
    // refused before any value is chosen.
    make_tree(instance, {{"mods/"}});
    // The loader type is a number here, where gd_instance() writes it as text; the rows expect
    // both forms to end as "fabric".
    if (c.with_meta) make_tree(instance, {{"config.json", R"({"name":"GD Pack","loader":{"mcVersion":"1.20.1","loaderType":2}})"}});
    ExternalImportRequest request{.launcher_type = T::auto_detect, .instance_path = instance.native()};
    // Assigned only when the case has a value, so that a field left out and a field sent blank are
    // tested as two different requests.
    if (c.display_name) request.display_name = *c.display_name;
    if (c.game_version) request.game_version = *c.game_version;
    if (c.loader) request.loader = *c.loader;
    auto summary = import(request);
    ASSERT_TRUE(summary) << c.what << ": " << summary.error();
    EXPECT_EQ(summary->name, c.name) << c.what;
    EXPECT_EQ(summary->game_version, c.expected_version) << c.what;
    EXPECT_EQ(summary->loader, c.expected_loader) << c.what;
    // Each case on its own: a profile of the same name would make the next one a duplicate.
    ASSERT_TRUE(tarnwick::profiles::delete_profile(folders, summary->id));
  }
}

// The lift takes whatever lies in the nested game folder, not a fixed list of known names: folders
// that mods create, such as kubejs and journeymap, must arrive at the top with their deep
// contents.
TEST_F(ExternalImport, ARealInstanceKeepsEverythingOfItsNestedGameFolderWhereTheGameReadsIt) {
  auto corpora = tarnwick::testing::corpora_dir();
  if (!corpora) GTEST_SKIP() << "no shared/corpora beside the source tree";
  // A MultiMC instance as its launcher wrote it, with the game folder a player fills beside it.
  const fsys::path instance = root / "multimc" / "instances" / "Fabric 1.19.2";
  // copy_file() does not create parent folders, so the instance folder has to be there before the
  // two launcher files are copied in.
  fsys::create_directories(instance);
  for (const char* file : {"instance.cfg", "mmc-pack.json"})
    fsys::copy_file(*corpora / "instances-real" / "02-multimc-fabric-1192" / file, instance / file);
  // notes.txt is put both in the instance and in its nested game folder on purpose, to force a
  // clash when the nested one is lifted.
  make_tree(instance, {{".minecraft/mods/sodium.jar", "SODIUM"},
                       {".minecraft/options.txt", "fov:90"},
                       {".minecraft/optionsof.txt", "ofFogType:1"},
                       {".minecraft/kubejs/server_scripts/recipes.js", "onEvent()"},
                       {".minecraft/journeymap/data/sp/World/waypoints/home.json", "{\"x\":1}"},
                       {".minecraft/screenshots/2024-01-01_10.00.00.png", "PNG"},
                       {".minecraft/notes.txt", "the nested one"},
                       {"notes.txt", "the instance's own"}});
  auto summary = import({.launcher_type = T::multimc, .instance_path = instance.native()});
  ASSERT_TRUE(summary) << summary.error();
  const fsys::path profile = summary->directory;
  EXPECT_EQ(read_file(profile / "mods" / "sodium.jar"), "SODIUM");
  EXPECT_EQ(read_file(profile / "options.txt"), "fov:90");
  EXPECT_EQ(read_file(profile / "optionsof.txt"), "ofFogType:1");
  EXPECT_EQ(read_file(profile / "kubejs" / "server_scripts" / "recipes.js"), "onEvent()");
  EXPECT_EQ(read_file(profile / "journeymap" / "data" / "sp" / "World" / "waypoints" / "home.json"), "{\"x\":1}");
  EXPECT_EQ(read_file(profile / "screenshots" / "2024-01-01_10.00.00.png"), "PNG");
  // What the profile already holds is never replaced: the clash stays in the nested folder.
  EXPECT_EQ(read_file(profile / "notes.txt"), "the instance's own");
  EXPECT_EQ(read_file(profile / ".minecraft" / "notes.txt"), "the nested one");
  // A lifted folder is moved, so nothing of it may remain below; the nested notes.txt stays there
  // only because its name was taken.
  EXPECT_FALSE(fsys::exists(profile / ".minecraft" / "kubejs"));
  // The profile's own record is its own; the other launcher's files stay beside, as copied.
  auto config = tarnwick::profiles::read_profile_config(profile);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->id, summary->id);
  EXPECT_TRUE(fsys::exists(profile / "instance.cfg"));
  EXPECT_FALSE(fsys::exists(profile / "kubejs" / "instance.cfg"));
}

// The suffix is added until the name is free. On the third import "GD Pack" and "GD Pack (копия)"
// are both taken, so the suffix is there twice and no number is used. The profiles are kept
// between rounds for that reason.
TEST_F(ExternalImport, ASecondImportOfOneInstanceIsNamedAsADuplicate) {
  const fsys::path instance = gd_instance();
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto summary = import({.launcher_type = T::gdlauncher, .instance_path = instance.native()});
    ASSERT_TRUE(summary) << summary.error();
    names.push_back(summary->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GD Pack", "GD Pack (копия)", "GD Pack (копия) (копия)"}));
}

TEST_F(ExternalImport, AFailedLiftOfTheNestedGameFolderRemovesTheProfile) {
  const fsys::path instance = gd_instance();
  make_tree(instance, {{".minecraft/optionsof.txt", "ofFogType:1"}});
  // A local object, so its destructor runs even when an ASSERT below leaves the test early.
  tarnwick::fs::faults::ScopedClear clear;
  // The copy renames its temporaries (another name); the lift renames the copied file itself.
  tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::rename, "/.minecraft/optionsof.txt", std::errc::no_space_on_device);
  auto summary = import({.launcher_type = T::gdlauncher, .instance_path = instance.native()});
  ASSERT_FALSE(summary);
  EXPECT_TRUE(summary.error().starts_with("Не удалось перенести ")) << summary.error();
  // The lift is part of the layout phase: the copy had already succeeded, which is why "layout"
  // stands before "error".
  EXPECT_EQ(phases(), (std::vector<std::string>{"start", "copy", "layout", "error"}));
  // By now the profile was created and filled, and still nothing of it may be left in the
  // instances folder.
  EXPECT_EQ(profile_count(), 0u);
}

TEST_F(ExternalImport, AFailedCopyRemovesTheProfile) {
  const fsys::path instance = gd_instance();
  tarnwick::fs::faults::ScopedClear clear;
  // The fault hits a file deep in the tree, so other files may already have been copied when the
  // import fails, and the cleanup has to deal with a partly filled profile.
  tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::copy, "level.dat", std::errc::no_space_on_device);
  auto summary = import({.launcher_type = T::gdlauncher, .instance_path = instance.native()});
  ASSERT_FALSE(summary);
  // The message names the source file in the other launcher's folder, the path a user can
  // recognise, and not the target in a profile that is removed again.
  EXPECT_TRUE(summary.error().starts_with("Не удалось скопировать " + (instance / ".minecraft" / "saves" / "World" / "level.dat").native()))
      << summary.error();
  // There is no "layout" here: a failed copy ends the import before that phase is announced.
  EXPECT_EQ(phases(), (std::vector<std::string>{"start", "copy", "error"}));
  // The last event carries the same text as the returned error, so a listener and the caller are
  // told the same thing.
  EXPECT_EQ(events.back().message, summary.error());
  EXPECT_EQ(profile_count(), 0u);
}

TEST_F(ExternalImport, AFailedLayoutStepRemovesTheProfile) {
  // A file where the layout wants the saves folder.
  const fsys::path instance = root / "odd";
  // The file "saves" copies without trouble, and only the layout phase, which needs a folder of
  // that name, runs into it.
  make_tree(instance, {{"mods/"}, {"saves", "not a folder"}});
  auto summary = import({.launcher_type = T::curseforge, .instance_path = instance.native()});
  ASSERT_FALSE(summary);
  EXPECT_EQ(phases(), (std::vector<std::string>{"start", "copy", "layout", "error"}));
  EXPECT_EQ(events.back().message, summary.error());
  EXPECT_EQ(profile_count(), 0u);
}

// These checks come before the first event and before the profile is created, so a refusal must
// leave both the event list and the instances folder empty. That differs from the failures above,
// which report "start" and end with "error".
TEST_F(ExternalImport, RefusesBeforeCreatingAnything) {
  const fsys::path instance = gd_instance();
  // The base folder exists but has no Instances folder inside, so it is the contents that are
  // refused and not a missing path.
  make_tree(root / "cf", {{"minecraft/"}});
  struct Case {
    const char* what;
    T type;
    std::optional<std::string> base;
    std::string instance;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing instance", T::gdlauncher, std::nullopt, (root / "nope").native(), "Папка инстанса не найдена"},
      {"instance is a file", T::gdlauncher, std::nullopt, (instance / "notes.txt").native(), "Папка инстанса не найдена"},
      {"refused base", T::curseforge, (root / "cf" / "minecraft").native(), instance.native(),
       "Не найдена папка Instances. Укажите корень CurseForge (…/curseforge/minecraft) или …/Instances."},
      {"auto base matching nothing", T::auto_detect, " " + (root / "cf").native() + " ", instance.native(),
       "Не удалось определить тип лаунчера по указанному пути."},
  };
  for (const Case& c : cases) {
    // Events pile up in the fixture, so without this a report from one case would be blamed on the
    // next.
    events.clear();
    ExternalImportRequest request{.launcher_type = c.type, .instance_path = c.instance};
    if (c.base) request.base_path = *c.base;
    auto summary = import(request);
    ASSERT_FALSE(summary) << c.what;
    EXPECT_EQ(summary.error(), c.error) << c.what;
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_EQ(profile_count(), 0u) << c.what;
  }
  // A blank base skips the check.
  auto summary = import({.launcher_type = T::curseforge, .base_path = "  ", .instance_path = instance.native()});
  // The same instance and launcher type as in the refused case now succeed, which shows that the
  // base path alone caused that refusal.
  EXPECT_TRUE(summary) << summary.error();
}

TEST_F(ExternalImport, TheGameVersionLiftsOnlyAFolderOfThatName) {
  // "../../.." from the profile folder is the launcher data folder: nothing of it may be merged.
  make_tree(folders.data, {{"mods/outside.jar", "outside"}, {"options.txt", "outside"}});
  const fsys::path instance = root / "atl" / "Pack";
  // The version comes from the instance's own metadata, so it is text from outside. Joined to the
  // profile folder as a path it would climb from the profile over instances and game up to the
  // data folder, where the two files above are waiting.
  make_tree(instance, {{"instance.json", R"({"launcher":{"name":"Climb","version":{"minecraft":"../../.."}}})"}, {"mods/in.jar", "in"}});
  auto summary = import({.launcher_type = T::atlauncher, .instance_path = instance.native()});
  ASSERT_TRUE(summary) << summary.error();
  // The odd version is kept as a plain value in the summary; it just must not be followed as a
  // path.
  EXPECT_EQ(summary->game_version, "../../..");
  const fsys::path profile(summary->directory);
  // Shows that the import itself did its work, so the two absent files below are not simply the
  // result of nothing having been copied.
  EXPECT_TRUE(fsys::exists(profile / "mods" / "in.jar"));
  EXPECT_FALSE(fsys::exists(profile / "mods" / "outside.jar"));
  EXPECT_FALSE(fsys::exists(profile / "options.txt"));
}

}  // namespace
