// The desktop opener starts `xdg-open` from PATH with the path as its only argument.
#include <gtest/gtest.h>

#include "platform/opener.hpp"
#include "recording_opener.hpp"

namespace fsys = std::filesystem;
using tarnwick::testing::RecordingXdgOpen;
using tarnwick::testing::EnvGuard;
using tarnwick::testing::TempDir;
namespace platform = tarnwick::platform;

namespace {

TEST(Opener, StartsXdgOpenWithThePath) {
  TempDir dir("opener");
  // The recorder goes on PATH before the opener runs, since `xdg-open` is looked up there at the
  // call.
  RecordingXdgOpen xdg(dir.path());
  const fsys::path target = dir / "a folder with spaces";
  ASSERT_TRUE(platform::system_opener().open(target));
  // The script prints each argument on its own line, so a path split at its spaces would give
  // several lines instead of one.
  EXPECT_EQ(xdg.wait_for_call(), target.string() + "\n");
}

TEST(Opener, RelativePathStartingWithADashIsNotAnOption) {
  TempDir dir("opener");
  RecordingXdgOpen xdg(dir.path());
  ASSERT_TRUE(platform::system_opener().open("-help"));
  EXPECT_EQ(xdg.wait_for_call(), "./-help\n");
}

TEST(Opener, MissingProgramIsAnError) {
  TempDir dir("opener");
  std::expected<void, std::string> r;
  {
    // PATH is this empty folder alone, so no `xdg-open` can be found. `r` is declared outside the
    // block so that the checks run after the guard is gone.
    EnvGuard path("PATH", dir.path().native());
    r = platform::system_opener().open("/tmp");
  }
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
