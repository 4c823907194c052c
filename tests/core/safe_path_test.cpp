/*
 * Runs a table of names through make_safe_relative and checks that each one is either refused or
 * becomes a relative path with forward slashes that lands below the root it is joined to.
 */
#include "core/safe_path.hpp"

#include <gtest/gtest.h>

namespace tarnwick::fs {
namespace {

TEST(SafeRelativePath, ContainmentTable) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> generic;  // nothing: refused
  };
  // A backslash separates just as a slash does, so "..\\x" is refused like "../x". The last name
  // needs its explicit length of 3: built from the literal alone, the view would end before the
  // NUL and hold only "a".
  const Case cases[] = {
      {"lib/x64/native.dll", "lib/x64/native.dll"},
      {"lib\\x64\\native.dll", "lib/x64/native.dll"},
      {"./a//b/./c", "a/b/c"},
      {"dir/", "dir"},
      {"a..b/..c", "a..b/..c"},  // dots inside a name are fine
      {"...", "..."},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"..\\x", std::nullopt},
      {"a/../b", std::nullopt},  // no ".." at all, even when it would stay inside
      {"a\\..\\..\\b", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\root", std::nullopt},
      {"\\\\server\\share", std::nullopt},
      {"C:", std::nullopt},
      {"C:/x", std::nullopt},
      {"c:x", std::nullopt},
      {"", std::nullopt},
      {"./", std::nullopt},
      {std::string_view("a\0b", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = make_safe_relative(c.name);
    if (c.generic) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->generic(), *c.generic) << c.name;
      EXPECT_EQ(r->under("/root/t").generic_string(), "/root/t/" + std::string(*c.generic));
    } else {
      EXPECT_FALSE(r) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarnwick::fs
