/*
 * Checks how the metadata inside a jar is weighed against a game version, and how version numbers
 * are parsed. Small builders turn a range into the text of a fabric.mod.json or a mods.toml, the
 * fixture packs that text into a jar, and a table compares the verdict and title that come back.
 * Further tests feed in archives that cannot be read and bare version strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/zip.hpp"
#include "services/modrinth/jar_compat.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::modrinth {
namespace {

using V = JarCompatVerdict;
using Entries = testing::ArchiveEntries;
constexpr auto C = V::compatible;
constexpr auto I = V::incompatible;
// Undecided is kept apart from incompatible: it stands for a range that cannot be read, such as
// "1.x", or a game version without usable numbers, such as 24w14a, and not for a mismatch.
constexpr auto U = V::undecided;

std::string fabric(const std::string& range, const std::string& name = "Fabric Mod") {
  // `range` goes in as raw JSON without quotes, so a caller can also pass an array; dep() adds the
  // quotes for a plain string.
  return R"({"schemaVersion":1,"name":")" + name + R"(","depends":{"fabricloader":">=0.14","minecraft":)" + range + "}}";
}
std::string dep(const std::string& range) { return fabric("\"" + range + "\""); }

// A manifest as mods write it: the loader's dependency block before the game's.
std::string toml(const std::string& range, const std::string& title = "Forge Mod", const std::string& mod_id = "examplemod") {
  // Taking the first versionRange in the text would read the loader's "[47,)" instead of the
  // game's range. The game's line ends in CRLF and the others in LF, so a stray carriage return
  // must not spoil the range.
  return "modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\n[[mods]]\nmodId=\"" + mod_id + "\"\ndisplayName=\"" + title +
         "\"\n[[dependencies." + mod_id + "]]\n    modId=\"forge\"\n    mandatory=true\n    versionRange=\"[47,)\"\n" +
         "    ordering=\"NONE\"\n    side=\"BOTH\"\n[[dependencies." + mod_id +
         "]]\n    modId=\"minecraft\"\n    mandatory=true\n    versionRange=\"" + range + "\"\r\n    ordering=\"NONE\"\n";
}

// A manifest whose versionRange comes after `filler` lines of `filler_text` below the minecraft modid.
std::string far_range(int filler, const std::string& filler_text) {
  // This line counts as the first, so the range stands on line filler + 2: 10 fillers put it on
  // the 12th, 11 on the 13th. In bytes, this line takes 18 and a 131-character filler 132 with its
  // newline, so three fillers start the range after 414 bytes and two after 282.
  std::string t = "modId=\"minecraft\"\n";
  for (int i = 0; i < filler; ++i) t += filler_text + "\n";
  return t + "versionRange=\"[1.20,)\"\n";
}

struct Row {
  std::string what;
  Entries entries;
  std::string game = "1.20.1";
  V verdict;
  // Left out, it still asserts something: the result must carry no title. That is what undecided
  // rows expect, as do manifests that give no name.
  std::optional<std::string> title = std::nullopt;
};

class JarCompat : public ::testing::Test {
 protected:
  std::filesystem::path jar(const Entries& entries) {
    // The counter gives each row its own file, so no jar is overwritten by a later one.
    const auto path = dir / ("m" + std::to_string(++count) + ".jar");
    testing::write_archive(path, entries);
    return path;
  }
  testing::TempDir dir{"jarcompat"};
  int count = 0;
};

TEST_F(JarCompat, Table) {
  // The entries are consulted in this order, and the first that decides supplies both verdict and
  // title. An undecided entry passes on neither, so a later one answers under its own name or
  // none.
  const std::string fm = "fabric.mod.json", mt = "META-INF/mods.toml", nt = "META-INF/neoforge.mods.toml";
  // The two range syntaxes treat an unreadable bound differently. For game 1.20, ">=1.21 <abc" is
  // undecided although its first comparator already fails, while "(1.20.1,abc]" rejects 1.20.1 on
  // the lower bound alone. A suffix matters by its place: ">=1.20.1-beta.1" still yields patch 1,
  // but in ">=1.20-pre1" it spoils the minor number, and the range is undecided. In the multi-byte
  // row, 399 bytes precede the first two-byte character, so a cut at 400 splits it.
  const std::vector<Row> rows = {
      // The predicate rules of fabric.mod.json.
      {"tilde lower", {{fm, dep("~1.20.1")}}, "1.20.1", C, "Fabric Mod"},
      {"tilde patch", {{fm, dep("~1.20.1")}}, "1.20.6", C, "Fabric Mod"},
      {"tilde below", {{fm, dep("~1.20.1")}}, "1.20", I, "Fabric Mod"},
      {"tilde next minor", {{fm, dep("~1.20.1")}}, "1.21", I, "Fabric Mod"},
      // "^" keeps the major version, as Fabric Loader's semver does.
      {"caret next minor", {{fm, dep("^1.20.1")}}, "1.21", C, "Fabric Mod"},
      {"caret patch", {{fm, dep("^1.20.1")}}, "1.20.2", C, "Fabric Mod"},
      {"caret of a minor", {{fm, dep("^1.20")}}, "1.21.4", C, "Fabric Mod"},
      {"caret below", {{fm, dep("^1.20.1")}}, "1.20", I, "Fabric Mod"},
      {"caret next major", {{fm, dep("^1.20")}}, "2.0", I, "Fabric Mod"},
      {".x bare minor", {{fm, dep("1.20.x")}}, "1.20", C, "Fabric Mod"},
      {".x patch", {{fm, dep("1.20.X")}}, "1.20.6", C, "Fabric Mod"},
      {".x other minor", {{fm, dep("1.20.x")}}, "1.19.4", I, "Fabric Mod"},
      {"1.x does not parse", {{fm, dep("1.x")}}, "1.20", U},
      {"two pieces: any patch", {{fm, dep("1.20")}}, "1.20.1", C, "Fabric Mod"},
      {"two pieces: other minor", {{fm, dep("1.20")}}, "1.21", I, "Fabric Mod"},
      {"three pieces: exact", {{fm, dep("1.20.1")}}, "1.20.2", I, "Fabric Mod"},
      {"1.20.0 is 1.20", {{fm, dep("1.20.0")}}, "1.20", C, "Fabric Mod"},
      {"comparators hold", {{fm, dep(">=1.20 <1.21")}}, "1.20.6", C, "Fabric Mod"},
      {"comparator fails", {{fm, dep(">=1.20  <1.21")}}, "1.21", I, "Fabric Mod"},
      {"undecided bound after a failure", {{fm, dep(">=1.21 <abc")}}, "1.20", U},
      {"equals", {{fm, dep("=1.20.1")}}, "1.20.1", C, "Fabric Mod"},
      {"alternatives", {{fm, dep("1.20.1 || 1.20.2")}}, "1.20.1", U},
      {"star pattern", {{fm, dep("1.20.*")}}, "1.20.1", U},
      {"star", {{fm, dep(" * ")}}, "1.20.1", C, "Fabric Mod"},
      {"list value", {{fm, fabric(R"([">=1.20"])")}}, "1.20.1", U},
      {"key Minecraft", {{fm, R"({"name":" Cap ","depends":{"Minecraft":">=1.20"}})"}}, "1.20.1", C, "Cap"},
      {"blank value", {{fm, dep("  ")}}, "1.20.1", U},
      {"blank minecraft, other spelling", {{fm, R"({"depends":{"minecraft":" ","MINECRAFT":"1.19"}})"}}, "1.20.1", I},
      {"-beta in the patch", {{fm, dep(">=1.20.1-beta.1")}}, "1.20.1", C, "Fabric Mod"},
      {"-beta bound below", {{fm, dep(">=1.20.1-beta.1")}}, "1.20", I, "Fabric Mod"},
      {"-pre in the minor", {{fm, dep(">=1.20-pre1")}}, "1.20.1", U},
      // The game version.
      {"game 1.21", {{fm, dep("=1.21.0")}}, "1.21", C, "Fabric Mod"},
      {"game v1.21.4", {{fm, dep("=1.21.4")}}, "v1.21.4", C, "Fabric Mod"},
      {"game snapshot", {{fm, dep("*")}, {mt, toml("*")}}, "24w14a", U},
      {"game 1", {{fm, dep("*")}}, "1", U},
      // The manifest ranges.
      {"half-open", {{mt, toml("[1.20.1,1.21)")}}, "1.20.6", C, "Forge Mod"},
      {"half-open upper", {{mt, toml("[1.20.1,1.21)")}}, "1.21", I, "Forge Mod"},
      {"half-open lower", {{mt, toml("[1.20.1,1.21)")}}, "1.20", I, "Forge Mod"},
      {"open upper", {{mt, toml("[1.20.1,)")}}, "1.99", C, "Forge Mod"},
      {"open lower", {{mt, toml("(,1.20.1]")}}, "1.20.1", C, "Forge Mod"},
      {"open lower above", {{mt, toml("(,1.20.1]")}}, "1.20.2", I, "Forge Mod"},
      {"exact brackets", {{mt, toml("[1.20.1]")}}, "1.20.2", I, "Forge Mod"},
      {"exact parentheses", {{mt, toml("(1.20.1)")}}, "1.20.1", C, "Forge Mod"},
      {"template", {{mt, toml("${minecraft_version_range}")}}, "1.20.1", U},
      // Only the dependency whose modId is "minecraft" gives the game's range, not the loader's block
      // after a mod id that contains the word.
      {"mod id minecraftcapes", {{mt, toml("[1.20,1.20.2)", "Capes", "minecraftcapes")}}, "1.20.1", C, "Capes"},
      {"mod id minecraftcapes, other game", {{mt, toml("[1.20,1.20.2)", "Capes", "minecraftcapes")}}, "1.21", I, "Capes"},
      {"single quotes and a comment", {{mt, "modId = 'minecraft' # the game\nversionRange=\"[1.21,)\"\n"}}, "1.20.1", I},
      {"a dependency named like the game", {{mt, "modId=\"minecraft_extra\"\nversionRange=\"[1.21,)\"\n"}}, "1.20.1", U},
      {"failing lower bound wins over a bad upper", {{mt, toml("(1.20.1,abc]")}}, "1.20.1", I, "Forge Mod"},
      // The look-ahead of the manifest search.
      {"12th line", {{mt, far_range(10, "# x")}}, "1.20.1", C},
      {"13th line", {{mt, far_range(11, "# x")}}, "1.20.1", U},
      {"400 bytes", {{mt, far_range(3, "#" + std::string(130, 'x'))}}, "1.20.1", U},
      {"within 400 bytes", {{mt, far_range(2, "#" + std::string(130, 'x'))}}, "1.20.1", C},
      {"multi-byte at the boundary", {{mt, far_range(1, "#" + std::string(240, 'x')) + "#" + std::string(115, 'x') + "\xD0\xB6\xD0\xB6"}},
       "1.20.1", C},
      {"keys spelled exactly", {{mt, "ModID=\"Minecraft\"\nVersionRange=\"[1.20,)\"\n"}}, "1.20.1", U},
      // The order of the three entries.
      {"fabric decides first", {{mt, toml("[1.21,)")}, {fm, dep("*")}}, "1.20.1", C, "Fabric Mod"},
      {"undecided fabric drops its title", {{fm, dep("1.x")}, {mt, toml("[1.21,)", "")}}, "1.20.1", I},
      {"mods.toml before neoforge", {{nt, toml("*", "Neo")}, {mt, toml("[1.21,)")}}, "1.20.1", I, "Forge Mod"},
      {"neoforge when mods.toml cannot decide", {{mt, toml("${x}")}, {nt, toml("*", "Neo")}}, "1.20.1", C, "Neo"},
      {"names match exactly", {{"Fabric.mod.json", dep("*")}, {"META-INF/MODS.toml", toml("*")}}, "1.20.1", U},
      // Broken metadata.
      {"empty fabric.mod.json", {{fm, ""}, {mt, toml("*")}}, "1.20.1", C, "Forge Mod"},
      {"comments", {{fm, "{// x\n\"depends\":{\"minecraft\":\"*\"}}"}}, "1.20.1", U},
      {"trailing comma", {{fm, R"({"depends":{"minecraft":"*",}})"}}, "1.20.1", U},
      {"not UTF-8", {{fm, "{\"name\":\"\xFF\",\"depends\":{\"minecraft\":\"*\"}}"}}, "1.20.1", U},
  };
  for (const auto& r : rows) {
    const JarCompatResult got = check_jar_game_compat(jar(r.entries), r.game);
    EXPECT_EQ(got.verdict, r.verdict) << r.what;
    EXPECT_EQ(got.title, r.title) << r.what;
  }
}

TEST_F(JarCompat, UnreadableArchivesAreUndecided) {
  testing::write_file(dir / "text.jar", "just some text, not a zip");
  // The range is "*", which would be compatible if the entry were read, so a default result shows
  // that the damaged entry was turned down.
  testing::write_zip(dir / "crc.jar", {{.name = "fabric.mod.json", .data = dep("*"), .bad_crc = true}});
  testing::write_zip(dir / "locked.jar", {{.name = "fabric.mod.json", .data = dep("*"), .encrypted = true}});
  testing::write_zip(dir / "good.jar", {{.name = "fabric.mod.json", .data = dep("*")}});
  // A metadata file past the limit of one named entry (a few kilobytes of deflate) is not read.
  testing::write_zip(dir / "huge.jar",
                     {{.name = "fabric.mod.json", .data = std::string(zip::kMaxNamedEntry, ' ') + dep("*")}});
  // missing.jar is never written. The padding in huge.jar is spaces, which JSON allows before a
  // value, so only the size keeps that entry from deciding.
  for (const char* name : {"text.jar", "crc.jar", "locked.jar", "missing.jar", "huge.jar"})
    EXPECT_EQ(check_jar_game_compat(dir / name, "1.20.1"), JarCompatResult{}) << name;
  // The control: the same data from the same writer, without the flags, does decide.
  EXPECT_EQ(check_jar_game_compat(dir / "good.jar", "1.20.1"), (JarCompatResult{C, "Fabric Mod"}));
}

TEST(VersionNumbers, Parse) {
  // Major and minor must both parse, or there is no result: 4294967296 is one past the largest
  // unsigned 32-bit number, and "1." has an empty minor. The patch is lenient: missing, "x" or too
  // large, it becomes 0. Surrounding spaces and repeated lowercase "v" are dropped, an uppercase
  // "V" is not, and a fourth piece is ignored.
  const std::pair<const char*, std::optional<VersionTriple>> rows[] = {
      {" v1.21 ", VersionTriple{1, 21, 0}}, {"vv1.2.3.4", VersionTriple{1, 2, 3}}, {"V1.2", std::nullopt},
      {"1.+2", VersionTriple{1, 2, 0}},     {"1.2.x", VersionTriple{1, 2, 0}},     {"1.2.99999999999", VersionTriple{1, 2, 0}},
      {"4294967296.1", std::nullopt},       {"1.", std::nullopt},                  {"", std::nullopt},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(parse_version_numbers(text), want) << text;
}

}  // namespace
}  // namespace tarnwick::modrinth
