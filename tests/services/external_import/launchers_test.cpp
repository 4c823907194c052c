// Other launchers' folders: the usual roots, guessing a launcher from a folder, and the rules that
// find the instances folder with every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "services/external_import/launchers.hpp"
#include "fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::external_import;
using tarnwick::testing::Entry;
using tarnwick::testing::make_tree;
using tarnwick::testing::TempDir;
using T = ExternalLauncherType;

namespace {

// Exercises the code that guesses a launcher from a folder, finds its instances folder and names
// its usual root, against small trees built in temporary folders. The tests are mostly tables: a
// row's tree goes into a fresh TempDir, one function is called on it, and the result is compared
// with paths that the row gives relative to that folder. The accepting and refusing resolution
// tests share Resolution, base_under and check, where a non-empty error text selects the refusal
// branch. Refusal texts are compared whole, so a changed wording in the resolver fails here.
TEST(ExternalLaunchers, DetectsTheLauncherFromWhatTheFolderHolds) {
  struct Case {
    const char* what;
    std::vector<Entry> tree;
    const char* folder;
    T expected;
  };
  // The rows also fix precedence: with both cfg files present Prism wins over MultiMC. A marker
  // has to be a file, since a folder called prismlauncher.cfg gives unknown. A folder named
  // instances is judged by its parent first and falls back to CurseForge when the parent tells
  // nothing.
  const std::vector<Case> cases = {
      {"both cfg files", {{"L/prismlauncher.cfg"}, {"L/multimc.cfg"}}, "L", T::prism_launcher},
      {"multimc.cfg", {{"L/multimc.cfg"}, {"L/instances/"}}, "L", T::multimc},
      {"Prism instances through its parent", {{"L/prismlauncher.cfg"}, {"L/instances/"}}, "L/instances", T::prism_launcher},
      {"an \"Instance\" folder through its parent", {{"L/multimc.cfg"}, {"L/Instance/"}}, "L/Instance", T::multimc},
      {"instances with an unknown parent", {{"X/instances/"}}, "X/instances", T::curseforge},
      {"CurseForge root", {{"curseforge/MineCraft/Instances/"}}, "curseforge/MineCraft", T::curseforge},
      {"Instances without the name minecraft", {{"cf/Instances/"}}, "cf", T::unknown},
      {"ATLauncher.conf", {{"A/instances/"}, {"A/ATLauncher.conf"}}, "A", T::atlauncher},
      {"ATLauncher.conf without instances", {{"A/ATLauncher.conf"}}, "A", T::unknown},
      {"settings.json and instances", {{"G/instances/"}, {"G/settings.json"}}, "G", T::gdlauncher},
      {"data/instances", {{"G/data/instances/"}}, "G", T::gdlauncher},
      {"a cfg that is a folder", {{"L/prismlauncher.cfg/"}}, "L", T::unknown},
      {"nothing", {{"E/"}}, "E", T::unknown},
      {"trailing separator", {{"L/prismlauncher.cfg"}, {"L/instances/"}}, "L/instances/", T::prism_launcher},
  };
  for (const Case& c : cases) {
    // Made inside the loop so that one row's marker files can't influence the next row's guess.
    TempDir root("ext-detect");
    // A path ending in a slash becomes a folder, any other path a file. The entries are made one
    // call at a time, in the order the row lists them.
    for (const Entry& e : c.tree) make_tree(root.path(), {e});
    EXPECT_EQ(detect_launcher_root(root / c.folder), c.expected) << c.what;
  }
}

// One resolution: the expected launcher root and instances folder (relative to the fixture root,
// "" for none), or the expected refusal.
struct Resolution {
  // Printed with a failed check, the only way to tell which row of the table broke.
  const char* what;
  std::vector<Entry> tree;
  // The type handed to the resolver. It may be auto_detect or unknown, in which case resolved
  // holds the concrete launcher expected back.
  T type;
  // nullopt passes no base at all, while a string of spaces is passed on as a base that the
  // resolver has to see as blank.
  std::optional<std::string> base;  // relative to the fixture root, spaces kept around it
  // Refusal rows write {} here, which gives the enum's zero value and not this default. That does
  // no harm, because check never compares resolved for a refusal.
  T resolved = T::unknown;
  std::string root;
  std::string instances;
  // Empty means that the resolution must succeed; any other text must equal the refusal exactly.
  std::string error;
};

// The base below the fixture root, keeping the spaces written around it.
std::string base_under(const fsys::path& root, const std::string& rel) {
  // Splits the text into leading spaces, a middle part and trailing spaces, so that just the
  // middle is joined to the fixture root.
  const std::size_t lead = rel.find_first_not_of(' ');
  // An empty or all-space base comes back unchanged. Joining it to the root would turn a blank
  // base into a real folder and hide the blank-base rule under test.
  if (lead == std::string::npos) return rel;
  const std::size_t end = rel.find_last_not_of(' ') + 1;
  // For "  P  " lead is 2 and end is 3, so the result is two spaces, the full path of P, and two
  // spaces. Joining the whole text instead would leave the leading spaces in the middle of the
  // path, where no trimming reaches them.
  return rel.substr(0, lead) + (root / rel.substr(lead, end - lead)).native() + rel.substr(end);
}

// Runs each row through resolve_external_instances_dir in its own folder. By default the home and
// data folders lie inside that folder; homes_override replaces both, for the case where no home is
// known.
void check(const std::vector<Resolution>& cases, const LauncherHomes* homes_override = nullptr) {
  for (const Resolution& c : cases) {
    TempDir root("ext-resolve");
    for (const Entry& e : c.tree) make_tree(root.path(), {e});
    // Pointing the usual places into the fixture keeps launchers installed on the test machine out
    // of the result. Neither folder exists unless the row's tree creates it.
    const LauncherHomes homes = homes_override ? *homes_override : LauncherHomes{root / "home", root / "roaming"};
    std::optional<std::string> base;
    // An absent base stays absent, so the resolver goes to the usual folders or refuses, depending
    // on the type.
    if (c.base) base = base_under(root.path(), *c.base);
    auto r = resolve_external_instances_dir(homes, c.type, base);
    if (!c.error.empty()) {
      // ASSERT leaves check at the first failure, so later rows are not tried. It has to come
      // before r.error(), which may only be read when there is no value.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
      continue;
    }
    // The error text is streamed only when the assertion fails, which is exactly when r holds an
    // error to read.
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->type, c.resolved) << c.what;
    EXPECT_EQ(r->launcher_root, (root / c.root).native()) << c.what;
    EXPECT_EQ(r->instances_folder, (root / c.instances).native()) << c.what;
  }
}

