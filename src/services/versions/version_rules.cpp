/*
 * Orders version strings, ties NeoForge builds to game versions, and takes apart or vets version
 * ids, working on text alone. The helpers at the top cut a string into pieces and read the numeric
 * ones; the comparisons and the NeoForge rules are built on them. The pieces are views into the
 * string that was cut, so that string must outlive them. Text that doesn't fit a rule yields
 * nullopt, false, the caller's fallback or the unchanged id, not an exception.
 */
#include "services/versions/version_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

#include "core/text.hpp"

namespace tarnwick::versions {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gives a number only when the whole text is digits and fits Int. A sign, an empty text or an
// overflow yields nullopt: "4294967296" is refused as a 32-bit value but read as a 64-bit one.
template <class Int>
std::optional<Int> read_digits(std::string_view s) {
  if (!text::is_ascii_digits(s)) return std::nullopt;
  Int v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept so that positions hold: "1..2" split at "." gives "1", "" and "2", and an
// empty text gives one empty piece. The loop runs one step past the last character to push the
// final piece.
std::vector<std::string_view> split_any(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Unlike split_any, a run of separators leaves no empty piece. "1.0-beta.2" gives 1, 0, beta, 2,
// while "beta2" stays one piece because letters and digits are not parted.
std::vector<std::string_view> alnum_pieces(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !is_ascii_alnum(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && is_ascii_alnum(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Bottom-up merge sort: stable, and safe with a comparison that is no strict weak order.
template <class T, class Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  std::vector<T> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are clamped to n, so a short last run merges with whatever is left, or is just
      // copied when its right half is empty.
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      // The right row is taken only when it is strictly less; on a tie the left one goes first,
      // which makes the sort stable.
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = std::move(less(items[j], items[i]) ? items[j++] : items[i++]);
      while (i < mid) buffer[k++] = std::move(items[i++]);
      while (j < hi) buffer[k++] = std::move(items[j++]);
    }
    // Each pass fills every slot of `buffer`, so after the swap `items` is complete and the
    // moved-from rows are only overwritten.
    items.swap(buffer);
  }
}

std::string_view cut_before_plus_or_minus(std::string_view v) {
  return v.substr(0, v.find_first_of("+-"));
}

}  // namespace

// One leading plus is dropped before the digits are read: "+5" gives 5, "++5" gives nothing.
std::optional<std::uint32_t> read_u32_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  return read_digits<std::uint32_t>(piece);
}

// The shorter text is padded with "0", so 1.2 equals 1.2.0, and equal here does not mean the same
// text. Two numeric pieces compare as numbers, putting 1.10 above 1.9; if either is not a number
// that fits 64 bits, the pair compares as bytes.
std::strong_ordering compare_version_strings(std::string_view a, std::string_view b) {
  const auto pa = alnum_pieces(a);
  const auto pb = alnum_pieces(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view x = i < pa.size() ? pa[i] : std::string_view("0");
    const std::string_view y = i < pb.size() ? pb[i] : std::string_view("0");
    const auto nx = read_digits<std::uint64_t>(x);
    const auto ny = read_digits<std::uint64_t>(y);
    std::strong_ordering c = (nx && ny) ? (*nx <=> *ny) : (x <=> y);
    if (c != std::strong_ordering::equal) return c;
  }
  return std::strong_ordering::equal;
}

// Case is ignored, and alpha is tested first, so a text with both words is alpha. "rc" counts only
// after a dash. nullopt says that no marker was found, and the caller picks the channel.
std::optional<LoaderVersionChannel> classify_version_channel(std::string_view version) {
  const std::string lower = text::to_lower(version);
  const auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
  if (has("alpha")) return LoaderVersionChannel::alpha;
  if (has("beta") || has("snapshot") || has("-rc") || has("pre")) return LoaderVersionChannel::beta;
  return std::nullopt;
}

// Less means that `a` goes first. For 1.21 against 1.20.4 the second numbers differ, and 20 <=> 21
// is less, so 1.21 leads. Pieces that are not numbers are dropped, not counted as zero. When all
// numbers agree the texts decide in descending order, so only identical texts come out equal.
std::strong_ordering compare_versions_newest_first(std::string_view a, std::string_view b) {
  const auto numbers = [](std::string_view s) {
    std::vector<std::uint32_t> out;
    for (std::string_view piece : split_any(s, ".-+"))
      if (auto n = read_u32_piece(piece)) out.push_back(*n);
    return out;
  };
  const auto na = numbers(a);
  const auto nb = numbers(b);
  const std::size_t n = std::max(na.size(), nb.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < na.size() ? na[i] : 0;
    const std::uint32_t y = i < nb.size() ? nb[i] : 0;
    if (x != y) return y <=> x;
  }
  return b <=> a;
}

std::vector<LoaderVersionEntry> sort_dedup_loader_versions(std::vector<LoaderVersionEntry> rows) {
  // The version order is not transitive where numbers meet mixed pieces (10 < 1a < 9 < 10), which
  // std::stable_sort may not be given; a merge sort moves every row exactly once per pass whatever
  // the comparison answers, so it ends and keeps every row.
  stable_merge_sort(rows, [](const LoaderVersionEntry& x, const LoaderVersionEntry& y) {
    // Greater goes first, which gives newest first. Rows with the same version compare equal, so a
    // stable one is put ahead of its twin, and the loop below keeps the first it meets.
    const auto c = compare_version_strings(x.version, y.version);
    if (c != std::strong_ordering::equal) return c == std::strong_ordering::greater;
    const bool xs = x.channel == LoaderVersionChannel::stable;
    const bool ys = y.channel == LoaderVersionChannel::stable;
    return xs && !ys;
  });
  std::vector<LoaderVersionEntry> out;
  // Comparing neighbours would not find all duplicates: 1.2 and 1.2.0 tie, so a stable 1.2.0 may
  // stand between a stable 1.2 and a beta 1.2. The set remembers exact texts instead.
  std::set<std::string, std::less<>> seen;
  for (auto& row : rows)
    if (seen.insert(row.version).second) out.push_back(std::move(row));
  return out;
}

// Scans for the literal tags and does no XML parsing. Document order and duplicates are kept, and
// blank entries are dropped. The closing bracket in the opening tag keeps <versions> from
// matching.
std::vector<std::string> parse_maven_versions(std::string_view xml) {
  static constexpr std::string_view open = "<version>";
  static constexpr std::string_view close = "</version>";
  std::vector<std::string> out;
  for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    const std::size_t start = at + open.size();
    const std::size_t end = xml.find(close, start);
    if (end == std::string_view::npos) continue;
    const std::string_view v = text::trim(xml.substr(start, end - start));
    if (!v.empty()) out.emplace_back(v);
  }
  return out;
}

