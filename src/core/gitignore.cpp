/*
 * Turns ignore-file lines into rules and tells whether a path is excluded by them. Adding a line
 * moves its markers into flags and stores the bare glob; a query climbs from the path to its
 * parent folders, and at each level the rules are scanned backwards and their globs go to a
 * recursive matcher. The order of the rules carries meaning, so lines have to be added in the
 * order of the file.
 */
#include "core/gitignore.hpp"

namespace tarnwick::gitignore {
namespace {

// The end of a class that starts at p[i] == '[', or npos when it is not closed.
std::size_t class_end(std::string_view p, std::size_t i) {
  std::size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a "]" first is a member
  for (; j < p.size(); ++j) {
    if (p[j] == '\\' && j + 1 < p.size()) {
      ++j;
      continue;
    }
    if (p[j] == ']') return j;
  }
  return std::string_view::npos;
}

// Negation is applied last: for "!a-c" and 'b' the hit equals negate, so the answer is false.
// Bounds compare as unsigned bytes, which puts values above 127 after ASCII. A "-" at the very end
// has no upper bound and counts as a plain member.
bool class_matches(std::string_view cls, char c) {
  // cls is the text between "[" and "]".
  std::size_t i = 0;
  bool negate = false;
  if (i < cls.size() && (cls[i] == '!' || cls[i] == '^')) {
    negate = true;
    ++i;
  }
  bool hit = false;
  bool first = true;
  while (i < cls.size()) {
    char lo = cls[i];
    if (lo == '\\' && i + 1 < cls.size()) lo = cls[++i];
    else if (lo == ']' && !first) break;
    first = false;
    ++i;
    char hi = lo;
    if (i + 1 < cls.size() && cls[i] == '-') {
      hi = cls[i + 1];
      if (hi == '\\' && i + 2 < cls.size()) {
        hi = cls[i + 2];
        ++i;
      }
      i += 2;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi)) hit = true;
  }
  return hit != negate;
}

bool match_at(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      const bool double_star = pi + 1 < p.size() && p[pi + 1] == '*';
      if (double_star && (pi == 0 || p[pi - 1] == '/') && (pi + 2 == p.size() || p[pi + 2] == '/')) {
        if (pi + 2 == p.size()) return true;  // "/**" or "**": everything below
        // "**/": zero or more whole folders.
        const std::size_t rest = pi + 3;
        if (match_at(p, rest, t, ti)) return true;
        for (std::size_t k = ti; k < t.size(); ++k)
          if (t[k] == '/' && match_at(p, rest, t, k + 1)) return true;
        return false;
      }
      while (pi < p.size() && p[pi] == '*') ++pi;  // a run of stars is one star
      // Tries the empty stretch first, then longer ones. The rest is tried at a "/" or at the end
      // before giving up, so "a*" matches "a".
      for (std::size_t k = ti;; ++k) {
        if (match_at(p, pi, t, k)) return true;
        if (k >= t.size() || t[k] == '/') return false;
      }
    }
    if (ti >= t.size()) return false;
    if (c == '?') {
      if (t[ti] == '/') return false;
      ++pi;
      ++ti;
      continue;
    }
    if (c == '[') {
      const std::size_t end = class_end(p, pi);
      if (end != std::string_view::npos) {
        if (t[ti] == '/' || !class_matches(p.substr(pi + 1, end - pi - 1), t[ti])) return false;
        pi = end + 1;
        ++ti;
        continue;
      }
      // unclosed: a plain "["
    }
    char lit = c;
    if (c == '\\' && pi + 1 < p.size()) lit = p[++pi];
    if (t[ti] != lit) return false;
    ++pi;
    ++ti;
  }
  return ti == t.size();
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text) { return match_at(pattern, 0, text, 0); }

void Matcher::add(std::string_view line) {
  if (line.empty() || line.front() == '#') return;
  Rule r;
  if (line.front() == '!') {
    r.negated = true;
    line.remove_prefix(1);
  }
  if (!line.empty() && line.back() == '/') {
    r.dir_only = true;
    while (!line.empty() && line.back() == '/') line.remove_suffix(1);
  }
  if (line.empty()) return;
  // Tested after the trailing slashes are gone, so "docs/" still matches at any depth. "/docs"
  // becomes anchored and then loses its slash, because relative paths have none in front.
  r.anchored = line.find('/') != std::string_view::npos;
  if (r.anchored && line.front() == '/') line.remove_prefix(1);
  r.pattern.assign(line);
  rules_.push_back(std::move(r));
}

int Matcher::decide(std::string_view path, bool is_dir) const {
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (wildmatch(it->pattern, it->anchored ? path : base)) return it->negated ? -1 : 1;
  }
  return 0;
}

bool Matcher::ignored(std::string_view path, bool is_dir) const {
  if (path.empty() || path == ".") return false;
  for (;;) {
    // With the rule "build/", "build/a.o" gets 0 as a file; then "build" is tried as a folder and
    // gives 1.
    if (const int d = decide(path, is_dir)) return d > 0;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    path = path.substr(0, slash);
    is_dir = true;
  }
}

}  // namespace tarnwick::gitignore
