// Other launchers' instance metadata: each reader as a table of small files, the auto chain and the
// loader names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "services/external_import/files.hpp"
#include "services/external_import/metadata.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::external_import;
using tarnwick::testing::Entry;
using tarnwick::testing::make_tree;
using tarnwick::testing::TempDir;
using T = ExternalLauncherType;

namespace {

using Meta = ExternalInstanceMeta;
// Expected rows are written positionally as name, loader, game version, loader version, so `none`
// marks a field the reader must leave absent. An empty string is a different result: a row that
// expects "" fails on an absent value.
const std::nullopt_t none = std::nullopt;

struct Case {
  // A bare pointer is enough because rows are labelled with string literals, which outlive the
  // table. A label built at run time would dangle.
  const char* what;
  std::vector<Entry> files;
  Meta expected;
};

// Runs one reader over a table. Any callable that takes a folder and returns a Meta fits, so a
// reader is passed by name. Failures are EXPECTs, so one bad row does not hide those after it.
template <class Read>
void check(const std::vector<Case>& cases, Read read) {
  for (const Case& c : cases) {
    // A fresh folder per row keeps files apart. Otherwise a backup file left by one row could
    // answer for the next row's missing file.
    TempDir dir("ext-meta");
    for (const Entry& e : c.files) make_tree(dir.path(), {e});
    EXPECT_EQ(read(dir.path()), c.expected) << c.what;
  }
}

// The search runs from the top and ends at the first line without "=", so a section header or a
// blank line hides a name below it. Keys are compared trimmed and in any case. An empty value does
// not end the search: "name=   " is passed over and "Second" is found. In the last row 0xC3 opens
// a two-byte UTF-8 sequence that 0x28 cannot continue, and the result is no name.
TEST(ExternalMetadata, InstanceCfgName) {
  struct NameCase {
    const char* what;
    std::string cfg;
    std::optional<std::string> name;
  };
  const std::vector<NameCase> cases = {
      {"plain", "InstanceType=OneSix\nname=My Pack\n", "My Pack"},
      {"trimmed, any case", "  NAME  =  Spaced  \r\n", "Spaced"},
      {"section header first", "[General]\nname=Hidden\n", none},
      {"blank line first", "\nname=Hidden\n", none},
      {"empty value skipped", "name=   \nname=Second\n", "Second"},
      {"split at the first =", "name=a=b\n", "a=b"},
      {"not UTF-8", "name=\xc3\x28\n", none},
  };
  for (const NameCase& c : cases) {
    TempDir dir("ext-cfg");
    make_tree(dir.path(), {{"instance.cfg", c.cfg}});
    // This reader returns just the optional name and not a Meta, so the table has its own loop
    // instead of `check`.
    EXPECT_EQ(read_instance_cfg(dir.path()), c.name) << c.what;
  }
}

// The two versions follow opposite rules. The first net.minecraft entry that has a version settles
// the game version, so 1.19 beats the later 1.7, while the last known loader settles the loader.
// Loader name and version are replaced separately: Forge 47.1 followed by NeoForge without a
// version gives "neoforge" with "47.1". With no loader component the loader stays absent, not
// "vanilla".
TEST(ExternalMetadata, MmcPackComponents) {
  // Takes the inside of the array, so a row lists just its components, joined by commas.
  auto pack = [](std::string components) { return Entry{"mmc-pack.json", R"({"components":[)" + components + "]}"}; };
  check(
      {
          {"game and fabric",
           {pack(R"({"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.0"})")},
           {none, "fabric", "1.20.1", "0.15.0"}},
          {"no loader component", {pack(R"({"uid":"org.lwjgl3","version":"3"},{"uid":"net.minecraft","version":"1.8.9"})")},
           {none, none, "1.8.9", none}},
          {"later loader wins, its version only when it has one",
           {pack(R"({"uid":"net.minecraftforge","version":"47.1"},{"uid":"net.neoforged.NeoForge"})")},
           {none, "neoforge", none, "47.1"}},
          {"quilt with an empty version",
           {pack(R"({"uid":"org.quiltmc.quilt-loader","version":""})")}, {none, "quilt", none, ""}},
          {"game version open until one has it",
           {pack(R"({"uid":"net.minecraft"},{"uid":"net.minecraft","version":"1.19"},{"uid":"net.minecraft","version":"1.7"})")},
           {none, none, "1.19", none}},
          {"net.minecraft only in that case",
           {pack(R"({"uid":"NET.MINECRAFT","version":"1.19"},{"uid":"FABRIC-LOADER","version":1})")},
           {none, "fabric", none, none}},
          {"components not an array", {{"mmc-pack.json", R"({"components":{}})"}}, {}},
          {"not JSON", {{"mmc-pack.json", "{"}}, {}},
      },
      read_mmc_pack_components);
}

// A parsed file yields some loader: "vanilla" when baseModLoader is null or its name is empty, and
// then forgeVersion "9" is dropped too. An unknown name such as "rift" becomes "forge" and keeps
// its version. Without forgeVersion the version is cut from the name, "forge-47.2.0" giving
// "47.2.0", and "neoforge-latest" has no piece to give. Empty name and gameVersion strings come
// out absent.
TEST(ExternalMetadata, CurseForgeInstanceJson) {
  auto file = [](std::string body) { return Entry{"minecraftinstance.json", body}; };
  check(
      {
          {"forge with its version in the name", {file(R"({"name":"Pack","gameVersion":"1.20.1","baseModLoader":{"name":"forge-47.2.0"}})")},
           {"Pack", "forge", "1.20.1", "47.2.0"}},
          {"forgeVersion wins", {file(R"({"baseModLoader":{"name":"fabric-0.14.21-1.20.1","forgeVersion":"0.14.21","minecraftVersion":"1.20.1"}})")},
           {none, "fabric", "1.20.1", "0.14.21"}},
          {"no digit piece", {file(R"({"baseModLoader":{"name":"neoforge-latest"}})")}, {none, "neoforge", none, none}},
          {"unknown loader name counts as forge", {file(R"({"baseModLoader":{"name":"rift","forgeVersion":"9"}})")},
           {none, "forge", none, "9"}},
          {"empty name is vanilla", {file(R"({"baseModLoader":{"name":"","forgeVersion":"9"}})")}, {none, "vanilla", none, none}},
          {"baseModLoader null", {file(R"({"name":"","gameVersion":"","baseModLoader":null})")}, {none, "vanilla", none, none}},
          {"no backup copy", {{"minecraftinstance.json.bak", R"({"name":"B"})"}}, {}},
      },
      read_curseforge_instance_json);
}

// The top-level id is taken as the game version when it holds a digit, so "1.20.1" beats the
// launcher block's "1.19", while "pack" gives way to it. The backup is read when instance.json is
// missing or is not valid UTF-8. Text that decodes but does not parse ends the read with nothing,
// even with a good backup beside it.
TEST(ExternalMetadata, ATLauncherInstanceJson) {
  check(
      {
          {"launcher block",
           {{"instance.json", R"({"id":"1.20.1","launcher":{"name":"Pack","version":{"minecraft":"1.19"},
              "loaderVersion":{"type":"Fabric","version":"0.15.0"}}})"}},
           {"Pack", "fabric", "1.20.1", "0.15.0"}},
          {"id without a digit, top-level loader",
           {{"instance.json", R"({"id":"pack","name":"Top","launcher":{"version":{"minecraft":"1.19"}},
              "loaderVersion":{"type":"Forge","version":""}})"}},
           {"Top", "forge", "1.19", ""}},
          {"an empty launcher name does not fall back",
           {{"instance.json", R"({"name":"Top","minecraftVersion":"1.12.2","launcher":{"name":""}})"}},
           {none, "vanilla", "1.12.2", none}},
          {"unknown loader type keeps its version",
           {{"instance.json", R"({"loaderVersion":{"type":"Liteloader","version":"1"}})"}}, {none, "vanilla", none, "1"}},
          {".bak when instance.json is missing", {{"instance.json.bak", R"({"name":"Backup"})"}}, {"Backup", "vanilla", none, none}},
          {".bak when instance.json is not UTF-8",
           {{"instance.json", "{\"name\":\"\xff\"}"}, {"instance.json.bak", R"({"name":"Backup"})"}}, {"Backup", "vanilla", none, none}},
          {"no .bak for a file that is not JSON", {{"instance.json", "{"}, {"instance.json.bak", R"({"name":"Backup"})"}}, {}},
      },
      read_atlauncher_instance_json);
}

