/*
 * Reads version texts, maven coordinates and memory sizes by string work alone, with no shared
 * state. The 1.17 test and both Java tables go through one lenient triple reader, where an
 * unreadable major becomes 0 and so ends at the oldest Java. The quick-play test reads its pieces
 * itself, because it must tell an unreadable number from a zero before moving on to the second id.
 */
#include "services/launch/version_numbers.hpp"

#include <charconv>
#include <limits>

#include "core/text.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::launch {

namespace {

// The pieces are views into `s`, so its text must outlive them. The loop runs one step past the
// end to push the last piece, which means even an empty text gives one empty piece and `pieces[0]`
// exists for the callers.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

VersionTriple parse_game_version_triple(std::string_view version) {
  const auto pieces = split(version.substr(0, version.find('-')), '.');
  const auto at = [&](std::size_t i) -> std::uint32_t {
    if (i >= pieces.size()) return 0;
    return versions::read_u32_piece(pieces[i]).value_or(0);
  };
  return {at(0), at(1), at(2)};
}

bool version_at_least_1_17(std::string_view version) {
  const auto v = parse_game_version_triple(version);
  return v.major > 1 || (v.major == 1 && v.minor >= 17);
}

bool quick_play_supported(std::string_view version_id, std::string_view effective_id) {
  // An id whose first or second piece is unreadable is passed over, while a missing second piece
  // counts as 0. With the effective id "1.20.1" the answer is true without a look at the requested
  // id; "1" alone gives false.
  for (std::string_view candidate : {effective_id, version_id}) {
    const std::string_view head = text::trim(candidate.substr(0, candidate.find('-')));
    const auto pieces = split(head, '.');
    const auto major = versions::read_u32_piece(pieces[0]);
    if (!major) continue;
    std::optional<std::uint32_t> minor = 0;
    if (pieces.size() > 1) minor = versions::read_u32_piece(pieces[1]);
    if (!minor) continue;
    return *major > 1 || (*major == 1 && *minor >= 20);
  }
  return false;
}

std::string maven_name_to_path(std::string_view coordinate) {
  const auto pieces = split(coordinate, ':');
  if (pieces.size() < 3) return std::string(coordinate) + ".jar";
  std::string group(pieces[0]);
  // Dots are turned into folders in the group alone, so the version keeps its own:
  // "net.fabricmc:intermediary:1.20.1" gives
  // "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar".
  for (char& c : group)
    if (c == '.') c = '/';
  const std::string artifact(pieces[1]);
  const std::string version(pieces[2]);
  return group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
}

std::optional<MavenParts> split_maven_coordinate(std::string_view name) {
  const std::size_t a = name.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = name.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  MavenParts parts{std::string(name.substr(0, a)), std::string(name.substr(a + 1, b - a - 1)),
                   std::string(name.substr(b + 1))};
  if (parts.group.empty() || parts.artifact.empty() || parts.rest.empty()) return std::nullopt;
  return parts;
}

bool is_forge_launch(std::string_view version_id, std::string_view main_class,
                     const std::vector<versions::Library>& libraries) {
  const std::string id = text::ascii_lower(version_id);
  const std::string main = text::ascii_lower(main_class);
  if (contains(id, "forge")) return true;
  if (contains(main, "bootstraplauncher")) return true;
  // "neoforge" contains "forge", so the main class needs the exclusion; such a launch can still be
  // recognised by its id above or its libraries below.
  if (contains(main, "forge") && !contains(main, "neoforge")) return true;
  for (const auto& lib : libraries) {
    const std::string name = text::ascii_lower(lib.name);
    if (contains(name, "forge:forge") || contains(name, "net.minecraftforge:forge") ||
        contains(name, "cpw.mods:bootstraplauncher") || contains(name, "cpw.mods:securejarhandler"))
      return true;
    if (name.starts_with("cpw.mods:") && !contains(name, "neoforge")) return true;
  }
  return false;
}

// Differs from the default table in two places: 1.20.5 and later 1.20 patches get Java 17 here and
// 21 there, and so do majors 2 to 25. The test for 26 has to come first, since `major >= 2` would
// take those versions too.
JavaRequirement fallback_java_runtime_for_version(std::string_view version) {
  const auto v = parse_game_version_triple(version);
  if (v.major >= 26) return {25, "java-runtime-epsilon"};
  if (v.major == 1 && v.minor >= 21) return {21, "java-runtime-delta"};
  if (v.major >= 2) return {17, "java-runtime-gamma"};
  if (v.major == 1 && v.minor >= 17) return {17, "java-runtime-gamma"};
  return {8, "jre-legacy"};
}

JavaRequirement default_java_runtime_for_version(std::string_view version) {
  const auto v = parse_game_version_triple(version);
  if (v.major >= 26) return {25, "java-runtime-epsilon"};
  if (v.major >= 2) return {21, "java-runtime-delta"};
  if (v.major == 1 && (v.minor >= 21 || (v.minor == 20 && v.patch >= 5))) return {21, "java-runtime-delta"};
  if (v.major == 1 && v.minor >= 17) return {17, "java-runtime-gamma"};
  return {8, "jre-legacy"};
}

std::optional<std::uint32_t> parse_memory_size_mb(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  std::string digits;
  std::string unit;
  // Whatever is not a digit goes into the unit, including signs and inner spaces, so "-5" and "4
  // GB" are refused by the unit test below.
  for (char c : t) (c >= '0' && c <= '9' ? digits : unit).push_back(c);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  unit = text::ascii_lower(unit);
  if (unit == "g" || unit == "gb") {
    // The bound is tested before multiplying because unsigned arithmetic would wrap to a small,
    // plausible size. The 32-bit limit follows after the conversion to MiB: "4194304G" is
    // 4294967296 MiB, one too many, and gives nothing.
    if (n > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
    n *= 1024;
  } else if (!(unit.empty() || unit == "m" || unit == "mb")) {
    return std::nullopt;
  }
  if (n < 1 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::string format_memory_size(std::uint32_t mib) {
  // 0 is divisible as well and prints "0G", which the reader above refuses; other sizes read back
  // to the same number.
  if (mib % 1024 == 0) return std::to_string(mib / 1024) + "G";
  return std::to_string(mib) + "M";
}

}  // namespace tarnwick::launch
