#pragma once
// A path matcher with the syntax and meaning of git's ignore files, rooted at one folder.
//
//   "#..." is a comment; "!" re-includes; a trailing "/" matches folders only; a "/" anywhere else
//   anchors the pattern at the root, without one it matches a name at any depth; "*" and "?" never
//   cross a "/", "[a-c]" / "[!a-c]" are classes, "**/", "/**" and "/**/" span folders; "\" escapes the
//   next character. Matching is case-sensitive and bytewise; an unclosed "[" is a plain character.
//
// `ignored` tests the path itself, then each parent folder from the nearest upward; the first of them
// on which some line decides (the last matching line) gives the answer.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::gitignore {

class Matcher {
 public:
  // Adds one line; blank lines and comments add nothing.
  void add(std::string_view line);

  // `path` is relative to the root with "/" between its parts.
  bool ignored(std::string_view path, bool is_dir) const;

 private:
  struct Rule {
    std::string pattern;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;
  };
  // +1 excluded, -1 re-included, 0 no line decides.
  int decide(std::string_view path, bool is_dir) const;
  std::vector<Rule> rules_;
};

// The glob match of one pattern against one text, "/" being special as in git's path matching.
bool wildmatch(std::string_view pattern, std::string_view text);

}  // namespace tarnwick::gitignore