// A base may be the launcher root or the instances folder itself; in the second case its parent is
// reported as the launcher root. The MultiMC rows accept a folder of another name when a folder in
// it holds instance.cfg or mmc-pack.json.
TEST(ExternalLaunchers, ResolvesTheInstancesFolderOfEachLauncher) {
  // Some rows settle a choice between two folders. With both instances and data/instances
  // GDLauncher takes the first, and ATLauncher given A/Instances still answers A/instances when
  // that exists. In the last row the blank base starts a search that goes past the empty MultiMC
  // folder to ATLauncher.
  check({
      {"Prism root", {{"P/prismlauncher.cfg", "x=1"}, {"P/instances/"}}, T::prism_launcher, "P", T::prism_launcher, "P", "P/instances"},
      {"Prism root, base trimmed", {{"P/prismlauncher.cfg"}, {"P/instances/"}}, T::prism_launcher, "  P  ", T::prism_launcher, "P", "P/instances"},
      {"MultiMC instances given by name", {{"M/instances/"}}, T::multimc, "M/instances", T::multimc, "M", "M/instances"},
      {"MultiMC instances found by an instance in it",
       {{"M/my-folder/a/instance.cfg"}}, T::multimc, "M/my-folder", T::multimc, "M", "M/my-folder"},
      {"mmc-pack.json marks an instance too",
       {{"M/stuff/a/mmc-pack.json", "{}"}}, T::multimc, "M/stuff", T::multimc, "M", "M/stuff"},
      {"usual Prism root", {{"roaming/PrismLauncher/prismlauncher.cfg"}, {"roaming/PrismLauncher/instances/"}},
       T::prism_launcher, std::nullopt, T::prism_launcher, "roaming/PrismLauncher", "roaming/PrismLauncher/instances"},
      {"ATLauncher root", {{"A/instances/"}}, T::atlauncher, "A", T::atlauncher, "A", "A/instances"},
      {"ATLauncher instances", {{"A/Instances/"}, {"A/instances/"}}, T::atlauncher, "A/Instances", T::atlauncher, "A", "A/instances"},
      {"GDLauncher Next root", {{"G/instances/"}, {"G/data/instances/"}}, T::gdlauncher, "G", T::gdlauncher, "G", "G/instances"},
      {"GDLauncher Carbon root", {{"G/data/instances/"}}, T::gdlauncher, "G", T::gdlauncher, "G", "G/data/instances"},
      {"CurseForge root", {{"C/Instances/"}}, T::curseforge, "C", T::curseforge, "C", "C/Instances"},
      {"CurseForge Instances given", {{"C/instances/"}}, T::curseforge, "C/instances", T::curseforge, "C", "C/instances"},
      {"auto finds Prism through the instances folder's parent",
       {{"P/prismlauncher.cfg"}, {"P/instances/"}}, T::auto_detect, "P/instances", T::prism_launcher, "P", "P/instances"},
      {"auto finds GDLauncher", {{"G/data/instances/"}}, T::auto_detect, "G", T::gdlauncher, "G", "G/data/instances"},
      {"unknown with a base guesses", {{"A/instances/"}, {"A/ATLauncher.conf"}}, T::unknown, "A", T::atlauncher, "A", "A/instances"},
      {"auto without a base searches the usual folders",
       {{"roaming/PrismLauncher/prismlauncher.cfg"}, {"roaming/PrismLauncher/instances/"}}, T::auto_detect, std::nullopt,
       T::prism_launcher, "roaming/PrismLauncher", "roaming/PrismLauncher/instances"},
      {"auto without a base passes a usual folder that holds no instances",
       {{"roaming/MultiMC/"}, {"roaming/ATLauncher/instances/"}}, T::auto_detect, "  ", T::atlauncher, "roaming/ATLauncher",
       "roaming/ATLauncher/instances"},
  });
}

