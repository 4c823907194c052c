/*
 * Judges whether a mod jar fits a game version from the version range in the jar's own metadata,
 * and picks up the mod's title on the way. check_jar_game_compat pulls the text of the known
 * metadata entries, fabric.mod.json first, then the TOML manifests; helpers extract the range, and
 * one of two evaluators compares it with the game version as a number triple. Undecided means that
 * the range or the game version could not be read, and sends the search on to the next entry; the
 * first firm verdict wins.
 */
#include "services/modrinth/jar_compat.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/modrinth/dependencies.hpp"

namespace tarnwick::modrinth {

namespace {

using V = JarCompatVerdict;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

V verdict_of(bool holds) { return holds ? V::compatible : V::incompatible; }

// Empty pieces are kept and there is always at least one: "1." gives "1" and "". Callers rely on
// the piece count to tell "1.20" from "1.20.1".
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// An optional "+", then at least one digit and nothing else, within 32 bits.
std::optional<std::uint32_t> plain_u32(std::string_view s) {
  // std::from_chars accepts no leading "+", so it is dropped first. A second one fails the digit
  // test.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number too large for 32 bits is refused rather than cut down.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads the digits at the front and ignores the rest: "1-rc1" gives 1. Without leading digits, or
// with a number too large for 32 bits, the result is 0.
std::uint32_t leading_u32(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && is_digit(s[n])) ++n;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + n, v);
  return ec == std::errc() ? v : 0;
}

bool same_minor(const VersionTriple& g, const VersionTriple& b) { return g.major == b.major && g.minor == b.minor; }

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One comparator token: whether it holds, or nothing when it cannot be read.
std::optional<bool> comparator_holds(std::string_view token, const VersionTriple& g) {
  struct Op {
    std::string_view prefix;
    bool (*holds)(const VersionTriple&, const VersionTriple&);
  };
  // Tried in order, so the two-character operators must precede their one-character beginnings: if
  // ">" came first, ">=1.20" would leave "=1.20", which does not parse.
  static constexpr std::array<Op, 7> ops{{
      {">=", [](const VersionTriple& g, const VersionTriple& b) { return g >= b; }},
      {"<=", [](const VersionTriple& g, const VersionTriple& b) { return g <= b; }},
      {">", [](const VersionTriple& g, const VersionTriple& b) { return g > b; }},
      {"<", [](const VersionTriple& g, const VersionTriple& b) { return g < b; }},
      {"=", [](const VersionTriple& g, const VersionTriple& b) { return g == b; }},
      {"~", [](const VersionTriple& g, const VersionTriple& b) { return same_minor(g, b) && g.patch >= b.patch; }},
      // Fabric Loader reads "^" as semver does: the same major version, at least the bound.
      {"^", [](const VersionTriple& g, const VersionTriple& b) { return g.major == b.major && g >= b; }},
  }};
  for (const auto& op : ops) {
    if (!token.starts_with(op.prefix)) continue;
    auto b = parse_version_numbers(token.substr(op.prefix.size()));
    if (!b) return std::nullopt;
    return op.holds(g, *b);
  }
  // A token without a known operator cannot be read, so a bare "1.20.1" among several tokens makes
  // the whole range undecided.
  return std::nullopt;
}

// The cleaning of a manifest value: trim, drop leading "=", trim, strip double then single quotes at
// both ends, trim.
std::string clean_manifest_value(std::string_view v) {
  // For example, the text after the key in versionRange = "[1.20,1.21)" becomes [1.20,1.21).
  v = text::trim(v);
  while (v.starts_with('=')) v.remove_prefix(1);
  v = text::trim(v);
  while (v.starts_with('"')) v.remove_prefix(1);
  while (v.ends_with('"')) v.remove_suffix(1);
  while (v.starts_with('\'')) v.remove_prefix(1);
  while (v.ends_with('\'')) v.remove_suffix(1);
  return std::string(text::trim(v));
}

// The cleaned value of the first line that, trimmed, begins with `key` and has a value.
std::optional<std::string> first_keyed_value(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::string_view line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view t = text::trim(line);
    if (!t.starts_with(key)) continue;
    std::string value = clean_manifest_value(t.substr(key.size()));
    // A line whose value is blank after cleaning does not end the search; a later line may still
    // supply one.
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// `n` bytes of `s` at most, moved back to the start of a character when it would cut one.
std::string_view utf8_prefix(std::string_view s, std::size_t n) {
  // Besides the short cut, this keeps s[n] below within the text. There, a byte with the top bits
  // 10 continues a character, so the cut moves back until it falls in front of a whole one.
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// The value of a `modId = "..."` key from the text after the key: quoted (either quote) or bare up to
// a blank or a comment; empty when no "=" follows.
std::string_view modid_value(std::string_view rest) {
  rest = text::trim(rest);
  if (!rest.starts_with('=')) return {};
  rest = text::trim(rest.substr(1));
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    // The closing quote must be the same kind as the opening one; an unclosed value counts as
    // empty.
    const std::size_t end = rest.find(rest.front(), 1);
    return end == std::string_view::npos ? std::string_view() : rest.substr(1, end - 1);
  }
  return rest.substr(0, rest.find_first_of(" \t\r#,}"));
}

// The exact key "minecraft" is preferred, then any other casing of it. Only string values are
// read, so a list of alternatives gives no range and the jar's other metadata gets its turn.
std::optional<std::string> fabric_range(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto depends = doc.find("depends");
  if (depends == doc.end() || !depends->is_object()) return std::nullopt;
  if (auto mc = depends->find("minecraft"); mc != depends->end() && mc->is_string() && !text::is_blank(mc->get_ref<const std::string&>()))
    return std::string(text::trim(mc->get_ref<const std::string&>()));
  // nlohmann's objects keep their keys in ascending byte order.
  for (const auto& [key, value] : depends->items()) {
    if (!text::ascii_iequals(key, "minecraft") || !value.is_string()) continue;
    const std::string_view v = text::trim(value.get_ref<const std::string&>());
    if (v.empty()) return std::nullopt;
    return std::string(v);
  }
  return std::nullopt;
}

std::optional<std::string> fabric_title(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto name = doc.find("name");
  if (name == doc.end() || !name->is_string() || text::is_blank(name->get_ref<const std::string&>())) return std::nullopt;
  return std::string(text::trim(name->get_ref<const std::string&>()));
}

constexpr std::string_view fabric_entry = "fabric.mod.json";
// Tried in this order by check_jar_game_compat, which also names both by index when it selects the
// entries to read.
constexpr std::array<std::string_view, 2> manifest_entries = {"META-INF/mods.toml", "META-INF/neoforge.mods.toml"};

}  // namespace

// Needs at least major and minor as plain numbers; only the third piece may carry a suffix, and
// further pieces are ignored. "v1.20.1-rc1" gives 1.20.1 and "1.21" gives 1.21.0, while "24w14a"
// and "1.20-pre1" give nothing.
std::optional<VersionTriple> parse_version_numbers(std::string_view s) {
  s = text::trim(s);
  while (s.starts_with('v')) s.remove_prefix(1);
  if (s.empty() || !is_digit(s.front())) return std::nullopt;
  const auto pieces = split(s, '.');
  if (pieces.size() < 2) return std::nullopt;
  auto major = plain_u32(pieces[0]);
  auto minor = plain_u32(pieces[1]);
  if (!major || !minor) return std::nullopt;
  return VersionTriple{*major, *minor, pieces.size() > 2 ? leading_u32(pieces[2]) : 0};
}

JarCompatVerdict evaluate_fabric_predicate(std::string_view range, std::string_view game_version) {
  const auto g = parse_version_numbers(game_version);
  if (!g) return V::undecided;
  range = text::trim(range);
  if (range == "*") return V::compatible;
  // "1.20.x" is cut to "1.20" and accepts every patch of that minor version. "1.x" leaves a single
  // number, which does not parse, so it is undecided.
  if (range.size() >= 2 && (range.ends_with(".x") || range.ends_with(".X"))) {
    auto b = parse_version_numbers(range.substr(0, range.size() - 2));
    if (!b) return V::undecided;
    return verdict_of(same_minor(*g, *b));
  }
  if (!range.empty() && std::all_of(range.begin(), range.end(), [](char c) { return is_digit(c) || c == '.'; })) {
    auto b = parse_version_numbers(range);
    if (!b) return V::undecided;
    // Two numbers stand for the whole minor version, three for exactly one: "1.20" accepts 1.20.4,
    // "1.20.1" does not.
    return verdict_of(split(range, '.').size() == 2 ? same_minor(*g, *b) : *g == *b);
  }
  // Blank-separated tokens must all hold: ">=1.20 <1.21" accepts 1.20.4 and rejects 1.21. The loop
  // goes on after a token that fails, because a later unreadable one must still make the answer
  // undecided. An empty range has no tokens and is compatible.
  bool all_hold = true;
  std::size_t at = 0;
  while (at < range.size()) {
    while (at < range.size() && ascii_space(range[at])) ++at;
    std::size_t end = at;
    while (end < range.size() && !ascii_space(range[end])) ++end;
    if (end == at) break;
    auto holds = comparator_holds(range.substr(at, end - at), *g);
    if (!holds) return V::undecided;
    all_hold = all_hold && *holds;
    at = end;
  }
  return verdict_of(all_hold);
}

// Reads bracketed intervals, where a square bracket includes its bound and a round one excludes
// it: "[1.20,1.21)" accepts 1.20 and 1.20.4 but not 1.21.
JarCompatVerdict evaluate_version_range(std::string_view range, std::string_view game_version) {
  const auto g = parse_version_numbers(game_version);
  if (!g) return V::undecided;
  range = text::trim(range);
  if (range == "*") return V::compatible;
  // The shortest interval is two brackets around one character, which also keeps the inner text
  // from being empty. A bare "1.20" is refused by the bracket test.
  if (range.size() < 3) return V::undecided;
  const char open = range.front(), close = range.back();
  if ((open != '[' && open != '(') || (close != ']' && close != ')')) return V::undecided;
  const std::string_view inner = range.substr(1, range.size() - 2);
  const std::size_t comma = inner.find(',');
  // Without a comma the interval names one version. Unlike a bare "1.20" in a Fabric range,
  // "[1.20]" means 1.20.0 alone and rejects 1.20.1.
  if (comma == std::string_view::npos) {
    auto b = parse_version_numbers(text::trim(inner));
    if (!b) return V::undecided;
    return verdict_of(*g == *b);
  }
  // An empty side sets no bound: "[1.20,)" has no upper limit and "(,1.21)" no lower one. A lower
  // bound that fails settles the verdict before the upper one is read.
  if (const std::string_view lower = text::trim(inner.substr(0, comma)); !lower.empty()) {
    auto b = parse_version_numbers(lower);
    if (!b) return V::undecided;
    if (!(open == '[' ? *g >= *b : *g > *b)) return V::incompatible;
  }
  const std::string_view upper = text::trim(inner.substr(comma + 1));
  if (upper.empty()) return V::compatible;
  auto b = parse_version_numbers(upper);
  if (!b) return V::undecided;
  return verdict_of(close == ']' ? *g <= *b : *g < *b);
}

// Works on plain lines of text instead of parsing TOML, so a manifest with syntax errors can still
// give a range. The title is the first non-empty displayName in the text, found independently of
// the range.
ManifestScan scan_mod_manifest(std::string_view text) {
  ManifestScan out;
  out.title = first_keyed_value(split(text, '\n'), "displayName");
  // Lowering ASCII letters keeps the length, so positions found in the copy are valid in the
  // original, from which the values are taken.
  const std::string lower = text::ascii_lower(text);
  for (std::size_t at = lower.find("modid"); at != std::string::npos; at = lower.find("modid", at + 5)) {
    // Only the dependency on the game itself: a modId that merely contains the word (a mod called
    // "minecraftcapes") would lend the next block's range, often the loader's, to the game.
    const std::string_view rest_of_line = text.substr(at + 5, text.find('\n', at) - std::min(text.size(), at + 5));
    // The key is found in any casing, but the value has to be "minecraft" as written.
    if (modid_value(rest_of_line) != "minecraft") continue;
    // Only a short stretch from this modId on is searched, its own line included, so that a range
    // from a distant block is not taken for the game's.
    auto lines = split(utf8_prefix(text.substr(at), 400), '\n');
    if (lines.size() > 12) lines.resize(12);
    // A modId with no range close by does not end the scan; the next one naming the game is tried.
    if ((out.range = first_keyed_value(lines, "versionRange"))) break;
  }
  return out;
}

JarCompatResult check_jar_game_compat(const std::filesystem::path& jar, std::string_view game_version) {
  auto entries = zip::read_named_entries(jar, [](std::string_view name) {
    return name == fabric_entry || name == manifest_entries[0] || name == manifest_entries[1];
  });
  if (!entries) return {};
  // An entry counts when it was read whole with its CRC checked, is not empty and is UTF-8.
  const auto text_of = [&](std::string_view name) -> std::optional<std::string_view> {
    auto it = entries->contents.find(name);
    if (it == entries->contents.end() || it->second.empty() || !text::is_valid_utf8(it->second)) return std::nullopt;
    // The view points into `entries`, so it may be used only while that lives, here until the
    // function returns.
    return it->second;
  };
  if (auto fabric = text_of(fabric_entry)) {
    if (auto doc = json::from_text<nlohmann::json>(*fabric)) {
      if (auto range = fabric_range(*doc)) {
        const V v = evaluate_fabric_predicate(*range, game_version);
        // An undecided range is dropped and the manifests below are asked, so a jar that carries
        // metadata for several loaders can still be judged.
        if (v != V::undecided) return {v, fabric_title(*doc)};
      }
    }
  }
  for (std::string_view name : manifest_entries) {
    auto manifest = text_of(name);
    if (!manifest) continue;
    ManifestScan scan = scan_mod_manifest(*manifest);
    if (!scan.range) continue;
    const V v = evaluate_version_range(*scan.range, game_version);
    // The title comes from the same manifest as the verdict; titles from manifests that settled
    // nothing are discarded.
    if (v != V::undecided) return {v, std::move(scan.title)};
  }
  return {};
}

}  // namespace tarnwick::modrinth