TEST(ExternalMetadata, GDLauncherConfigJson) {
  // The type is pasted in without quotes, so the loops below can feed raw JSON such as 2, 2.5 or
  // null.
  auto loader_type = [](std::string type) {
    return Entry{"config.json", R"({"name":"G","loader":{"mcVersion":"1.20.1","loaderType":)" + type + "}}"};
  };
  // Not const, because the two loops below add the numeric rows before the table is run.
  std::vector<Case> cases = {
      {"text loader", {{"config.json", R"({"name":"G","loader":{"minecraftVersion":"1.18","loaderType":"forge","loaderVersion":"40"}})"}},
       {"G", "forge", "1.18", "40"}},
      {"empty mcVersion does not fall back, modpack does",
       {{"config.json", R"({"loader":{"mcVersion":"","minecraftVersion":"1.18","loaderVersion":""},"modpack":{"minecraft":"1.16"}})"}},
       {none, "vanilla", "1.16", none}},
      {"no loader block", {{"config.json", R"({"modpack":{"minecraft":"1.16"}})"}}, {none, "vanilla", "1.16", none}},
  };
  // The index is the loaderType number, so the order matters: 2 must give "fabric".
  const char* by_number[] = {"vanilla", "forge", "fabric", "quilt", "neoforge"};
  for (int n = 0; n <= 4; ++n) cases.push_back({"numeric loader", {loader_type(std::to_string(n))}, {"G", by_number[n], "1.20.1", none}});
  // Each text is both the label and the JSON value. "2.0" is here to show that a number written
  // with a fraction is not taken as 2.
  for (const char* other : {"5", "-1", "2.5", "2.0", "null"}) cases.push_back({other, {loader_type(other)}, {"G", "vanilla", "1.20.1", none}});
  check(cases, read_gdlauncher_config_json);
}

