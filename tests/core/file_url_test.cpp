/*
 * Runs two tables of pack locations through the conversion from a file URL to a local path. The
 * first uses the rules of the running system, where the result may be absent; the second uses the
 * Windows rules, which work on plain strings.
 */
#include "core/file_url.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tarnwick::path_from_file_url;
using tarnwick::windows_path_from_file_url;

TEST(FileUrl, PackLocationsOnThisSystem) {
  struct Case {
    std::string arg;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"file:///home/u/My%20Packs/p.mrpack", "/home/u/My Packs/p.mrpack"},
      {"  file:///tmp/a.mrpack \n", "/tmp/a.mrpack"},
      {"file://localhost/tmp/a.mrpack", "/tmp/a.mrpack"},
      {"file:///home/u/Паки/p.mrpack", "/home/u/Паки/p.mrpack"},
      // Another host names no local file.
      {"file://server/share/p.mrpack", std::nullopt},
      // Only the exact lower-case prefix is a URL; anything else is a path as written.
      {"FILE:///tmp/a.mrpack", "FILE:///tmp/a.mrpack"},
      {"  /home/u/packs/p.mrpack  ", "/home/u/packs/p.mrpack"},
      {"relative/p%20q.mrpack", "relative/p%20q.mrpack"},
      {"file:///", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto p = path_from_file_url(c.arg);
    // Stops the test when only one side has a value, so *c.path below is read only when it exists.
    ASSERT_EQ(p.has_value(), c.path.has_value());
    if (p) {
      EXPECT_EQ(p->native(), *c.path);
    }
  }
}

TEST(FileUrl, PackLocationsOnWindowsStayAsTheyWere) {
  struct Case {
    std::string arg;
    std::string path;
  };
  // Escapes stay encoded and a host becomes the first folder. Slashes turn into backslashes only
  // where a prefix was removed, so "C:/packs/p.mrpack" keeps its own.
  const std::vector<Case> cases = {
      {"file:///C:/Users/a%20b/p.mrpack", "C:\\Users\\a%20b\\p.mrpack"},
      {"file://server/share/p.mrpack", "server\\share\\p.mrpack"},
      {"  C:/packs/p.mrpack  ", "C:/packs/p.mrpack"},
      {"FILE:///C:/p.mrpack", "FILE:///C:/p.mrpack"},
      {"file:///", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(windows_path_from_file_url(c.arg), c.path);
  }
}

}  // namespace
