#include "core/gitignore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::gitignore {
namespace {

struct GitignoreCase {
  std::vector<std::string> lines;
  std::string path;
  bool is_dir;
  bool ignored;
};

TEST(Gitignore, Table) {
  const std::vector<std::string> defaults = {"config.json", "settings.json", "logs/", "crash-reports/", ".cache/",
                                             "cache/",      "natives/",      "libraries/", ".fabric/", ".quilt/",
                                             "*.log"};
  auto with_defaults = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = defaults;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const std::vector<GitignoreCase> cases = {
      // case-sensitive: Logs/ leaves logs alone
      {{"Logs/"}, "logs", true, false},
      {{"Logs/"}, "Logs", true, true},
      // a file inside an ignored folder, tested directly: its parent decides
      {defaults, "logs/debug.txt", false, true},
      // a re-inclusion of the path itself comes before its parents
      {with_defaults({"!logs/latest.log"}), "logs/latest.log", false, false},
      {with_defaults({"!logs/latest.log"}), "logs", true, true},
      // defaults at any depth
      {defaults, "config/mymod/config.json", false, true},
      {defaults, "config/mymod/cache", true, true},
      {defaults, "deep/a/b.log", false, true},
      {defaults, "config/options.txt", false, false},
      // trailing "/" matches folders only
      {{"cache/"}, "cache", false, false},
      {{"*"}, "anything/at/all", false, true},
      {{"*.jar"}, "mods/a.jar", false, true},
      {{"*.jar"}, "mods/a.jarx", false, false},
      {{"?.txt"}, "a.txt", false, true},
      {{"?.txt"}, "ab.txt", false, false},
      {{"[a-c].txt"}, "b.txt", false, true},
      {{"[a-c].txt"}, "d.txt", false, false},
      {{"[!a-c].txt"}, "d.txt", false, true},
      // anchoring: a "/" before the end roots the pattern
      {{"/mods"}, "mods", true, true},
      {{"/mods"}, "x/mods", true, false},
      {{"a/b"}, "a/b", false, true},
      {{"a/b"}, "x/a/b", false, false},
      {{"mods"}, "x/mods", true, true},
      {{"a/*.txt"}, "a/b/c.txt", false, false},  // "*" never crosses "/"
      // "**"
      {{"**/cache"}, "cache", true, true},
      {{"**/cache"}, "a/b/cache", true, true},
      {{"a/**"}, "a/b/c", false, true},
      {{"a/**"}, "a", true, false},
      {{"a/**/z"}, "a/z", false, true},
      {{"a/**/z"}, "a/b/c/z", false, true},
      // an unclosed "[" is a plain character
      {{"[abc"}, "[abc", false, true},
      {{"[abc"}, "a", false, false},
      // the last matching line decides; a pattern given twice changes nothing
      {{"*.txt", "!keep.txt"}, "keep.txt", false, false},
      {{"!keep.txt", "*.txt"}, "keep.txt", false, true},
      {{"*.txt", "*.txt"}, "a.txt", false, true},
      // comments and escapes
      {{"#a.txt"}, "#a.txt", false, false},
      {{"\\#a.txt"}, "#a.txt", false, true},
      {{}, "a", false, false},
  };
  for (const GitignoreCase& c : cases) {
    Matcher m;
    for (const auto& l : c.lines) m.add(l);
    std::string lines;
    for (const auto& l : c.lines) lines += "'" + l + "' ";
    EXPECT_EQ(m.ignored(c.path, c.is_dir), c.ignored) << lines << "vs " << c.path << (c.is_dir ? " (dir)" : "");
  }
}

}  // namespace
}  // namespace tarnwick::gitignore
