/*
 * Checks how the text of modrinth.index.json is parsed and what the import then derives from it.
 * parse_mrpack_index() either gives the values as written or fails with a fixed prefix and a
 * detail. The smaller functions work on those values: they choose the address and the usable
 * hashes, decide whether a file is fetched, and settle the label, game version, loader and profile
 * name. Most rules are tables of inputs and results, and a folder of real indexes then runs
 * through the same functions. The cancel check is tested here too, on a flag that outlives a
 * single test.
 */
#include "services/modpacks/mrpack_index.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "core/safe_path.hpp"
#include "support/corpora.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::modpacks {
namespace {

// Only the length and the hexadecimal digits matter, so a repeated letter will do. The capital B
// shows that upper case is accepted and handed back unchanged.
const std::string kSha1(40, 'a');
const std::string kSha512(128, 'B');

// Null is treated differently by key: a null "name" reads as no name, but null "files",
// "dependencies", "downloads" or "hashes" fail. Unknown keys are skipped whatever they hold, while
// a repeated known key is an error, also inside an entry. Positions count from 1: in "{} {}" the
// second object starts at column 4.
TEST(MrpackIndex, ReadingRules) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> error;  // a part of the failure text; none: the text reads
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"second object", "{} {}", "trailing characters at line 1 column 4"},
      {"white space after", "{}\r\n\t ", std::nullopt},
      {"key twice", R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {"key twice in an entry", R"({"files":[{"path":"a","path":"b"}]})", "duplicate field `path`"},
      {"files null", R"({"files":null})", "invalid type: null, expected a sequence"},
      {"name null", R"({"name":null})", std::nullopt},
      {"name a number", R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {"dependencies null", R"({"dependencies":null})", "expected a map"},
      {"dependency not text", R"({"dependencies":{"minecraft":1}})", "expected a string"},
      {"downloads null", R"({"files":[{"path":"a","downloads":null}]})", "expected a sequence"},
      {"address not text", R"({"files":[{"path":"a","downloads":[1]}]})", "expected a string"},
      {"path missing", R"({"files":[{"downloads":["http://x/a"]}]})", "missing field `path`"},
      {"path not text", R"({"files":[{"path":1}]})", "expected a string"},
      {"other keys of any shape",
       R"({"formatVersion":1,"x":{"y":[1,{"z":null}]},"files":[{"path":"a","fileSize":3,"env":[1]}]})", std::nullopt},
      {"hashes with further keys", R"({"files":[{"path":"a","hashes":{"sha256":"x","sha1":"y","sha512":"z"}}]})",
       std::nullopt},
      {"hash not text", R"({"files":[{"path":"a","hashes":{"sha1":40}}]})", "expected a string"},
      {"hashes null", R"({"files":[{"path":"a","hashes":null}]})", "expected struct MrpackHashes"},
      {"hashes text", R"({"files":[{"path":"a","hashes":"x"}]})", "expected struct MrpackHashes"},
      {"not JSON", "\n", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = parse_mrpack_index(c.text);
    if (!c.error) {
      // The message after << is built only when the check fails, which is the one time error() may
      // be called here.
      EXPECT_TRUE(index.has_value()) << index.error();
      continue;
    }
    ASSERT_FALSE(index.has_value());
    EXPECT_TRUE(index.error().starts_with("Ошибка разбора modrinth.index.json: ")) << index.error();
    // The detail sits between the fixed prefix and a possible position, so it is searched for and
    // not compared whole.
    EXPECT_NE(index.error().find(*c.error), std::string::npos) << index.error();
  }
}

TEST(MrpackIndex, ValuesAsWritten) {
  // The raw string is closed and reopened around the two hash constants. The four entries differ
  // in why they are fetched or not: the first has addresses but no client support, the second no
  // address, the third an empty one, and the fourth is optional for the client.
  auto index = parse_mrpack_index(R"({"name":" Pack ","dependencies":{"minecraft":"1.21.1"},"files":[
      {"path":" mods/a.jar","downloads":["http://h/a","http://h/b"],"hashes":{"sha1":")" + kSha1 + R"(","sha512":")" +
                                  kSha512 + R"("},"env":{"client":"unsupported","server":"required"}},
      {"path":"b.jar"},
      {"path":"c.jar","downloads":[""],"hashes":{"sha1":"abc","sha512":null}},
      {"path":"d.jar","downloads":["http://h/d"],"env":{"client":"optional"}}]})");
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->name, " Pack ");
  EXPECT_EQ(index->dependencies.at("minecraft"), "1.21.1");
  ASSERT_EQ(index->files.size(), 4u);
  const auto& f = index->files;
  EXPECT_EQ(f[0].path, " mods/a.jar");
  // Of several addresses the first is taken.
  EXPECT_EQ(download_url(f[0]), "http://h/a");
  EXPECT_EQ(usable_sha1(f[0].hashes), kSha1);
  EXPECT_EQ(usable_sha512(f[0].hashes), kSha512);
  // Server-only files, entries without an address and entries with an empty first address are
  // not fetched; "optional" ones are.
  EXPECT_TRUE(client_unsupported(f[0]));
  EXPECT_EQ(std::vector<bool>({is_installed(f[0]), is_installed(f[1]), is_installed(f[2]), is_installed(f[3])}),
            std::vector<bool>({false, false, false, true}));
  EXPECT_TRUE(f[1].downloads.empty());
  // A hash that is not 40 or 128 hexadecimal digits counts as absent.
  EXPECT_EQ(usable_sha1(f[2].hashes), std::nullopt);
  // This one has the right length of 40, but "g" is no hexadecimal digit.
  EXPECT_EQ(usable_sha1(MrpackHashes{std::string(39, 'a') + "g", std::nullopt}), std::nullopt);
  // Forty digits are a good SHA-1 but too short for the SHA-512 field; each field has its own
  // length.
  EXPECT_EQ(usable_sha512(MrpackHashes{std::nullopt, kSha1}), std::nullopt);
}

