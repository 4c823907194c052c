#pragma once
// Semantic versions (semver.org 2.0.0) as the updater compares them: MAJOR.MINOR.PATCH, an optional
// pre-release ("-beta.1") that ranks below its release, and build metadata ("+sha") that plays no
// part in the order. A leading "v" is accepted, as release tags often carry one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty: a release
  std::string build;
};

// Nothing when the text is not a semantic version (a missing part, a leading zero, a sign, spaces).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order; build metadata ignored.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace tarnwick::updater
