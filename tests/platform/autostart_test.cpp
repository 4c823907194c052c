#include "platform/autostart.hpp"

#include <gtest/gtest.h>


#include "support/temp_dir.hpp"

namespace tarnwick::platform::autostart {
namespace {

namespace fs = std::filesystem;

TEST(Autostart, EntryFollowsTheSetting) {
  testing::TempDir dir("autostart");
  const fs::path folder = dir / "config" / "autostart";
  const fs::path exe = "/opt/Tarnwick/tarnwick";

  auto s = sync(folder, exe, false);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, Step::none);
  EXPECT_FALSE(fs::exists(entry_path(folder)));

  s = sync(folder, exe, true);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, Step::create);
  const auto text = testing::read_file(folder / "Tarnwick.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text->find("\nName=Tarnwick\n"), std::string::npos);
  EXPECT_NE(text->find("\nExec=\"/opt/Tarnwick/tarnwick\"\n"), std::string::npos);
  EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "Tarnwick.desktop");  // no temporary left

  // Already in place: nothing is written.
  testing::write_file(entry_path(folder), "kept");
  s = sync(folder, exe, true);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, Step::none);
  EXPECT_EQ(testing::read_file(entry_path(folder)), "kept");

  s = sync(folder, exe, false);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, Step::remove);
  EXPECT_FALSE(fs::exists(entry_path(folder)));
}

TEST(Autostart, SyncPlan) {
  const std::expected<bool, std::string> unknown = std::unexpected("cannot tell");
  EXPECT_EQ(plan(true, true), Step::none);
  EXPECT_EQ(plan(false, false), Step::none);
  EXPECT_EQ(plan(false, true), Step::create);
  EXPECT_EQ(plan(true, false), Step::remove);
  EXPECT_EQ(plan(unknown, true), Step::create);
  EXPECT_EQ(plan(unknown, false), Step::none);
}

TEST(Autostart, ExecQuotesAndEscapesThePath) {
  const std::string entry = desktop_entry("/home/a b/100%/x\"y$z\\w");
  EXPECT_NE(entry.find("\nExec=\"/home/a b/100%%/x\\\\\"y\\\\$z\\\\\\\\w\"\n"), std::string::npos) << entry;
}

TEST(Autostart, FolderIsTheConfigurationFolders) {
  Folders folders;
  folders.config = "/cfg";
  EXPECT_EQ(autostart_dir(folders), fs::path("/cfg/autostart"));
  EXPECT_EQ(autostart_dir(Folders{}), fs::path("/.config/autostart"));  // no usable home folder
}

}  // namespace
}  // namespace tarnwick::platform::autostart
