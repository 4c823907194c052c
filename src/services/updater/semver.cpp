/*
 * Parses a version text by cutting it from the back: build metadata goes at the first "+", the
 * pre-release at the first "-" of what is left, and the remainder must be exactly three numeric
 * parts. Comparison walks the parsed fields in order of weight and relies on the parser's refusal
 * of leading zeros, so a SemVer filled in by other means must keep that rule.
 */
#include "services/updater/semver.hpp"

#include <charconv>

namespace tarnwick::updater {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// from_chars reports a value above 64 bits as an error, so an oversized part gives nothing instead
// of a wrapped number. "0" passes, "01" does not.
std::optional<std::uint64_t> numeric_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty piece,
// which the callers' checks refuse. The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  SemVer v;
  // Build metadata is cut off before the pre-release is looked for, because it may hold a "-"
  // itself: "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split_dots(build)) {
      if (!identifier_chars(id)) return std::nullopt;
    }
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split_dots(text.substr(dash + 1))) {
      // The leading-zero rule binds only all-digit identifiers: "beta.01" is refused, "beta.01a"
      // passes.
      if (!identifier_chars(id) || (all_digits(id) && !numeric_part(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  auto major = numeric_part(core[0]);
  auto minor = numeric_part(core[1]);
  auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      // Numeric identifiers have no leading zeros, so the longer one is the greater.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      // The lengths are equal here, so text order is numeric order.
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier ranks below one with letters: "1.0.0-1" comes before "1.0.0-alpha".
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // With all shared identifiers equal, the longer list ranks higher: "alpha" comes before
  // "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace tarnwick::updater