TEST(ExternalMetadata, UnreadableFilesGiveAbsentValues) {
  TempDir dir("ext-meta");
  // Both files are well-formed JSON apart from the bad bytes in the name. A parsed file would give
  // at least the "vanilla" loader, so an empty Meta shows that neither got that far.
  make_tree(dir.path(), {{"minecraftinstance.json", "{\"name\":\"\xc3\x28\"}"}, {"config.json", "{\"name\":\"\xc3\x28\"}"}});
  EXPECT_EQ(read_curseforge_instance_json(dir.path()), Meta{});
  EXPECT_EQ(read_gdlauncher_config_json(dir.path()), Meta{});
  // A metadata file over the limit is not read at all: a sparse file costs no disk.
  {
    // The inner block closes the stream, so the text is on disk before the file is resized by its
    // path.
    std::ofstream big(dir / "mmc-pack.json");
    big << R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})";
  }
  // One byte past the limit, the smallest size that must be refused.
  fsys::resize_file(dir / "mmc-pack.json", max_metadata_bytes + 1);
  EXPECT_EQ(read_mmc_pack_components(dir.path()), Meta{});
  // Asking the text reader directly shows that the refusal happens at the read, not later in the
  // JSON parse.
  EXPECT_EQ(read_metadata_text(dir / "mmc-pack.json"), std::nullopt);
  // A named pipe in place of a file is not waited on.
  ASSERT_EQ(::mkfifo((dir / "instance.cfg").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // reader that lost this check would hang the test instead of failing it.
  EXPECT_EQ(read_instance_cfg(dir.path()), std::nullopt);
}

// `auto_detect` and `unknown` both walk the chain, which stops at the first reader that finds
// anything. A lone gameVersion is enough: the CurseForge row ends with no name although
// config.json offers "GD".
TEST(ExternalMetadata, DispatchAndTheAutoChain) {
  struct DispatchCase {
    const char* what;
    std::vector<Entry> files;
    T type;
    Meta expected;
  };
  const std::vector<DispatchCase> cases = {
      {"MultiMC reads both files",
       {{"instance.cfg", "name=Cfg"}, {"mmc-pack.json", R"({"components":[{"uid":"net.minecraft","version":"1.20"}]})"}},
       T::prism_launcher, {"Cfg", none, "1.20", none}},
      {"a name missing from the metadata comes from instance.cfg",
       {{"instance.cfg", "name=Cfg"}, {"config.json", R"({"loader":{"mcVersion":"1.20"}})"}}, T::gdlauncher,
       {"Cfg", "vanilla", "1.20", none}},
      {"auto reaches GDLauncher after CurseForge and ATLauncher found nothing",
       {{"config.json", R"({"name":"GD","loader":{"mcVersion":"1.20","loaderType":2}})"}}, T::auto_detect,
       {"GD", "fabric", "1.20", none}},
      {"auto stops at CurseForge", {{"minecraftinstance.json", R"({"gameVersion":"1.7"})"}, {"config.json", R"({"name":"GD"})"}},
       T::unknown, {none, "vanilla", "1.7", none}},
      {"auto ends with MultiMC",
       {{"instance.cfg", "name=Cfg"}, {"mmc-pack.json", R"({"components":[{"uid":"net.minecraft","version":"1.20"}]})"}},
       T::auto_detect, {"Cfg", none, "1.20", none}},
  };
  for (const DispatchCase& c : cases) {
    TempDir dir("ext-meta");
    for (const Entry& e : c.files) make_tree(dir.path(), {e});
    // The type changes from row to row, and `check` passes its reader nothing but a folder, so the
    // loop is written out here.
    EXPECT_EQ(parse_external_instance_meta(c.type, dir.path()), c.expected) << c.what;
  }
}

// Names are trimmed and matched whole in any case: "neo" is an alias of NeoForge, but "neon" is
// nothing. Unknown names come back absent, which is distinct from "vanilla" for "none" and
// "Minecraft".
TEST(ExternalMetadata, NormalizeLoaderName) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"NeoForge", "neoforge"}, {"NEOFORGE", "neoforge"}, {"neo", "neoforge"},  {" Neo ", "neoforge"},
      {"Forge", "forge"},       {"fabric-loader", "fabric"}, {"Quilt", "quilt"}, {"none", "vanilla"},
      {"Minecraft", "vanilla"}, {"Vanilla", "vanilla"},   {"", none},          {"   ", none},
      {"liteloader", none},     {"neon", none},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_loader_name(in), out) << in;
}

}  // namespace

