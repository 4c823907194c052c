#pragma once
// Pure rules on version texts from the game's and the loaders' services: channels, orders, the maven
// metadata scan, NeoForge-to-game mapping and the loader version inside a Fabric profile id. None of
// them touches a file or the network, and none fails.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::versions {

enum class LoaderVersionChannel { stable, beta, alpha };

// A row of a loader's version list.
struct LoaderVersionEntry {
  std::string version;
  std::optional<LoaderVersionChannel> channel;
  bool operator==(const LoaderVersionEntry&) const = default;
};

// Ascending order of two version texts cut into letter/digit pieces: digit pieces that fit 64 bits
// compare as numbers, others as bytes, a missing piece counts as "0".
std::strong_ordering compare_version_strings(std::string_view a, std::string_view b);

// alpha when the lower-cased text holds "alpha"; beta for "beta", "snapshot", "-rc" or "pre".
std::optional<LoaderVersionChannel> classify_version_channel(std::string_view version);

// less when `a` is newer (sorts first), greater when `b` is.
std::strong_ordering compare_versions_newest_first(std::string_view a, std::string_view b);

// Highest version first (stable before other channels among equal versions), repeated texts dropped.
std::vector<LoaderVersionEntry> sort_dedup_loader_versions(std::vector<LoaderVersionEntry> rows);

// The texts of every "<version>...</version>" in document order, trimmed, empty ones dropped.
std::vector<std::string> parse_maven_versions(std::string_view xml);

// The game version a NeoForge build targets, as the game's manifest names it: 20.4.237 -> 1.20.4,
// 21.0.5 -> 1.21, 26.1.0.5 -> 26.1, 26.1.1.3 -> 26.1.1, 0.25w14craftmine.3-beta -> 25w14craftmine.
std::optional<std::string> neoforge_game_version(std::string_view version);
bool neoforge_build_matches_game(std::string_view version, std::string_view game);
// 26.1.0.5+snapshot-3 -> 26.1-snapshot-3; `fallback` when the build is no snapshot build.
std::string neoforge_snapshot_game_version(std::string_view version, std::string_view fallback);

// fabric-loader-0.15.11-1.20.1 with game 1.20.1 -> 0.15.11; the whole id when it does not end so.
std::string fabric_loader_version_from_id(std::string_view id, std::string_view game);

// (game version, Forge version) of "<game>-forge-<forge>[-forge-...]", both trimmed; nothing when the
// marker is missing or either part is blank.
std::optional<std::pair<std::string, std::string>> split_forge_version_id(std::string_view id);
// The same with "-neoforge-".
std::optional<std::pair<std::string, std::string>> split_neoforge_version_id(std::string_view id);

// True for a version id that may become a folder or file name (versions/<id>/, <game>/<id>.jar):
// not empty, not made of dots and spaces alone, and free of "/", "\", ":" and NUL, so it can
// neither leave the folder it is joined to nor name a root or drive.
bool is_plain_version_id(std::string_view id);

// An unsigned 32-bit decimal: ASCII digits, optionally after one "+"; nothing for anything else.
std::optional<std::uint32_t> read_u32_piece(std::string_view piece);

}  // namespace tarnwick::versions
