/*
 * Pins down the rules for ordering, classifying and matching version texts, mostly as tables of
 * input and expected result. Two orderings are covered and must not be mixed up:
 * compare_version_strings puts the lower version first, compare_versions_newest_first the higher.
 * The NeoForge tests turn a build number into a game version and match the two, first on chosen
 * texts and then on real metadata, where every build has to agree with the game's own manifest.
 * Each call depends on its arguments alone, so neither the rows nor the tests have an order.
 */
#include "services/versions/version_rules.hpp"

#include <set>

#include <gtest/gtest.h>

#include "support/api_real.hpp"

namespace tarnwick::versions {
namespace {

using C = LoaderVersionChannel;
constexpr auto lt = std::strong_ordering::less;
constexpr auto eq = std::strong_ordering::equal;
constexpr auto gt = std::strong_ordering::greater;

// Texts are cut at ".", "-" and "+", and a missing piece counts as 0, so "1.20" equals "1.20.0".
// Two pieces that both fit in 64 bits compare as numbers, which puts 16 above 9; otherwise their
// bytes decide, so the twenty-digit number beginning with 1 falls below "9".
TEST(VersionRules, CompareVersionStrings) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"0.16.5", "0.9.0", gt},
      {"0.16.0+build.1", "0.16.0.build.1", eq},
      {"1.20", "1.20.0", eq},
      {"1.20.1", "1.20", gt},
      {"1.0a", "1.0", gt},            // "0a" against "0" as bytes: the longer piece is greater
      {"1.beta", "1.alpha", gt},
      {"18446744073709551616", "9", lt},  // beyond 64 bits: compared as bytes
      {"18446744073709551615", "9", gt},
      {"", "0", eq},
      {"1--2", "1.2", eq},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_version_strings(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // The swapped call must give the mirrored answer, as sorting relies on it. 0 <=> x reverses an
    // ordering: greater becomes less, and equal stays equal.
    EXPECT_EQ(compare_version_strings(c.b, c.a), 0 <=> (c.want <=> 0)) << c.b << " vs " << c.a;
  }
}

TEST(VersionRules, ClassifyVersionChannel) {
  // Case is ignored, and alpha wins even when beta comes first in the text. A marker needs a
  // boundary before it: "-RC1" counts, "0rc1" does not. No marker gives no channel rather than
  // stable. The last literal is split because the e of "eta" is a hex digit and would otherwise
  // join the \x9F escape.
  const std::pair<std::string_view, std::optional<C>> cases[] = {
      {"0.15.0-Alpha.2", C::alpha}, {"1.0.0-RC1", C::beta},      {"1.20.5-pre1", C::beta},
      {"2.0.0", std::nullopt},      {"1.0.0rc1", std::nullopt},  {"1.0-prerelease", C::beta},
      {"preview", C::beta},         {"1.0-beta-alpha", C::alpha}, {"24w10a-SNAPSHOT", C::beta},
      {"1.0-\xC3\x9F" "eta", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(classify_version_channel(text), want) << text;
}

// Here lt means that the first text is the newer and sorts ahead. Pieces that are not numbers are
// dropped, so "1.x.2" and "1.2" tie as 1, 2 and the greater text goes first. By that same tie rule
// "1.21-rc1" comes ahead of "1.21".
TEST(VersionRules, CompareVersionsNewestFirst) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"26.1.10", "26.1.9", lt},   {"26.1", "1.21.5", lt},  {"1.21-pre.1", "1.21", lt},
      {"1.21-rc1", "1.21", lt},    {"1.20.0", "1.20", lt},  {"1.20.1", "1.20.1", eq},
      {"1.20.9", "1.20.10", gt},   {"1.x.2", "1.2", lt},    // the same numbers: the greater text first
  };
  for (const Case& c : cases) EXPECT_EQ(compare_versions_newest_first(c.a, c.b), c.want) << c.a << " vs " << c.b;
  // Pieces that overflow 32 bits or carry a sign are dropped before the numbers are compared.
  EXPECT_EQ(compare_versions_newest_first("1.4294967296", "1.0"), lt);
  // The result needs the 5 to count as a number. On a tie the texts would decide, and "-" sorts
  // below "0", which would give gt.
  EXPECT_EQ(compare_versions_newest_first("1.-5", "1.0"), lt);
  // A leading "+" still reads as a number; the texts then decide.
  EXPECT_EQ(compare_versions_newest_first("1.+5", "1.5"), gt);
  // 6 beats 5 as a number, although "+" sorts below "5" as text.
  EXPECT_EQ(compare_versions_newest_first("1.+6", "1.5"), lt);
}