// Each launcher has its own wording for a missing path and for a root without an instances folder,
// and a blank base under auto_detect gets a longer text than an absent one under unknown.
TEST(ExternalLaunchers, RefusesWithEachLaunchersText) {
  // CurseForge refuses the root C that holds only a lower-case instances folder, although the
  // accepting test takes C/instances when it is named directly. The byte \xff can't occur in
  // UTF-8, so that row makes the configuration unreadable rather than wrong.
  check({
      {"auto without a base", {}, T::auto_detect, std::nullopt, {}, "", "", "Не указан путь к лаунчеру. Укажите корень лаунчера или папку instances."},
      {"auto with spaces", {}, T::auto_detect, "   ", {}, "", "", "Не указан путь к лаунчеру. Укажите корень лаунчера или папку instances."},
      {"unknown without a base", {}, T::unknown, std::nullopt, {}, "", "", "Не указан путь к лаунчеру."},
      {"auto, nothing recognised", {{"E/"}}, T::auto_detect, "E", {}, "", "", "Не удалось определить тип лаунчера по указанному пути."},
      {"unknown, nothing recognised", {{"E/"}}, T::unknown, "E", {}, "", "", "Не удалось определить тип лаунчера по указанному пути."},
      {"MultiMC missing", {}, T::multimc, "nope", {}, "", "", "Путь не найден. Укажите папку лаунчера или папку instances."},
      {"MultiMC root without multimc.cfg", {{"M/instances/"}, {"M/prismlauncher.cfg"}}, T::multimc, "M", {}, "", "",
       "Не удалось прочитать конфиг лаунчера (InstanceDir)."},
      {"MultiMC cfg not UTF-8", {{"M/multimc.cfg", "InstanceDir=\xff"}, {"M/instances/"}}, T::multimc, "M", {}, "", "",
       "Не удалось прочитать конфиг лаунчера (InstanceDir)."},
      {"Prism without instances", {{"P/prismlauncher.cfg"}}, T::prism_launcher, "P", {}, "", "",
       "Не найдена папка instances. Укажите корень PrismLauncher/MultiMC или саму папку instances."},
      {"usual Prism root missing", {}, T::prism_launcher, std::nullopt, {}, "", "",
       "Путь не найден. Укажите папку лаунчера или папку instances."},
      {"ATLauncher missing", {}, T::atlauncher, "nope", {}, "", "", "Путь не найден. Укажите корень ATLauncher или папку instances."},
      {"ATLauncher without instances", {{"A/"}}, T::atlauncher, "A", {}, "", "",
       "Не найдена папка instances. Укажите корень ATLauncher или саму папку instances."},
      {"CurseForge missing", {}, T::curseforge, "nope", {}, "", "", "Путь не найден. Укажите корень CurseForge или папку Instances."},
      {"CurseForge without Instances", {{"C/instances/"}}, T::curseforge, "C", {}, "", "",
       "Не найдена папка Instances. Укажите корень CurseForge (…/curseforge/minecraft) или …/Instances."},
      {"GDLauncher missing", {}, T::gdlauncher, "nope", {}, "", "",
       "Путь не найден. Укажите корень GDLauncher (Next/Carbon) или папку instances."},
      {"GDLauncher without instances", {{"G/"}}, T::gdlauncher, "G", {}, "", "",
       "Не найдена папка instances. Укажите корень GDLauncher (Next/Carbon) или папку instances."},
  });
  // Without a home folder no usual root exists.
  const LauncherHomes none{};
  // With no home and no base there is no path to look at, so the text says that none was given.
  // The earlier row with a usual Prism root that doesn't exist gets the "not found" text instead.
  check({{"no home", {}, T::multimc, std::nullopt, {}, "", "", "Не указан путь к лаунчеру."}}, &none);
}

