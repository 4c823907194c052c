// Opening the game folder or a profile's folder: the folder is made, then `xdg-open` gets its path.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "platform/recording_opener.hpp"
#include "services/settings/open_folders.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;

namespace {

// Runs the folder-opening calls through the real system opener and checks what reached `xdg-open`.
// The base fixture supplies the launcher home, and the recorder is built from its root, which
// exists by then because bases are constructed first. A test calls the service, then reads the
// recorded call with wait_for_call(): the path and a newline.
class OpenFolders : public tarnwick::testing::LauncherHome {
protected:
  tarnwick::testing::RecordingXdgOpen xdg{root.path()};
};

TEST_F(OpenFolders, GameFolderIsCreatedAndOpened) {
  ASSERT_TRUE(open_game_folder(folders, std::nullopt, platform::system_opener()));
  EXPECT_TRUE(fsys::is_directory(default_game()));
  EXPECT_EQ(xdg.wait_for_call(), default_game().string() + "\n");
}

TEST_F(OpenFolders, CustomGameFolderIsOpenedInsteadOfTheDefault) {
  Settings s = default_settings();
  // The padding spaces are missing from the expected path, so the stored text must be trimmed
  // before use.
  s.game_directory = " " + (root / "custom" / "games").string() + " ";
  ASSERT_TRUE(write_settings(folders, s));
  ASSERT_TRUE(open_game_folder(folders, std::nullopt, platform::system_opener()));
  EXPECT_EQ(xdg.wait_for_call(), (root / "custom" / "games").string() + "\n");
  EXPECT_FALSE(fsys::exists(default_game()));
}

TEST_F(OpenFolders, ProfileFolderIsOpenedUnchanged) {
  const auto dir = make_profile(default_game() / "instances", "My Build", "p1");
  ASSERT_TRUE(open_profile_folder(folders, "p1", platform::system_opener()));
  EXPECT_EQ(xdg.wait_for_call(), dir.string() + "\n");
  // Directory order is unspecified, so this relies on config.json being the sole entry.
  EXPECT_EQ(fsys::directory_iterator(dir)->path().filename(), "config.json");
}

TEST_F(OpenFolders, GameFolderWithAProfileIdOpensThatProfile) {
  // The folder is named "B" but the id is "p2", so the lookup has to go by id.
  const auto dir = make_profile(default_game() / "instances", "B", "p2");
  ASSERT_TRUE(open_game_folder(folders, "p2", platform::system_opener()));
  EXPECT_EQ(xdg.wait_for_call(), dir.string() + "\n");
}

}  // namespace
