#pragma once
// Small tests on game version texts and maven coordinates that the launch steps share, and the
// Java runtime tables and the memory-size reader that the installers and the Java checks call too.
// None of them touches a file and none fails.
#include "core/text.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "services/versions/version_detail.hpp"

namespace tarnwick::launch {


struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  bool operator==(const VersionTriple&) const = default;
};

// The part before the first "-", split on "."; a missing or unreadable piece counts as 0.
VersionTriple parse_game_version_triple(std::string_view version);
bool version_at_least_1_17(std::string_view version);
// The effective id first, then the requested one; the first readable text decides (1.20 and later).
bool quick_play_supported(std::string_view version_id, std::string_view effective_id);

// group/artifact/version/artifact-version.jar; the classifier piece is dropped. Fewer than three
// pieces: the whole coordinate with ".jar".
std::string maven_name_to_path(std::string_view coordinate);

struct MavenParts {
  std::string group;
  std::string artifact;
  std::string rest;  // the version and anything after it
};
// Split at the first two ":"; nothing when a piece is missing or empty.
std::optional<MavenParts> split_maven_coordinate(std::string_view name);

// True for a Forge-family launch (a NeoForge id counts as well; the Java choice tells them apart).
bool is_forge_launch(std::string_view version_id, std::string_view main_class,
                     const std::vector<versions::Library>& libraries);

struct JavaRequirement {
  std::uint32_t major = 0;
  std::string component;
  bool operator==(const JavaRequirement&) const = default;
};
// The Java the Forge installer and a Forge launch without `javaVersion` use.
JavaRequirement fallback_java_runtime_for_version(std::string_view version);
// The Java every other launch without `javaVersion` uses.
JavaRequirement default_java_runtime_for_version(std::string_view version);

// "2048", "4G", "4gb", "512m": MiB in 1..4294967295; nothing for anything else.
std::optional<std::uint32_t> parse_memory_size_mb(std::string_view text);
// 1024 -> "1G", 3584 -> "3584M".
std::string format_memory_size(std::uint32_t mib);

}  // namespace tarnwick::launch
