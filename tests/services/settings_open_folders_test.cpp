// Opening folders: the refusals, with an opener that records instead of starting anything.
#include <gtest/gtest.h>

#include "services/settings/open_folders.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"
#include "support/fake_opener.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;

namespace {

// Checks which error text each refused or failed opening gives, and what is left on disk
// afterwards. Tests set the fake's fail text to make the opener itself fail, and read its opened
// list to see what got through.
class OpenFolderErrors : public tarnwick::testing::LauncherHome {
protected:
  tarnwick::testing::FakeOpener opener;
};

TEST_F(OpenFolderErrors, MissingProfilesAreRefusedAndNothingIsCreated) {
  // An unknown id, two path-like ids and an empty one all get the same answer, from both
  // functions.
  for (const char* id : {"ghost", "..", "a/b", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(open_profile_folder(folders, id, opener).error(), "Папка сборки не найдена");
    EXPECT_EQ(open_game_folder(folders, id, opener).error(), "Папка сборки не найдена");
  }
  // Even open_game_folder must not create the default folder when it was given an id.
  EXPECT_FALSE(fsys::exists(default_game()));
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(OpenFolderErrors, FailuresOfTheFolderAndTheOpener) {
  opener.fail = "No such file or directory";
  EXPECT_EQ(open_game_folder(folders, std::nullopt, opener).error(), "Не удалось открыть проводник: No such file or directory");
  EXPECT_TRUE(fsys::is_directory(default_game()));  // the folder stays made

  // With the opener working again, the errors below must come from the folder steps.
  opener.fail.reset();
  Settings s = default_settings();
  // A regular file as the parent makes creating "games" fail.
  tarnwick::testing::write_file(root / "file", "x");
  s.game_directory = (root / "file" / "games").string();
  ASSERT_TRUE(write_settings(folders, s));
  auto r = open_game_folder(folders, std::nullopt, opener);
  // Only the prefix is compared, since system error text follows it.
  EXPECT_EQ(r.error().rfind("Не удалось создать папку игры: ", 0), 0u) << r.error();

  // A profile folder whose name is not UTF-8 (settings texts always are).
  ASSERT_TRUE(write_settings(folders, default_settings()));
  // The byte 0xFF cannot occur in UTF-8.
  make_profile(default_game() / "instances", "bad-\xff-name", "p");
  EXPECT_EQ(open_profile_folder(folders, "p", opener).error(), "Путь к папке сборки не в UTF-8");
  EXPECT_EQ(open_game_folder(folders, "p", opener).error(), "Путь к папке игры не в UTF-8");
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
