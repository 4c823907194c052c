// Listing other launchers' instances: the record with every key, the sort, the icon places, the
// mods statistics and the refusals, against small launcher folders built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/text.hpp"
#include "fixture.hpp"
#include "services/external_import/files.hpp"
#include "services/external_import/listing.hpp"
#include "support/corpora.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::external_import;
using tarnwick::testing::Entry;
using tarnwick::testing::make_tree;
using tarnwick::testing::TempDir;
using T = ExternalLauncherType;

namespace {

// Builds small launcher folders and checks what the listing functions report about the instances
// in them: the JSON record, which folders count, the sort order, icons, mods statistics and
// refusals. Some tests go through list_importable_instances, which resolves the launcher folder
// first; others call scan_multimc_instances or scan_external_instances directly on an instances
// folder. Successful listings pass through listed, which reports an error and hands back an empty
// list. Where the disk's listing order matters, a test either sorts the result or records that
// order itself.
const char* const mmc_pack_fabric =
    R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.0"}]})";

// Uses EXPECT and not ASSERT because ASSERT returns without a value and can't be used in a
// function that returns one. After a failure the caller gets an empty list, so the callers that
// index into it check its size first.
std::vector<ExternalInstance> listed(std::expected<std::vector<ExternalInstance>, std::string> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? std::move(*r) : std::vector<ExternalInstance>{};
}

// Keeps the order of the list. Display names may repeat, so a test that must tell equal names
// apart uses the ids instead.
std::vector<std::string> names(const std::vector<ExternalInstance>& list) {
  std::vector<std::string> out;
  for (const auto& i : list) out.push_back(i.display_name);
  return out;
}

// Lets the JSON library quote and escape the path, so the expected text stays right whatever
// characters the temporary folder's name has.
std::string quoted(const fsys::path& p) { return nlohmann::json(p.native()).dump(); }

// Compares the whole compact JSON text, which also fixes the order of the keys and the writing of
// absent values as null.
TEST(ExternalListing, WritesEveryKeyInOrder) {
  TempDir root("ext-list");
  const fsys::path prism = root / "roaming" / "PrismLauncher";
  // The expected numbers come from these files: the mods hold 3, 4 and 2 bytes, giving a size of
  // 9, while the count is 2 because the disabled one is left out. iconKey=pack leads to
  // icons/pack.png, whose three bytes "PNG" are UE5H in base64.
  make_tree(prism, {{"prismlauncher.cfg", "InstanceDir=instances"},
                    {"icons/pack.png", "PNG"},
                    {"instances/Pack/instance.cfg", "InstanceType=OneSix\nname=My Pack\niconKey=pack\n"},
                    {"instances/Pack/mmc-pack.json", mmc_pack_fabric},
                    {"instances/Pack/.minecraft/mods/a.jar", "123"},
                    {"instances/Pack/.minecraft/mods/lib/b.jar", "4567"},
                    // Switched off: its bytes count in the size, it is not one of the mods.
                    {"instances/Pack/.minecraft/mods/c.jar.DISABLED", "89"}});
  const auto when = std::chrono::sys_seconds{std::chrono::seconds{1700000000}};
  // Has to come after the tree is built, because adding entries to Pack changes its modification
  // time. The file system keeps time on its own clock, hence the conversion from system time.
  fsys::last_write_time(prism / "instances" / "Pack", std::chrono::file_clock::from_sys(when));

  // No base is given, so this also goes through the usual Prism folder below roaming.
  auto list = listed(list_importable_instances({root / "home", root / "roaming"}, T::prism_launcher, std::nullopt));
  ASSERT_EQ(list.size(), 1u);
  // id is the folder name Pack, while display_name comes from instance.cfg. They differ here so
  // that a mix-up would show.
  EXPECT_EQ(tarnwick::json::to_compact(list[0]),
            R"({"id":"Pack","launcher_type":"prism_launcher","path":)" + quoted(prism / "instances" / "Pack") +
                R"(,"display_name":"My Pack","loader":"fabric","game_version":"1.20.1","icon_path":)" +
                quoted(prism / "icons" / "pack.png") +
                R"(,"icon_data_uri":"data:image/png;base64,UE5H","approx_size_bytes":9,"mods_count":2,"last_modified":1700000000})");

  // An instance with nothing to read: the folder name, and null for every value that is absent.
  make_tree(root / "cf", {{"Instances/Bare/.minecraft/"}});
  // The homes can stay empty because a base is given.
  auto bare = listed(list_importable_instances({}, T::curseforge, (root / "cf").native()));
  ASSERT_EQ(bare.size(), 1u);
  // The folder was just created, so its time changes from run to run. Clearing it makes the text
  // below predictable; the null there is therefore set by the test, unlike the other nulls.
  bare[0].last_modified.reset();
  // mods_count and approx_size_bytes are null and not 0, because there is no mods folder to count
  // in.
  EXPECT_EQ(tarnwick::json::to_compact(bare[0]),
            R"({"id":"Bare","launcher_type":"curse_forge","path":)" + quoted(root / "cf" / "Instances" / "Bare") +
                R"(,"display_name":"Bare","loader":null,"game_version":null,"icon_path":null,"icon_data_uri":null,)"
                R"("approx_size_bytes":null,"mods_count":null,"last_modified":null})");
}

// Scans one folder with both scanners, to show that the MultiMC family accepts far fewer marks of
// an instance than the other launchers.
TEST(ExternalListing, PicksInstanceFoldersPerLauncherFamily) {
  TempDir root("ext-list");
  make_tree(root / "i", {{"cfg/instance.cfg", "name=cfg"},
                         {"pack/mmc-pack.json", "{}"},
                         {"modsonly/mods/"},
                         {"dotminecraft/.minecraft/"},
                         {"curse/minecraftinstance.json", "{}"},
                         {"manifest/manifest.json", "{}"},
                         {"atl/instance.json", "{}"},
                         {"gd/config.json", "{}"},
                         {"cfgfolder/instance.cfg/"},
                         {"empty/"},
                         {"file.txt", "x"}});
  // A link to an instance folder is followed and listed as well. Its name is read from the same
  // instance.cfg, which is why "cfg" appears twice in both results.
  fsys::create_directory_symlink(root / "i" / "cfg", root / "i" / "linked");
  // Takes the list by value, sorts that copy and returns it, so the comparison depends neither on
  // the disk's order nor on the scanner's.
  auto sorted = [](std::vector<std::string> v) { return std::ranges::sort(v), v; };
  // Only instance.cfg or mmc-pack.json counts here, and it has to be a file: cfgfolder, where
  // instance.cfg is a folder, is left out.
  EXPECT_EQ(sorted(names(listed(scan_multimc_instances(T::multimc, root.path(), root / "i")))),
            (std::vector<std::string>{"cfg", "cfg", "pack"}));
  // Of the twelve entries, the link included, nine are listed. Left out are cfgfolder, empty and
  // file.txt, which hold no mark or are no folder.
  EXPECT_EQ(sorted(names(listed(scan_external_instances(T::atlauncher, root / "i")))),
            (std::vector<std::string>{"atl", "cfg", "cfg", "curse", "dotminecraft", "gd", "manifest", "modsonly", "pack"}));
}

// Covers both halves of the sort: case is ignored when names are compared, and names that are then
// equal stay in the order in which the folder was read.
TEST(ExternalListing, SortsStablyByTheLowerCasedName) {
  TempDir root("ext-list");
  for (const char* name : {"charlie", "Beta", "alpha", "Émile", "zed"}) make_tree(root / "i", {{std::string(name) + "/mods/"}});
  // Six display names that differ only in case.
  for (const char* same : {"same", "SAME", "Same", "sAme", "saMe", "samE"})
    make_tree(root / "i", {{std::string("same-") + same + "/instance.json", std::string(R"({"name":")") + same + "\"}"}});
  // The six "same" instances take their display names from instance.json, and in lower case these
  // become one and the same sort key.
  auto list = listed(scan_external_instances(T::atlauncher, root / "i"));
  std::vector<std::string> order;
  // Reads the folder separately to learn the order in which the disk lists the six equal names. It
  // is unspecified, so it can't be written into the test.
  for (const auto& e : fsys::directory_iterator(root / "i"))
    if (e.path().filename().native().starts_with("same-")) order.push_back(e.path().filename().native());
  // Ids are compared because they are the folder names, such as same-SAME, and show which of the
  // equal entries came first.
  std::vector<std::string> ids;
  for (const auto& i : list) ids.push_back(i.id);
  // Without lower-casing, "Beta" would come before "alpha", since capitals have smaller byte
  // values.
  std::vector<std::string> expected = {"alpha", "Beta", "charlie"};
  expected.insert(expected.end(), order.begin(), order.end());  // equal keys keep the listing order
  expected.insert(expected.end(), {"zed", "Émile"});           // "é" sorts after "z" byte by byte
  EXPECT_EQ(ids, expected);
}

TEST(ExternalListing, FindsTheIconInItsFourPlaces) {
  struct Case {
    const char* what;
    std::vector<Entry> files;  // below the launcher root; the instance is instances/I
    // Chooses the scanner. The MultiMC one is also given the launcher root, where the shared icons
    // folder lies; the other gets just the instances folder.
    bool multimc;
    std::string icon;  // relative to the launcher root, "" for none
    std::string uri;   // "" for none
  };
  const std::string cfg = "instances/I/instance.cfg";
  // The instance's own icon.png comes first, then minecraft, then .minecraft, and last the icons
  // folder by key. There png goes before jpg, and jpg before jpeg and webp. The key's name matches
  // in any case and its value is trimmed, so "IconKey = k " finds icons/k.jpg. Files are one
  // letter long, which keeps the base64 short: "a" is YQ==.
  const std::vector<Case> cases = {
      {"top icon.png first", {{"instances/I/icon.png", "a"}, {"instances/I/minecraft/icon.png", "b"}}, false, "instances/I/icon.png", "data:image/png;base64,YQ=="},
      {"minecraft before .minecraft", {{"instances/I/minecraft/icon.png", "b"}, {"instances/I/.minecraft/icon.png", "c"}},
       false, "instances/I/minecraft/icon.png", "data:image/png;base64,Yg=="},
      {".minecraft", {{"instances/I/.minecraft/icon.png", "c"}}, false, "instances/I/.minecraft/icon.png", "data:image/png;base64,Yw=="},
      {"icons folder by key, png first", {{cfg, "iconKey=k"}, {"icons/k.png", "p"}, {"icons/k.jpg", "j"}}, true, "icons/k.png", "data:image/png;base64,cA=="},
      {"jpg before jpeg and webp", {{cfg, "IconKey = k "}, {"icons/k.webp", "w"}, {"icons/k.jpeg", "e"}, {"icons/k.jpg", "j"}}, true,
       "icons/k.jpg", "data:image/jpeg;base64,ag=="},
      {"gif last", {{cfg, "iconkey=k"}, {"icons/k.gif", "g"}}, true, "icons/k.gif", "data:image/gif;base64,Zw=="},
      {"the instance's own icon wins", {{cfg, "iconkey=k"}, {"icons/k.png", "p"}, {"instances/I/icon.png", "a"}}, true,
       "instances/I/icon.png", "data:image/png;base64,YQ=="},
      {"no icons folder for other launchers", {{cfg, "iconkey=k"}, {"icons/k.png", "p"}}, false, "", ""},
      {"a header line ends the key search", {{cfg, "[General]\niconKey=k"}, {"icons/k.png", "p"}}, true, "", ""},
      {"an empty icon has a path but no data", {{"instances/I/icon.png", ""}}, false, "instances/I/icon.png", ""},
      // A key is only a file name in the icons folder: anything else finds nothing.
      {"key climbing out", {{cfg, "iconKey=../secret"}, {"icons/"}, {"secret.png", "s"}}, true, "", ""},
      {"key into a sub-folder", {{cfg, "iconKey=sub/k"}, {"icons/sub/k.png", "s"}}, true, "", ""},
      {"key with a backslash", {{cfg, "iconKey=sub\\k"}, {"icons/sub\\k.png", "s"}}, true, "", ""},
      {"absolute key", {{cfg, "iconKey={root}/abs"}, {"icons/"}, {"abs.png", "s"}}, true, "", ""},
  };
  for (const Case& c : cases) {
    TempDir root("ext-icon");
    make_tree(root.path(), {{"instances/I/mods/"}});
    // Copies the entry, because the next step may change its content while the table is const.
    for (Entry e : c.files) {
      // The temporary folder's name is known only now, so the row holds a mark of 6 characters
      // that is swapped for it. "iconKey={root}/abs" then points at the existing abs.png, which
      // shows that the key is refused for its form and not for a missing file.
      if (auto at = e.content.find("{root}"); at != std::string::npos) e.content.replace(at, 6, root.path().native());
      make_tree(root.path(), {e});
    }
    auto list = listed(c.multimc ? scan_multimc_instances(T::multimc, root.path(), root / "instances")
                                 : scan_external_instances(T::gdlauncher, root / "instances"));
    // Guards the use of list[0] below: a folder that isn't recognised would leave the list empty.
    ASSERT_EQ(list.size(), 1u) << c.what;
    const auto expected_path = c.icon.empty() ? std::nullopt : std::optional((root / c.icon).native());
    EXPECT_EQ(list[0].icon_path, expected_path) << c.what;
    EXPECT_EQ(list[0].icon_data_uri, c.uri.empty() ? std::nullopt : std::optional(c.uri)) << c.what;
  }
}

// Uses a recorded minecraftinstance.json to check that the picture is looked for in the instance's
// own profileImage folder. Without the shared corpora the test is skipped, not failed.
TEST(ExternalListing, ACurseForgeAppInstanceShowsItsProfileImage) {
  auto corpora = tarnwick::testing::corpora_dir();
  if (!corpora) GTEST_SKIP() << "no shared/corpora beside the source tree";
  TempDir root("ext-cf-icon");
  const fsys::path instance = root / "curseforge" / "minecraft" / "Instances" / "Wynncraft-Modpack";
  fsys::create_directories(instance);
  // The app's file names a picture by a path of the Windows machine that wrote it.
  fsys::copy_file(*corpora / "instances-real" / "05-curseforge-app-1122" / "minecraftinstance.json", instance / "minecraftinstance.json");
  // The base is the launcher root, so the listing has to find the Instances folder below it first.
  auto list = listed(list_importable_instances({}, T::curseforge, (root / "curseforge" / "minecraft").native()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].icon_path, std::nullopt);  // the picture is not there yet
  make_tree(instance, {{"profileImage/wynncraft_icon.png", "PNG"}});
  // The first list is a finished result, so the folder is listed again to notice the new picture.
  list = listed(list_importable_instances({}, T::curseforge, (root / "curseforge" / "minecraft").native()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].icon_path, (instance / "profileImage" / "wynncraft_icon.png").native());
  EXPECT_EQ(list[0].icon_data_uri, "data:image/png;base64,UE5H");
}

// icon_data_uri_from_file has three outcomes: a URI, no data for an empty or too large file, and
// an error for a missing one.
TEST(ExternalListing, IconDataUriTypesAndLimits) {
  TempDir root("ext-uri");
  // The extension decides the type in any case of letters, an unknown one gives
  // application/octet-stream, and none at all counts as png. A file called just ".png" has no
  // extension for std::filesystem, and png is expected for it too. The content "x" is eA== in
  // base64.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.PNG", "data:image/png;base64,eA=="},      {"a.JpEg", "data:image/jpeg;base64,eA=="},
      {"a.webp", "data:image/webp;base64,eA=="},    {"a.bmp", "data:application/octet-stream;base64,eA=="},
      {"noext", "data:image/png;base64,eA=="},      {".png", "data:image/png;base64,eA=="},
  };
  for (const auto& [name, uri] : cases) {
    tarnwick::testing::write_file(root / name, "x");
    auto r = icon_data_uri_from_file(root / name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(*r, uri) << name;
  }
  // Empty, and over the icon limit (a sparse file): no data, no error.
  tarnwick::testing::write_file(root / "empty.png", "");
  // value() throws if the call reported an error, so this line tells "no data" apart from a
  // failure.
  EXPECT_EQ(icon_data_uri_from_file(root / "empty.png").value(), std::nullopt);
  tarnwick::testing::write_file(root / "big.png", "x");
  // Growing the file this way fills it with zero bytes, so no large buffer has to be written to go
  // one byte over the limit.
  fsys::resize_file(root / "big.png", max_icon_bytes + 1);
  EXPECT_EQ(icon_data_uri_from_file(root / "big.png").value(), std::nullopt);
  EXPECT_FALSE(icon_data_uri_from_file(root / "missing.png"));
  // One byte less brings the file exactly to the limit, which is still accepted.
  fsys::resize_file(root / "big.png", max_icon_bytes);
  auto at_limit = icon_data_uri_from_file(root / "big.png");
  // Two levels are checked: the call succeeded, and it gave data.
  ASSERT_TRUE(at_limit && *at_limit);
}

// external_game_dir_stats adds up the mods folders directly in the game folder and below
// .minecraft or minecraft, with their sub-folders.
TEST(ExternalListing, CountsTheModsFolders) {
  struct Case {
    const char* what;
    std::vector<Entry> files;
    // nullopt means that there is no mods folder, which is not the same as a mods folder with
    // nothing in it.
    std::optional<ModsStats> expected;
  };
  // ModsStats holds the bytes first and then the count: the row with both folders has files of 2,
  // 3 and 1 bytes, so {6, 3}.
  const std::vector<Case> cases = {
      {"no mods folder", {{"saves/w/level.dat", "x"}}, std::nullopt},
      {"an empty mods folder", {{"mods/"}}, ModsStats{0, 0}},
      {"both mods folders and sub-folders", {{"mods/a.jar", "12"}, {".minecraft/mods/b.jar", "345"}, {".minecraft/mods/x/c.jar", "6"}},
       ModsStats{6, 3}},
      {"minecraft/mods", {{"minecraft/mods/a.jar", "1234"}}, ModsStats{4, 1}},
      {"a mods file is no folder", {{"mods", "x"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir("ext-mods");
    for (const Entry& e : c.files) make_tree(dir.path(), {e});
    EXPECT_EQ(external_game_dir_stats(dir.path()), c.expected) << c.what;
  }

  // Links are followed, but a link back into the walk ends there.
  TempDir dir("ext-mods");
  make_tree(dir.path(), {{"mods/a.jar", "12"}, {"mods/deep/b.jar", "3"}, {"outside/c.jar", "456"}});
  // Points back to the mods folder that contains it. A walk that followed it would go round again
  // and count a.jar and b.jar more than once.
  fsys::create_directory_symlink(dir / "mods", dir / "mods" / "deep" / "loop");
  // Leads out of the mods folder. The outside folder is not searched by itself, so c.jar counts
  // only through links.
  fsys::create_directory_symlink(dir / "outside", dir / "mods" / "out");
  // A second way to the same file, which counts again since it is an entry of its own.
  fsys::create_symlink(dir / "outside" / "c.jar", dir / "mods" / "c-link.jar");
  // Its target doesn't exist, so it must add nothing and must not make the walk fail.
  fsys::create_symlink(dir / "nowhere", dir / "mods" / "dangling.jar");
  // The bytes are 2 for a.jar, 1 for b.jar, 3 for c.jar through the linked folder and 3 through
  // c-link.jar: 9 in 4 mods.
  EXPECT_EQ(external_game_dir_stats(dir.path()), (ModsStats{9, 4}));
}

// Both scanners give the same text for a folder that isn't there, and list_importable_instances
// passes it on unchanged.
TEST(ExternalListing, RefusesAMissingInstancesFolder) {
  TempDir root("ext-list");
  EXPECT_EQ(scan_external_instances(T::curseforge, root / "nope").error(), "Папка instances не найдена");
  EXPECT_EQ(scan_multimc_instances(T::multimc, root.path(), root / "nope").error(), "Папка instances не найдена");
  // CurseForge takes a folder named "Instances" as it is; a file of that name is then no folder.
  make_tree(root.path(), {{"Instances", "not a folder"}});
  EXPECT_EQ(list_importable_instances({}, T::curseforge, (root / "Instances").native()).error(), "Папка instances не найдена");
  // The resolution's texts come first.
  EXPECT_EQ(list_importable_instances({}, T::auto_detect, std::nullopt).error(),
            "Не указан путь к лаунчеру. Укажите корень лаунчера или папку instances.");
  // An instances folder without instances is an empty list, not an error.
  make_tree(root.path(), {{"A/instances/"}});
  // Checks two things at once: listed reports a failure if the call was refused, and the list
  // itself has to be empty.
  EXPECT_TRUE(listed(list_importable_instances({}, T::atlauncher, (root / "A").native())).empty());
}

}  // namespace