namespace {

// The game line a NeoForge build is numbered after, its patch written out: 21.0.5 -> 1.21.0,
// 26.1.0.5 -> 26.1.0; an April Fools build 0.<snapshot>.<n> -> the snapshot's id.
std::optional<std::string> neoforge_line(std::string_view version) {
  const std::string_view base = text::trim(cut_before_plus_or_minus(version));
  const auto pieces = split_any(base, ".");
  if (pieces.size() < 2) return std::nullopt;
  const auto a = read_digits<std::uint32_t>(pieces[0]);
  // A zero followed by a piece that is no number marks a snapshot build: 0.25w14craftmine.3 gives
  // "25w14craftmine". At least three pieces are needed.
  if (a && *a == 0 && pieces.size() > 2 && !pieces[1].empty() && !read_digits<std::uint32_t>(pieces[1]))
    return std::string(pieces[1]);
  const auto b = read_digits<std::uint32_t>(pieces[1]);
  if (!a || !b) return std::nullopt;
  // From 26 on the build number carries the game's own first number, and the third piece is the
  // patch. Below 26 the leading "1." is added and the third piece is only the build: 21.1.77 gives
  // 1.21.1.
  if (*a >= 26) {
    if (pieces.size() == 2) return std::to_string(*a) + "." + std::to_string(*b);
    const auto c = read_u32_piece(pieces[2]);
    if (!c) return std::nullopt;
    return std::to_string(*a) + "." + std::to_string(*b) + "." + std::to_string(*c);
  }
  return "1." + std::to_string(*a) + "." + std::to_string(*b);
}

}  // namespace

