/*
 * Checks how command-line arguments become start-up requests: a pack file to open or a profile to
 * launch. The parsing functions are tested first, each with a table of arguments and expected
 * results. The last test then joins them up: a capture function scans the arguments and fills a
 * pending slot, and take_pending_value hands the value out and empties the slot. Since that test
 * uses the same two slots throughout, each step relies on the one before having emptied them.
 */
#include "services/startup/startup_requests.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tarnwick::startup;

// Surrounding blanks go first, then one pair of quotes, and a lone quote is no pair, so it stays.
// An unquoted leading dash marks an option and gives no path, but "-x" inside quotes is a file
// name. A file: address is percent-decoded, its scheme matches in any case, and its host must be
// empty or localhost.
TEST(StartupRequests, ArgumentsToPaths) {
  struct Case {
    std::string arg;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"/home/p/pack.mrpack", "/home/p/pack.mrpack"},
      {"  \"/home/p/my pack.mrpack\"  ", "/home/p/my pack.mrpack"},
      {"\"", "\""},
      {"\"-x\"", "-x"},
      {"--launch-profile", std::nullopt},
      {"   ", std::nullopt},
      {"\" \"", std::nullopt},
      {"file:///home/p/a%20b.mrpack", "/home/p/a b.mrpack"},
      {"FiLe:///tmp/x.MRPACK", "/tmp/x.MRPACK"},
      {"file://localhost/tmp/x.mrpack", "/tmp/x.mrpack"},
      {"file://otherhost/tmp/x.mrpack", std::nullopt},
      {"file:%zz", std::nullopt},
      {"relative.mrpack", "relative.mrpack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto p = arg_to_path(c.arg);
    // Presence is compared first and fatally, so *c.path below is read only when both sides hold a
    // value.
    ASSERT_EQ(p.has_value(), c.path.has_value());
    if (p) {
      EXPECT_EQ(p->string(), *c.path);
    }
  }
}

// The ending must be a real extension in any letter case. "/a/.mrpack" is a bare name starting
// with a dot, and a trailing slash leaves no file name, so neither counts.
TEST(StartupRequests, MrpackExtension) {
  EXPECT_TRUE(is_mrpack_path("/a/b.mrpack"));
  EXPECT_TRUE(is_mrpack_path("/a/b.MrPaCk"));
  EXPECT_FALSE(is_mrpack_path("/a/b.mrpack.zip"));
  EXPECT_FALSE(is_mrpack_path("/a/b.mrpac"));
  EXPECT_FALSE(is_mrpack_path("/a/.mrpack"));
  EXPECT_FALSE(is_mrpack_path("/a/mrpack"));
  EXPECT_FALSE(is_mrpack_path("/a/b.mrpack/"));
}

// The id may be joined by "=", by a blank or by nothing, or be the next argument, and is trimmed.
// A next argument starting with a dash is not taken as the id, but the scan goes on:
// "--launch-profile", "-x", "--launch-profile=y" yields "y". The option name itself is
// case-sensitive.
TEST(StartupRequests, LaunchProfileArguments) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {{"--launch-profile=abc"}, "abc"},
      {{"--launch-profile abc"}, "abc"},
      {{"--launch-profileabc"}, "abc"},
      {{"--launch-profile", "  abc  "}, "abc"},
      {{"--launch-profile"}, std::nullopt},
      {{"--launch-profile="}, std::nullopt},
      {{"--launch-profile", "-x"}, std::nullopt},
      {{"--launch-profile", "-x", "--launch-profile=y"}, "y"},
      {{"--Launch-Profile=abc"}, std::nullopt},
      {{"pack.mrpack", "--launch-profile", "p1"}, "p1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(find_launch_profile(c.args), c.id);
  }
}

TEST(StartupRequests, CaptureAndTakeOnce) {
  PendingMrpackPath mrpack;
  PendingProfileLaunch launch;
  // The mrpack scan stops at the first argument that is an option.
  std::vector<std::string> args = {"--launch-profile", "p1", "/tmp/x.mrpack"};
  capture_startup_mrpack(mrpack, args);
  capture_startup_launch_profile(launch, args);
  EXPECT_EQ(take_pending_value(mrpack), std::nullopt);
  EXPECT_EQ(take_pending_value(launch), "p1");
  // The first take emptied the slot, so a request is acted on once.
  EXPECT_EQ(take_pending_value(launch), std::nullopt);

  // A plain argument of another type is passed over without ending the scan, and the first pack
  // wins: b.mrpack is kept and c.mrpack ignored.
  std::vector<std::string> packs = {"/tmp/readme.txt", "/tmp/b.mrpack", "/tmp/c.mrpack"};
  capture_startup_mrpack(mrpack, packs);
  EXPECT_EQ(take_pending_value(mrpack), "/tmp/b.mrpack");
  EXPECT_EQ(take_pending_value(mrpack), std::nullopt);

  // Bytes that are not UTF-8 neither stop the scan nor survive as such.
  std::vector<std::string> odd = {"/tmp/\xff\xfe.mrpack"};
  capture_startup_mrpack(mrpack, odd);
  // Each of the two bad bytes turns into one replacement character, three bytes long in UTF-8.
  EXPECT_EQ(take_pending_value(mrpack), "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.mrpack");

  // A profile id is text: bytes that are not UTF-8 name none, so nothing reaches the front end.
  const std::vector<std::string> odd_ids[] = {{"--launch-profile=p\xff"}, {"--launch-profile", "p\xff"}};
  // The slot was emptied above, so an empty take here shows that the capture stored nothing.
  for (const auto& ids : odd_ids) {
    capture_startup_launch_profile(launch, ids);
    EXPECT_EQ(take_pending_value(launch), std::nullopt) << ids.back();
  }
}

}  // namespace