// Covers both layers: instances_folder_location refuses the root outright, while the full
// resolution stops earlier because it takes the root for a launcher folder.
TEST(ExternalLaunchers, TheFileSystemRootIsNoInstancesFolder) {
  // Both spellings name the root, so a plain comparison with "/" would let the second one through.
  for (const char* root : {"/", "//"}) {
    auto multimc = instances_folder_location(root, root_instances_error);
    ASSERT_FALSE(multimc);
    EXPECT_EQ(multimc.error(), "Папка instances не должна быть корнем диска.");
  }
  // The root holds no launcher files here, so each launcher refuses it as a root without instances.
  EXPECT_EQ(resolve_external_instances_dir({}, T::multimc, "/").error(), "Не удалось прочитать конфиг лаунчера (InstanceDir).");
  // The spaces are trimmed first. An untrimmed " / " would be a relative path, and a base taken as
  // blank would give the "no path given" text.
  EXPECT_EQ(resolve_external_instances_dir({}, T::auto_detect, " / ").error(), "Не удалось определить тип лаунчера по указанному пути.");
}

// Writes multimc.cfg, creates the folder its InstanceDir should lead to, and checks that
// multimc_instances_dir arrives there.
TEST(ExternalLaunchers, ReadsInstanceDirFromTheConfiguration) {
  // Lives outside the loop and apart from the launcher root, so the absolute row can only pass if
  // the value is used as it stands.
  TempDir abs("ext-absolute");
  fsys::create_directories(abs / "elsewhere");
  struct Case {
    std::string cfg;
    std::string expected;  // relative to the launcher root, or absolute
  };
  // The rows spell out the parsing: an empty file means instances, a # line and a key without an
  // equals sign are passed over, and keys match in any case. In the CRLF row "  INSTANCEDIR
  // =crlf" loses its spaces and carriage return, gives crlf, and wins over the later InstanceDir
  // because the first match counts.
  const std::vector<Case> cases = {
      {"", "instances"},
      {"# InstanceDir=commented\nInstanceDir=mine\n", "mine"},
      {"InstanceDir\ninstancedir = spaced \n", "spaced"},
      {"Language=en\r\n  INSTANCEDIR  =crlf\r\nInstanceDir=second\r\n", "crlf"},
      {"InstanceDir=nested/deeper", "nested/deeper"},
      {"InstanceDir=" + (abs / "elsewhere").native(), (abs / "elsewhere").native()},
  };
  for (const Case& c : cases) {
    TempDir root("ext-cfg");
    make_tree(root.path(), {{"M/multimc.cfg", c.cfg}});
    // A relative value belongs to the launcher root M, not to the working directory of the
    // process.
    const fsys::path expected = fsys::path(c.expected).is_absolute() ? fsys::path(c.expected) : root / "M" / c.expected;
    // The folder must exist before the call, since an instances folder that isn't there is
    // refused. create_directories also makes the parents that nested/deeper needs.
    fsys::create_directories(expected);
    auto r = multimc_instances_dir(T::multimc, root / "M");
    ASSERT_TRUE(r) << c.cfg << ": " << r.error();
    EXPECT_EQ(r->instances_folder, expected) << c.cfg;
    EXPECT_EQ(r->launcher_root, root / "M") << c.cfg;
  }
}

// Pins the search limit from both sides, with the one instance placed last inside the limit and
// then first beyond it.
TEST(ExternalLaunchers, LooksForAnInstanceAmongTheFirstFortyEntriesOnly) {
  // 41 folders; the listing order decides which one is the 40th and which the 41st.
  for (std::size_t place : {39u, 40u}) {
    TempDir root("ext-forty");
    // The names f0 to f40 make 41 folders, one more than the search looks at.
    for (int i = 0; i < 41; ++i) fsys::create_directories(root / "M" / ("f" + std::to_string(i)));
    std::vector<fsys::path> order;
    // The order of directory_iterator is unspecified, so the test records it instead of expecting
    // f0 first. It relies on an unchanged folder being listed in the same order again.
    for (const auto& e : fsys::directory_iterator(root / "M")) order.push_back(e.path());
    // place counts from zero, so 39 is the 40th entry and 40 the 41st. The file goes inside a
    // child folder, which leaves the entries of M, and so the recorded order, as they were.
    tarnwick::testing::write_file(order.at(place) / "instance.cfg", "name=x");
    auto r = multimc_instances_dir(T::multimc, root / "M");
    if (place == 39) {
      ASSERT_TRUE(r) << r.error();
      // An instance within reach makes M itself the instances folder, although it has neither the
      // usual name nor a configuration file.
      EXPECT_EQ(r->instances_folder, root / "M");
    } else {
      ASSERT_FALSE(r);  // taken as a launcher root, which has no multimc.cfg
      EXPECT_EQ(r.error(), "Не удалось прочитать конфиг лаунчера (InstanceDir).");
    }
  }
}