namespace {

// The shared folder of real instance files that people and launchers wrote, when this checkout has it.
std::optional<fsys::path> real_instances() {
  // Candidates in order of preference, with the folder named outright ahead of the two guesses
  // relative to the source tree.
  std::vector<fsys::path> places;
  if (const char* dir = std::getenv("TARNWICK_CORPORA_DIR")) places.emplace_back(dir);
  if (const char* src = std::getenv("TARNWICK_SOURCE_DIR")) {
    places.push_back(fsys::path(src) / ".." / "shared" / "corpora");
    places.push_back(fsys::path(src) / ".." / ".." / "shared" / "corpora");
  }
  // The first candidate that holds instances-real wins, so a variable pointing elsewhere falls
  // through to the next place.
  for (const fsys::path& p : places)
    if (is_folder(p / "instances-real")) return p / "instances-real";
  return std::nullopt;
}

TEST(ExternalMetadata, ReadsRealInstanceFiles) {
  // An absent corpus skips the test, and the skip returns from it, so `corpus` holds a value
  // wherever it is dereferenced below.
  const auto corpus = real_instances();
  if (!corpus) GTEST_SKIP() << "no shared corpora in this checkout";
  struct RealCase {
    const char* folder;
    T type;
    Meta expected;
  };
  // Expected values mirror the files in the shared folder, so the two must change together. Game
  // versions are kept as written, "b1.7.3" included.
  const std::vector<RealCase> cases = {
      {"01-prism-babric", T::prism_launcher, {"Better Than Updates", "fabric", "b1.7.3", "0.14.14"}},
      {"02-multimc-fabric-1192", T::multimc, {"1.19.2 with Fabric", "fabric", "1.19.2", "0.14.10"}},
      {"03-multimc-forge-1192", T::auto_detect, {"Choiceful SMP", "forge", "1.19.2", "43.2.11"}},
      // Its first line is a comment, and a line without "=" ends the name search.
      {"04-handwritten-cfg", T::multimc, {none, none, none, none}},
      {"05-curseforge-app-1122", T::curseforge, {"Wynncraft Modpack", "forge", "1.12.2", "14.23.5.2860"}},
  };
  for (const RealCase& c : cases) EXPECT_EQ(parse_external_instance_meta(c.type, *corpus / c.folder), c.expected) << c.folder;
}

}  // namespace