// The game's manifest names a line's first release without its ".0" (1.21, 26.1), so the line's
// patch 0 is left out.
std::optional<std::string> neoforge_game_version(std::string_view version) {
  // The two-dot test limits the cut to a patch: 1.21.0 becomes 1.21 and 26.1.0 becomes 26.1, but
  // 26.0 keeps its zero.
  auto line = neoforge_line(version);
  if (line && line->ends_with(".0") && std::count(line->begin(), line->end(), '.') == 2) line->resize(line->size() - 2);
  return line;
}
bool neoforge_build_matches_game(std::string_view version, std::string_view game) {
  const auto g = neoforge_line(version);
  if (!g) return false;
  // The dot after the head makes the match stop at a whole number, so 1.2 is no prefix of 1.21.0.
  const auto prefix_dot = [](std::string_view whole, std::string_view head) {
    return whole.size() > head.size() && whole.starts_with(head) && whole[head.size()] == '.';
  };
  if (*g == game || prefix_dot(*g, game) || prefix_dot(game, *g)) return true;
  if (game.starts_with("1.")) {
    const std::string_view rest = game.substr(2);
    const std::string_view base = cut_before_plus_or_minus(version);
    return prefix_dot(base, rest) || base == rest;
  }
  return false;
}

std::string neoforge_snapshot_game_version(std::string_view version, std::string_view fallback) {
  static constexpr std::string_view marker = "+snapshot-";
  const std::size_t at = version.rfind(marker);
  if (at == std::string_view::npos) return std::string(fallback);
  const std::string_view digits = version.substr(at + marker.size());
  if (!text::is_ascii_digits(digits)) return std::string(fallback);
  const auto g = neoforge_game_version(version);
  if (!g) return std::string(fallback);
  const auto pieces = split_any(*g, ".");
  if (pieces.size() < 2) return std::string(fallback);
  return std::string(pieces[0]) + "." + std::string(pieces[1]) + "-snapshot-" + std::string(digits);
}

// "fabric-loader-0.16.0-1.21" with game 1.21 gives "0.16.0". If the id does not end in the game
// version, it comes back whole, prefix included.
std::string fabric_loader_version_from_id(std::string_view id, std::string_view game) {
  std::string_view rest = id;
  if (rest.starts_with("fabric-loader-")) rest.remove_prefix(std::string_view("fabric-loader-").size());
  const std::string ending = "-" + std::string(game);
  if (rest.ends_with(ending)) return std::string(rest.substr(0, rest.size() - ending.size()));
  return std::string(id);
}

namespace {

std::optional<std::pair<std::string, std::string>> split_loader_id(std::string_view id, std::string_view marker) {
  const std::size_t at = id.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = id.substr(at + marker.size());
  // Cuts at a second marker, if there is one; otherwise find gives npos and the rest stays as it
  // is.
  rest = rest.substr(0, rest.find(marker));
  const std::string_view game = text::trim(id.substr(0, at));
  const std::string_view loader = text::trim(rest);
  if (game.empty() || loader.empty()) return std::nullopt;
  return std::pair{std::string(game), std::string(loader)};
}

}  // namespace

// "1.20.1-forge-47.2.0" gives 1.20.1 and 47.2.0. A "-neoforge-" id does not contain this marker
// and yields nullopt.
std::optional<std::pair<std::string, std::string>> split_forge_version_id(std::string_view id) {
  return split_loader_id(id, "-forge-");
}

std::optional<std::pair<std::string, std::string>> split_neoforge_version_id(std::string_view id) {
  return split_loader_id(id, "-neoforge-");
}

// Tells whether an id can serve as a single folder name; removal relies on it before joining
// paths. The first test refuses the empty text, "." and "..", and anything else made only of dots
// and spaces.
bool is_plain_version_id(std::string_view id) {
  if (id.find_first_not_of(". ") == std::string_view::npos) return false;
  // The explicit length 4 keeps the NUL in the set, as a view built from the bare literal would
  // end before it. The colon is refused because it can name a drive or a stream on Windows.
  return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace tarnwick::versions