// Compares two answers for the same homes: the usual root, given whether or not it exists, and the
// launcher path, given only for a folder that is there.
TEST(ExternalLaunchers, UsualRootsFollowTheHomeAndDataFolders) {
  struct Case {
    const char* what;
    std::vector<Entry> tree;
    T type;
    // nullopt just for auto_detect and unknown, which have no usual place of their own.
    std::optional<std::string> root;     // default_launcher_root, relative
    // Differs from root in the rows where the folder is missing: there it is nullopt while root
    // still names the place.
    std::optional<std::string> command;  // default_external_launcher_path, relative
  };
  // GDLauncher and CurseForge have two candidate places. The first wins when both exist, the
  // second is used when it alone exists, and with neither the first is still named as the root.
  const std::vector<Case> cases = {
      {"MultiMC present", {{"roaming/MultiMC/"}}, T::multimc, "roaming/MultiMC", "roaming/MultiMC"},
      {"MultiMC missing", {}, T::multimc, "roaming/MultiMC", std::nullopt},
      {"Prism present", {{"roaming/PrismLauncher/"}}, T::prism_launcher, "roaming/PrismLauncher", "roaming/PrismLauncher"},
      {"ATLauncher missing", {}, T::atlauncher, "roaming/ATLauncher", std::nullopt},
      {"GDLauncher both", {{"roaming/gdlauncher_next/"}, {"roaming/gdlauncher_carbon/"}}, T::gdlauncher,
       "roaming/gdlauncher_next", "roaming/gdlauncher_next"},
      {"GDLauncher Carbon only", {{"roaming/gdlauncher_carbon/"}}, T::gdlauncher, "roaming/gdlauncher_carbon",
       "roaming/gdlauncher_carbon"},
      {"GDLauncher none", {}, T::gdlauncher, "roaming/gdlauncher_next", std::nullopt},
      {"CurseForge both", {{"home/curseforge/minecraft/"}, {"home/Documents/Curse/Minecraft/"}}, T::curseforge,
       "home/curseforge/minecraft", "home/curseforge/minecraft"},
      {"CurseForge documents", {{"home/Documents/Curse/Minecraft/"}}, T::curseforge, "home/Documents/Curse/Minecraft",
       "home/Documents/Curse/Minecraft"},
      {"CurseForge none", {}, T::curseforge, "home/curseforge/minecraft", std::nullopt},
      {"auto", {{"roaming/MultiMC/"}}, T::auto_detect, std::nullopt, std::nullopt},
      {"unknown", {{"roaming/MultiMC/"}}, T::unknown, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir root("ext-usual");
    fsys::create_directories(root / "home");
    for (const Entry& e : c.tree) make_tree(root.path(), {e});
    const LauncherHomes homes{root / "home", root / "roaming"};
    // Turns a row's relative path into a full one and keeps nullopt as it is, so both comparisons
    // below can work on optionals.
    auto rel = [&](const std::optional<std::string>& p) { return p ? std::optional(root / *p) : std::nullopt; };
    EXPECT_EQ(default_launcher_root(homes, c.type), rel(c.root)) << c.what;
    auto text = default_external_launcher_path(homes, c.type);
    // The launcher path comes back as text, so it is made a path again before it is compared.
    EXPECT_EQ(text ? std::optional(fsys::path(*text)) : std::nullopt, rel(c.command)) << c.what;
  }
  TempDir root("ext-usual");
  // Without a data folder the Windows place below the home folder stands in.
  EXPECT_EQ(default_launcher_root({root.path(), std::nullopt}, T::multimc), root / "AppData" / "Roaming" / "MultiMC");
  // A data folder alone is not enough: without a home folder there is no usual root, even for
  // MultiMC, whose place lies below the data folder.
  EXPECT_EQ(default_launcher_root({std::nullopt, root.path()}, T::multimc), std::nullopt);
}

}  // namespace
