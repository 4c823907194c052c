// Data and game folders, and finding a profile's folder by its id.
#include <gtest/gtest.h>

#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;
using tarnwick::testing::write_file;

namespace {

// Checks how the data folder, the game folder and a profile's folder are worked out from a Folders
// value, the settings file and the profiles on disk. Expected paths are built from the fixture's
// default game folder, while the tests vary the setting or the profile configs. Lookup by id tries
// a folder of that name, then the ids inside the configs, and otherwise answers the path where
// such a profile would be, provided the id is a plain folder name. Several tests also check that
// asking for a path leaves the disk untouched.
class FolderPaths : public tarnwick::testing::LauncherHome {
protected:
  fsys::path instances() const { return default_game() / "instances"; }
};

TEST_F(FolderPaths, DataFolderIsTheGivenOneAndItsAbsenceAnError) {
  EXPECT_EQ(*launcher_data_dir(folders), data());
  // Default-constructed, so it holds no data folder and whatever depends on one must report an
  // error.
  const tarnwick::Folders unknown;
  EXPECT_EQ(launcher_data_dir(unknown).error(), "Не удалось получить папку данных");
  EXPECT_EQ(resolve_game_dir(unknown, std::nullopt).error(), "Не удалось получить системную папку данных");
  EXPECT_EQ(resolve_game_dir(unknown, "  ").error(), "Не удалось получить системную папку данных");
  EXPECT_EQ(*resolve_game_dir(unknown, "/custom"), fsys::path("/custom"));  // a custom folder never fails
  EXPECT_EQ(instances_dir(unknown).error(), "Не удалось получить системную папку данных");
  EXPECT_EQ(resolve_profile_dir(unknown, "p").error(), "Не удалось получить системную папку данных");
  EXPECT_FALSE(fsys::exists(root / "data"));
}

TEST_F(FolderPaths, GameFolderTrimsTheSettingAndKeepsRelativeValues) {
  EXPECT_EQ(*resolve_game_dir(folders, std::nullopt), default_game());
  EXPECT_EQ(*resolve_game_dir(folders, ""), default_game());
  // U+3000 is the ideographic space, so trimming has to cover Unicode white space and not just
  // ASCII. A value of nothing but white space counts as unset.
  EXPECT_EQ(*resolve_game_dir(folders, " \t\u3000\n"), default_game());
  EXPECT_EQ(*resolve_game_dir(folders, "  /games/mc  "), fsys::path("/games/mc"));
  EXPECT_EQ(*resolve_game_dir(folders, "rel/games"), fsys::path("rel/games"));
  EXPECT_FALSE(fsys::exists(default_game()));  // nothing is created
}

TEST_F(FolderPaths, DerivedFoldersFollowTheCurrentSettings) {
  EXPECT_EQ(*instances_dir(folders), default_game() / "instances");
  // The spaces inside the quotes show that a value read from the file is trimmed as well. Writing
  // the file directly also shows that the folder functions pick up the new value on their next
  // call.
  write_file(data() / "settings.json", "{\"game_directory\": \" " + (root / "g").string() + " \"}");
  EXPECT_EQ(*game_dir(folders), root / "g");
  EXPECT_EQ(*game_versions_dir(folders), root / "g" / "versions");
  EXPECT_EQ(*game_libraries_dir(folders), root / "g" / "libraries");
  EXPECT_EQ(*instances_dir(folders), root / "g" / "instances");
}

TEST_F(FolderPaths, ProfileLookupByFolderNameAndByConfig) {
  make_profile(instances(), "abc", "other-id");          // named after the id: wins whatever it says
  make_profile(instances(), "My Build", "id-1");
  make_profile(instances(), "Copy A", "dup");
  make_profile(instances(), "Copy B", "dup");
  const auto bak_only = instances() / "Bak only";
  // An unparsable main config is what makes the lookup turn to the backup, which carries the id
  // from-bak.
  write_file(bak_only / "config.json", "{ not json");
  write_file(bak_only / "config.json.bak", config_text("from-bak"));
  const auto other_main = instances() / "Other main";
  write_file(other_main / "config.json", config_text("main-id"));
  write_file(other_main / "config.json.bak", config_text("bak-id"));
  write_file(instances() / "loose-file", config_text("loose"));
  // Valid JSON with an id but without the other keys make_profile writes. It does not count as a
  // profile's config, so looking up nokey gives the fallback path and not this folder.
  write_file(instances() / "Missing key" / "config.json", "{\"id\":\"nokey\"}");

  EXPECT_EQ(*resolve_profile_dir(folders, "abc"), instances() / "abc");
  EXPECT_EQ(*resolve_profile_dir(folders, "id-1"), instances() / "My Build");
  EXPECT_EQ(*resolve_profile_dir(folders, "from-bak"), bak_only);
  EXPECT_EQ(*resolve_profile_dir(folders, "main-id"), other_main);
  // config.json parsed with another id: its backup is not consulted.
  EXPECT_EQ(*resolve_profile_dir(folders, "bak-id"), instances() / "bak-id");
  EXPECT_EQ(*resolve_profile_dir(folders, "nokey"), instances() / "nokey");
  EXPECT_EQ(*resolve_profile_dir(folders, "ID-1"), instances() / "ID-1");  // ids are case-sensitive
  const auto dup = *resolve_profile_dir(folders, "dup");
  // Two profiles share the id and directory order is unspecified, so either folder is a correct
  // answer.
  EXPECT_TRUE(dup == instances() / "Copy A" || dup == instances() / "Copy B");
}

TEST_F(FolderPaths, ProfileLookupWithoutInstancesFolderCreatesNothing) {
  EXPECT_EQ(*resolve_profile_dir(folders, "xyz"), instances() / "xyz");
  EXPECT_FALSE(fsys::exists(default_game()));
}

TEST_F(FolderPaths, IdsThatAreNoPlainNameNeverLeaveInstances) {
  fsys::create_directories(instances());
  // These would name the instances folder itself, its parent, a nested or absolute path, or a
  // Windows drive. The backslash and the colon are refused on this platform too.
  for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "c:", "/etc"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(resolve_profile_dir(folders, id).error(), "Папка сборки не найдена");
  }
  // Unless a profile really carries it.
  make_profile(instances(), "Odd", "..");
  // The id is matched against config contents here, so the answer is the folder Odd and the dots
  // are not used as a path.
  EXPECT_EQ(*resolve_profile_dir(folders, ".."), instances() / "Odd");
  fsys::remove_all(instances());
  EXPECT_EQ(resolve_profile_dir(folders, "..").error(), "Папка сборки не найдена");
}

TEST_F(FolderPaths, AnIdWithANulNamesNoOtherProfilesFolder) {
  // The system would cut "P\0x" short at the NUL and open profile P's folder.
  fsys::create_directories(instances() / "P");
  // The explicit length 3 keeps the NUL and the x in the view; built from the bare literal it
  // would end after P.
  EXPECT_EQ(resolve_profile_dir(folders, std::string_view("P\0x", 3)).error(), "Папка сборки не найдена");
  EXPECT_FALSE(is_plain_folder_name(std::string_view("P\0x", 3)));
}

}  // namespace