TEST(VersionRules, SortDedupLoaderVersions) {
  // Of two entries with the same text the more stable channel survives, wherever it stands in the
  // input: stable over beta here, beta over alpha below.
  EXPECT_EQ(sort_dedup_loader_versions({{"0.16.0", C::beta}, {"0.16.0", C::stable}, {"0.15.11", C::stable}}),
            (std::vector<LoaderVersionEntry>{{"0.16.0", C::stable}, {"0.15.11", C::stable}}));
  // Duplicates are found by text, not by comparison. These two compare equal, yet both stay, in
  // their input order.
  EXPECT_EQ(sort_dedup_loader_versions({{"0.16", std::nullopt}, {"0.16.0", std::nullopt}}),
            (std::vector<LoaderVersionEntry>{{"0.16", std::nullopt}, {"0.16.0", std::nullopt}}));
  EXPECT_EQ(sort_dedup_loader_versions({{"0.9.0", C::stable}, {"0.16.5", C::beta}, {"0.10.0", std::nullopt},
                                        {"0.16.5", C::alpha}}),
            (std::vector<LoaderVersionEntry>{{"0.16.5", C::beta}, {"0.10.0", std::nullopt}, {"0.9.0", C::stable}}));
}

TEST(VersionRules, ParseMavenVersions) {
  // Values are trimmed, blank ones are left out, and a tag that is never closed yields nothing.
  EXPECT_EQ(parse_maven_versions("<metadata><versioning><latest>9</latest><versions>"
                                 "<version> 1.0 </version><version></version><version>\t\n</version>"
                                 "</versions><version>2.0"),
            (std::vector<std::string>{"1.0"}));
  // Tags are matched as text, whatever encloses them. The search resumes right after each opening
  // tag, so a nested one is found again by itself: "x<version>y" first, then "y".
  EXPECT_EQ(parse_maven_versions("<a><version>1</version></a><version>1</version><version>x<version>y</version>"),
            (std::vector<std::string>{"1", "1", "x<version>y", "y"}));
  EXPECT_TRUE(parse_maven_versions("").empty());
}

TEST(VersionRules, NeoforgeGameVersion) {
  // Older builds omit the leading 1, so 20.4 becomes 1.20.4, and a zero in second place is
  // dropped, so 21.0 becomes 1.21. For 26 the first two numbers stay and a third is added unless
  // it is 0. A leading 0 means that the next piece is the game version itself.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"20.4.237", "1.20.4"}, {"21.0.0-beta", "1.21"},     {"26.1", "26.1"},
      {"26.1.0.5+snapshot-3", "26.1"},                      {"26.1.x", std::nullopt},
      {"26.1.1.15-beta", "26.1.1"},                          {"21.10.64", "1.21.10"},
      {"0.25w14craftmine.3-beta", "25w14craftmine"},         {"0.x", std::nullopt},
      {"21.1.x", "1.21.1"},   {"21", std::nullopt},         {"", std::nullopt},
      {"21.x", std::nullopt}, {"021.01", "1.21.1"},         {" 21.1.5 +x", "1.21.1"},
      {"+21.1", std::nullopt}, {"26.1.+2", std::nullopt},  // the "+" cuts the text first
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(neoforge_game_version(v), want) << v;
}

