#pragma once
// Whether a mod jar declares support for a game version, from its own metadata: "fabric.mod.json"
// (Fabric and Quilt), then "META-INF/mods.toml" (Forge) and "META-INF/neoforge.mods.toml" (NeoForge).
// No network, nothing written, never a failure: whatever cannot be read or understood is undecided.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::modrinth {

enum class JarCompatVerdict { incompatible, compatible, undecided };

struct JarCompatResult {
  JarCompatVerdict verdict = JarCompatVerdict::undecided;
  std::optional<std::string> title;  // only with a verdict, and only when the deciding file names the mod

  bool operator==(const JarCompatResult&) const = default;
};

// major.minor.patch, ordered by major, then minor, then patch.
struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  auto operator<=>(const VersionTriple&) const = default;
};

// "1.21" gives 1.21.0, "v1.21.4" 1.21.4, "1.20.1-beta.1" 1.20.1; "1", "24w14a" and "1.20-pre1" give
// nothing (major and minor must be plain numbers; the patch is the third piece's leading digits).
std::optional<VersionTriple> parse_version_numbers(std::string_view text);

// The verdict of a "fabric.mod.json" dependency text ("*", "1.20.x", "1.20.1", ">=1.20 <1.21", "~1.20.1")
// and of a manifest's maven-style interval ("[1.20.1,1.21)", "(,1.20.1]"), for a game version.
JarCompatVerdict evaluate_fabric_predicate(std::string_view range, std::string_view game_version);
JarCompatVerdict evaluate_version_range(std::string_view range, std::string_view game_version);

// A manifest read as plain lines: its first "displayName" and the "versionRange" of its minecraft
// dependency (within 12 lines and 400 bytes of the "modid" that names minecraft).
struct ManifestScan {
  std::optional<std::string> title;
  std::optional<std::string> range;
};
ManifestScan scan_mod_manifest(std::string_view text);

JarCompatResult check_jar_game_compat(const std::filesystem::path& jar, std::string_view game_version);

}  // namespace tarnwick::modrinth