// The label is what follows the last forward slash. A backslash does not split here, unlike in
// downloaded_pack_name(), and a path that ends in a slash gives an empty label.
TEST(MrpackIndex, Labels) {
  EXPECT_EQ(entry_label("mods/sodium.jar"), "sodium.jar");
  EXPECT_EQ(entry_label("sodium.jar"), "sodium.jar");
  EXPECT_EQ(entry_label("mods\\sodium.jar"), "mods\\sodium.jar");
  EXPECT_EQ(entry_label("mods/"), "");
}

// Without a "minecraft" key the game version is 1.20.1, and without a known loader key the loader
// is "vanilla". Keys must match exactly: "neo-forge" is known, "Forge" and "forge-loader" are not.
// Fabric and Quilt both win over Forge when a pack names two. A blank loader version still selects
// the loader but counts as no version, while a game version keeps its spaces.
TEST(MrpackIndex, GameVersionAndLoader) {
  struct Case {
    std::map<std::string, std::string> deps;
    GameAndLoader want;
  };
  const std::vector<Case> cases = {
      {{}, {"1.20.1", "vanilla"}},
      {{{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.9"}}, {"1.21.1", "fabric", "0.16.9"}},
      {{{"forge", "47"}, {"fabric-loader", "0.16"}}, {"1.20.1", "fabric", "0.16"}},
      {{{"quilt-loader", "0.17"}, {"forge", "47"}}, {"1.20.1", "quilt", "0.17"}},
      // NeoForge's first line has builds for 1.20.1: it is kept, with the version the pack names.
      {{{"forge", "47.2.21"}, {"neoforge", "47.1.106"}, {"minecraft", "1.20.1"}}, {"1.20.1", "neoforge", "47.1.106"}},
      // A NeoForge version that is no build for the game gives way to the Forge the pack names too.
      {{{"forge", "47.2.21"}, {"neoforge", "21.1.77"}, {"minecraft", "1.20.1"}}, {"1.20.1", "forge", "47.2.21"}},
      {{{"neoforge", "21.1.77"}, {"minecraft", "1.20.1"}}, {"1.20.1", "neoforge", "21.1.77"}},
      {{{"neo-forge", "20.4"}}, {"1.20.1", "neoforge", "20.4"}},
      {{{"fabric-loader", " "}}, {"1.20.1", "fabric"}},
      {{{"Forge", "47"}, {"minecraft", " 1.20 "}}, {" 1.20 ", "vanilla"}},
      {{{"forge-loader", "1"}}, {"1.20.1", "vanilla"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mrpack_game_and_loader(c.deps), c.want);
}

// A name with visible characters is used as it stands, spaces included. A missing or blank one,
// even if blank only by the wide space U+3000, gives way to the file's stem. Only the last
// extension is cut, so "pack.beta.mrpack" gives "pack.beta", and ".mrpack" is all stem. A stem
// that is empty or not valid UTF-8 ends in "Modpack".
TEST(MrpackIndex, ProfileNames) {
  struct Case {
    std::optional<std::string> name;
    std::string path;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Pack", "/p/x.mrpack", "Pack"},
      {" Pack ", "/p/x.mrpack", " Pack "},
      {std::nullopt, "/p/pack.beta.mrpack", "pack.beta"},
      {"", "/p/x.mrpack", "x"},
      {" \t\u3000", "/p/x.mrpack", "x"},
      {std::nullopt, "/p/.mrpack", ".mrpack"},
      {std::nullopt, "/p/\xff\xfe.mrpack", "Modpack"},
      {std::nullopt, "", "Modpack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mrpack_profile_name(c.name, c.path), c.want);
  }
}

// The second call must fail like the first, since the check leaves the flag set; whoever starts
// new work has to clear it.
TEST(MrpackIndex, CancelCheckReadsTheFlagOnly) {
  download_cancel_flag() = true;
  EXPECT_EQ(check_download_cancelled(), std::unexpected(std::string("Загрузка отменена пользователем")));
  EXPECT_EQ(check_download_cancelled(), std::unexpected(std::string("Загрузка отменена пользователем")));
  EXPECT_TRUE(download_cancel_flag());
  // This test has no fixture to reset the shared flag, so it does so itself, or later tests in the
  // same process would start cancelled.
  download_cancel_flag() = false;
  EXPECT_TRUE(check_download_cancelled());
}

// Every real index reads; the two broken ones are refused with the parse text.
TEST(MrpackIndex, RealIndexes) {
  const auto corpora = testing::corpora_dir();
  // The corpus is optional: without it the test is skipped and does not fail.
  if (!corpora) GTEST_SKIP() << "shared/corpora is not beside this tree";
  const auto dir = *corpora / "mrpack-real";
  struct Expect {
    std::string file;
    GameAndLoader profile;
    std::size_t files;
    std::size_t server_only;
  };
  // An empty game version, a missing loader version or a file count of 0 means "not compared". The
  // loader and the number of server-only files are compared in every row, so a 0 in the last
  // column is a real expectation.
  const std::vector<Expect> known = {
      {"01-128mb-fabric.json", {"1.20.2", "fabric"}, 8, 0},
      {"05-geronimo-cleanroom.json", {"1.12.2", "forge"}, 0, 0},
      {"10-allthemods-fabric.json", {"1.19.3", "fabric"}, 211, 2},
      {"11-hunlux-backslash.json", {"1.19.2", "fabric"}, 0, 1},
      {"17-greg-forge-and-neoforge.json", {"1.20.1", "neoforge", "47.1.106"}, 0, 0},
      {"19-serene-nofiles.json", {"", "fabric"}, 0, 0},
      {"23-sng-serveronly.json", {"1.21.1", "neoforge"}, 0, 1},
  };
  std::size_t read = 0;
  // The iterator does not enter subfolders, so the indexes in "broken" are left for the loop at
  // the end.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".json") continue;
    SCOPED_TRACE(e.path().filename().string());
    auto index = parse_mrpack_index(testing::read_file(e.path()).value());
    ASSERT_TRUE(index) << index.error();
    ++read;
    // Every path of a file the client fetches is one the import accepts.
    for (const auto& f : index->files)
      if (is_installed(f)) {
        EXPECT_TRUE(fs::make_safe_relative(f.path)) << f.path;
      }
    for (const auto& k : known) {
      if (k.file != e.path().filename()) continue;
      const auto got = mrpack_game_and_loader(index->dependencies);
      EXPECT_EQ(got.loader, k.profile.loader);
      if (k.profile.loader_version) {
        EXPECT_EQ(got.loader_version, k.profile.loader_version);
      }
      if (!k.profile.game_version.empty()) {
        EXPECT_EQ(got.game_version, k.profile.game_version);
      }
      if (k.files) {
        EXPECT_EQ(index->files.size(), k.files);
      }
      std::size_t server_only = 0;
      // Each true adds 1, which makes the sum the number of files the client does not support.
      for (const auto& f : index->files) server_only += client_unsupported(f);
      EXPECT_EQ(server_only, k.server_only);
    }
  }
  // The exact count keeps the test from passing on an empty or partly copied folder, where the
  // loop would have little or nothing to check.
  EXPECT_EQ(read, 25u);
  for (const char* broken : {"B1-skyblock-trailing-comma.json", "B2-clientmods-empty.json"}) {
    SCOPED_TRACE(broken);
    auto index = parse_mrpack_index(testing::read_file(dir / "broken" / broken).value());
    ASSERT_FALSE(index);
    EXPECT_TRUE(index.error().starts_with("Ошибка разбора modrinth.index.json: ")) << index.error();
  }
}

}  // namespace
}  // namespace tarnwick::modpacks