TEST(VersionRules, NeoforgeBuildMatchesGame) {
  struct Case {
    std::string_view build, game;
    bool want;
  };
  // A game version without a third number accepts any build of its line, so "1.20" takes 20.4.237.
  // The reverse does not hold: 21.0.5 is refused for "1.21.1". Numbers are compared whole, so 10
  // does not pass for 1.
  const Case cases[] = {
      {"21.1.77", "1.21.1", true}, {"21.0.0-beta", "1.21", true}, {"21.10.5", "1.21.1", false},
      {"26.1.0.5", "26.1", true},  {"26.1.0.5", "26.1.0", true},  {"26.1.0.5", "26.1.1", false},
      {"x", "1.21", false},        {"20.4.237", "1.20.4", true},   {"20.4.237", "1.20", true},
      {"21.0.5", "1.21.1", false}, {"21.0.5", "1.21.0", true},     {"0.25w14craftmine.5-beta", "25w14craftmine", true},
  };
  for (const Case& c : cases) EXPECT_EQ(neoforge_build_matches_game(c.build, c.game), c.want) << c.build << " / " << c.game;
}

// Every build in NeoForge's real maven metadata names a game version that the game's real manifest
// lists (1.21 and 26.1, not 1.21.0 and 26.1.0), and matches it.
TEST(VersionRules, EveryRealNeoforgeLineNamesAListedGameVersion) {
  TW_NEED_API_REAL();
  std::set<std::string> listed;
  const auto manifest = testing::api_real_json("mojang/version_manifest_v2.json");
  for (const auto& v : manifest.at("versions")) listed.insert(v.at("id").get<std::string>());
  const auto builds = parse_maven_versions(testing::api_real("neoforge/neoforge-maven-metadata.xml").value());
  // Guards against a nearly empty list, with which the loop below would pass having checked almost
  // nothing.
  ASSERT_GT(builds.size(), 1000u);
  std::set<std::string> games;
  for (const std::string& b : builds) {
    const auto g = neoforge_game_version(b);
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(g) << b;
    EXPECT_TRUE(listed.contains(*g)) << b << " -> " << *g;
    EXPECT_TRUE(neoforge_build_matches_game(b, *g)) << b;
    games.insert(*g);
  }
  for (const char* g : {"1.20.2", "1.21", "1.21.1", "1.21.11", "25w14craftmine", "26.1", "26.1.1", "26.1.2"})
    EXPECT_TRUE(games.contains(g)) << g;
  EXPECT_FALSE(games.contains("1.21.0"));
  EXPECT_FALSE(games.contains("26.1.0"));
}

TEST(VersionRules, NeoforgeSnapshotGameVersion) {
  // Only digits may follow "+snapshot-", and its last occurrence counts, so 7 is taken and not 1.
  // A build in the 21 style yields just 1.21 here, without the 4. Whatever does not fit returns
  // the caller's fallback.
  const std::pair<std::string_view, std::string> cases[] = {
      {"26.1.0.5+snapshot-12", "26.1-snapshot-12"},
      {"26.1.0.5+snapshot-12a", "fallback"},
      {"26.1.0.5+snapshot-", "fallback"},
      {"26.1.0.5+snapshot-1+snapshot-7", "26.1-snapshot-7"},
      {"21.4.0+snapshot-2", "1.21-snapshot-2"},
      {"x.y+snapshot-2", "fallback"},
      {"26.1.0.5", "fallback"},
      {"0.25w14craftmine.3+snapshot-2", "fallback"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(neoforge_snapshot_game_version(v, "fallback"), want) << v;
}

TEST(VersionRules, FabricLoaderVersionFromId) {
  struct Case {
    std::string_view id, game, want;
  };
  // The game version has to end the id before anything is cut; with 1.20.2 the whole id comes
  // back, prefix included. Once that ending is gone the prefix is optional, so "my-fabric"
  // remains, and nothing between the two gives an empty text.
  const Case cases[] = {
      {"fabric-loader-0.15.11-1.20.1", "1.20.1", "0.15.11"},
      {"fabric-loader--1.20.1", "1.20.1", ""},
      {"my-fabric-1.20.1", "1.20.1", "my-fabric"},
      {"fabric-loader-0.15.11-1.20.1", "1.20.2", "fabric-loader-0.15.11-1.20.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(fabric_loader_version_from_id(c.id, c.game), c.want) << c.id;
}

}  // namespace
}  // namespace tarnwick::versions
