// Game data migration and folder moves: merges that never overwrite, the copy fallback when a rename
// fails, and moves that would never end.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/fs_faults.hpp"
#include "core/json.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/service.hpp"
#include "settings_fixture.hpp"
#include "support/sparse_tree.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Checks that game data moves between folders without overwriting what is already there, whether
// by rename or by copying when renames fail. Tests lay out an old and a new tree, run a move,
// merge, copy or migration, and then inspect both sides, since what stays behind matters as much
// as what arrives. A replaceable rename function stands in for moves across drives and counts its
// calls, so a test can also show that no move was attempted. Links, loops and nested targets cover
// the moves that would not end.
class Migration : public tarnwick::testing::LauncherHome {
protected:
  // The replacement rename captures this fixture, so it must be taken out before the fixture is
  // destroyed or a later move would call into a dead object. The base version still has to run to
  // reset the shell hooks.
  void TearDown() override {
    set_move_rename_for_testing({});
    LauncherHome::TearDown();
  }
  // Every rename fails as it does across drives.
  void fail_renames() {
    // The call is counted before it fails, and a cross-device error is what a real rename gives
    // between file systems. Callers are thereby pushed onto the copy path although both trees
    // share one drive.
    set_move_rename_for_testing([this](const fsys::path&, const fsys::path&) {
      ++failed_renames;
      return std::make_error_code(std::errc::cross_device_link);
    });
  }
  // Saves the folder as the configured game directory, which the migration reads to find its
  // destination. It has to run before the migration under test.
  void use_game_dir(const fsys::path& dir) {
    Settings s = default_settings();
    s.game_directory = dir.string();
    ASSERT_TRUE(write_settings(folders, s));
  }
  int failed_renames = 0;
};

TEST_F(Migration, LegacyFoldersMergeIntoTheGameFolderWithoutOverwriting) {
  // A profile the game folder lacks moves; a namesake is merged entry by entry, the game folder's
  // files win and their legacy copies stay.
  make_profile(data() / "instances", "Only legacy", "l1");
  // Both holds a clash, options.txt, and a file that exists on the legacy side alone, mods/a.jar.
  // The merge must go inside the folder to tell them apart.
  write_file(data() / "instances" / "Both" / "options.txt", "legacy");
  write_file(data() / "instances" / "Both" / "mods" / "a.jar", "legacy-a");
  write_file(default_game() / "instances" / "Both" / "options.txt", "current");
  write_file(data() / "runtimes" / "java-17" / "bin" / "java", "jre");
  fsys::create_directories(data() / "forge_installers");  // empty: removed, destination not created

  ASSERT_TRUE(migrate_game_data(folders));
  EXPECT_TRUE(fsys::exists(default_game() / "instances" / "Only legacy" / "config.json"));
  EXPECT_EQ(read_file(default_game() / "instances" / "Both" / "options.txt"), "current");
  EXPECT_EQ(read_file(default_game() / "instances" / "Both" / "mods" / "a.jar"), "legacy-a");
  EXPECT_EQ(read_file(data() / "instances" / "Both" / "options.txt"), "legacy");
  EXPECT_FALSE(fsys::exists(data() / "instances" / "Both" / "mods"));  // emptied folders go
  EXPECT_FALSE(fsys::exists(data() / "instances" / "Only legacy"));
  EXPECT_EQ(read_file(default_game() / "runtimes" / "java-17" / "bin" / "java"), "jre");
  EXPECT_FALSE(fsys::exists(data() / "runtimes"));
  EXPECT_FALSE(fsys::exists(data() / "forge_installers"));
  EXPECT_FALSE(fsys::exists(default_game() / "forge_installers"));

  // Running again changes nothing.
  ASSERT_TRUE(migrate_game_data(folders));
  // The leftover from the clash must survive a repeated run; the migration may not treat it as
  // rubbish.
  EXPECT_EQ(read_file(data() / "instances" / "Both" / "options.txt"), "legacy");
}

TEST_F(Migration, CustomFolderCollectsWhatLandsInTheDefaultOne) {
  const auto custom = root / "custom";
  // With a custom folder configured, the default game folder becomes a source, and loose files in
  // it move along with the folders.
  use_game_dir(custom);
  write_file(default_game() / "versions" / "1.20" / "1.20.json", "{}");
  write_file(default_game() / "loose.txt", "loose");
  ASSERT_TRUE(migrate_game_data(folders));
  EXPECT_TRUE(fsys::exists(custom / "versions" / "1.20" / "1.20.json"));
  EXPECT_EQ(read_file(custom / "loose.txt"), "loose");

  // A custom value that spells the default folder moves nothing.
  use_game_dir(default_game());
  // Source and destination are now the same folder. Merging it into itself could remove files as
  // duplicates, so the file must still be there.
  write_file(default_game() / "other.txt", "x");
  ASSERT_TRUE(migrate_game_data(folders));
  EXPECT_TRUE(fsys::exists(default_game() / "other.txt"));
}

TEST_F(Migration, CopyFallbackWhenRenamesFail) {
  const auto old_dir = root / "old";
  const auto new_dir = root / "new";
  write_file(old_dir / "libraries" / "org" / "x.jar", "x");
  write_file(old_dir / "assets" / "indexes" / "5.json", "{}");
  write_file(old_dir / "options.txt", "opts");
  // Present on both sides with different text, so the new folder's copy wins and the old one is
  // not deleted.
  write_file(old_dir / "kept.txt", "old");
  write_file(new_dir / "kept.txt", "new");
  write_file(old_dir / "backups" / "p" / "b.zip", "zip");
  write_file(root / "shared" / "s.jar", "shared");
  // The copy follows this link and writes real files, but cleaning up must not: deleting through
  // it would destroy the shared folder, which does not belong to the old tree.
  fsys::create_directory_symlink(root / "shared", old_dir / "libraries" / "linked");
  fail_renames();

  ASSERT_TRUE(move_game_dir_contents(old_dir, new_dir));
  // Without this check the test could pass through plain renames and leave the copy path untried.
  EXPECT_GT(failed_renames, 0);
  EXPECT_EQ(read_file(new_dir / "libraries" / "org" / "x.jar"), "x");
  EXPECT_EQ(read_file(new_dir / "assets" / "indexes" / "5.json"), "{}");
  EXPECT_EQ(read_file(new_dir / "options.txt"), "opts");
  EXPECT_EQ(read_file(new_dir / "kept.txt"), "new");
  EXPECT_FALSE(fsys::exists(new_dir / "backups"));
  // What was copied is gone from the old folder; what the new one already had stays there, and so
  // do a link and the folder it leads to, which only had their content copied.
  EXPECT_FALSE(fsys::exists(old_dir / "libraries" / "org"));
  EXPECT_FALSE(fsys::exists(old_dir / "assets" / "indexes"));
  EXPECT_FALSE(fsys::exists(old_dir / "options.txt"));
  EXPECT_EQ(read_file(old_dir / "kept.txt"), "old");
  EXPECT_EQ(read_file(old_dir / "backups" / "p" / "b.zip"), "zip");
  EXPECT_EQ(read_file(new_dir / "libraries" / "linked" / "s.jar"), "shared");
  EXPECT_EQ(read_file(root / "shared" / "s.jar"), "shared");
  EXPECT_TRUE(fsys::is_symlink(old_dir / "libraries" / "linked"));

  // A later run finds nothing left to carry but the link.
  failed_renames = 0;
  ASSERT_TRUE(move_game_dir_contents(old_dir, new_dir));
  // The link's content already exists in the new folder and kept.txt is a clash, so nothing
  // qualifies for a rename attempt.
  EXPECT_EQ(failed_renames, 0);
}

TEST_F(Migration, ACopyCutShortLeavesNoTornFileAndTheNextRunFinishesIt) {
  const auto old_dir = root / "old";
  const auto new_dir = root / "new";
  // The two files have different contents and a size large enough to be cut off midway, so a torn
  // or mixed-up copy would fail the comparisons.
  write_file(old_dir / "libraries" / "a.jar", std::string(300000, 'a'));
  write_file(old_dir / "libraries" / "b.jar", std::string(300000, 'b'));
  fail_renames();
  {
    // The scope ends the injected fault before the second run, while the failing renames stay in
    // force, so the retry also has to copy.
    tarnwick::fs::faults::ScopedClear clear;
    tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::copy, "b.jar", std::errc::no_space_on_device);
    auto r = move_game_dir_contents(old_dir, new_dir);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("b.jar"), std::string::npos) << r.error();
  }
  // Half of b.jar was written, under a temporary name that is gone again; the source stays whole.
  EXPECT_FALSE(fsys::exists(new_dir / "libraries" / "b.jar"));
  // Copies go to a temporary name first. A leftover would show that the failure path skipped its
  // cleanup, and a partial file under the final name would be taken for an existing one by the
  // next run.
  EXPECT_EQ(tarnwick::testing::files_named_like(new_dir, ".part-"), 0u);
  EXPECT_EQ(read_file(old_dir / "libraries" / "b.jar"), std::string(300000, 'b'));

  ASSERT_TRUE(move_game_dir_contents(old_dir, new_dir));
  EXPECT_EQ(read_file(new_dir / "libraries" / "a.jar"), std::string(300000, 'a'));
  EXPECT_EQ(read_file(new_dir / "libraries" / "b.jar"), std::string(300000, 'b'));
  EXPECT_FALSE(fsys::exists(old_dir / "libraries" / "b.jar"));
}

TEST_F(Migration, FailedCopyNamesTheFiles) {
  const auto old_dir = root / "old";
  fsys::create_directories(old_dir);
  // A link to nothing exists as an entry but cannot be opened for reading.
  fsys::create_symlink(root / "nowhere", old_dir / "a.txt");  // renames fail, and so does the copy
  fail_renames();
  const auto new_dir = root / "new";
  auto r = move_game_dir_contents(old_dir, new_dir);
  ASSERT_FALSE(r);
  const std::string prefix =
      "Не удалось скопировать " + (old_dir / "a.txt").string() + " → " + (new_dir / "a.txt").string() + ": ";
  EXPECT_EQ(r.error().substr(0, prefix.size()), prefix);
}

TEST_F(Migration, SameFolderSpelledTwoWaysMovesNothing) {
  const auto dir = root / "games";
  write_file(dir / "versions" / "v" / "v.json", "{}");
  fail_renames();  // any move attempt would show
  ASSERT_TRUE(move_game_dir_contents(dir, dir.string() + "/"));
  // The folder x does not exist, so the two spellings can be matched only if the dots are resolved
  // without needing it on disk.
  ASSERT_TRUE(move_game_dir_contents(dir, root / "x" / ".." / "games"));
  EXPECT_EQ(failed_renames, 0);
}

TEST_F(Migration, MoveIntoItsOwnSubfolderIsRefused) {
  const auto old_dir = root / "old";
  write_file(old_dir / "versions" / "v" / "v.json", "{}");
  write_file(old_dir / "f.txt", "f");
  // One target lies below a folder that would itself be moved, the other directly in the old
  // folder. Both must be refused before the target is created, or the move would keep finding its
  // own output.
  for (const fsys::path& target : {old_dir / "versions" / "deeper", old_dir / "sub"}) {
    SCOPED_TRACE(target.string());
    auto r = move_game_dir_contents(old_dir, target);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("находится внутри старой"), std::string::npos) << r.error();
    EXPECT_FALSE(fsys::exists(target));
  }
  // Also when the new folder reaches the old one through a link.
  fsys::create_directories(root / "elsewhere");
  // The path under elsewhere looks unrelated to the old folder by its text. It is found to be
  // inside only once the link is resolved.
  fsys::create_directory_symlink(old_dir, root / "elsewhere" / "link");
  EXPECT_FALSE(move_game_dir_contents(old_dir, root / "elsewhere" / "link" / "nested"));
  EXPECT_EQ(read_file(old_dir / "versions" / "v" / "v.json"), "{}");
}

TEST_F(Migration, CopyRefusesTargetsInsideTheSourceAndLinkLoops) {
  const auto src = root / "src";
  write_file(src / "a" / "f.txt", "f");
  // The target would appear in the tree being read, so each pass would find more to copy. The
  // refusal has to come before the target folder is made.
  EXPECT_FALSE(copy_dir_recursive(src, src / "a" / "copy"));
  EXPECT_FALSE(fsys::exists(src / "a" / "copy"));

  // Following src/a/up leads back to src, then to a and up again, without end. The copy has to
  // notice that the link's target is a folder it is already inside.
  fsys::create_directory_symlink(src, src / "a" / "up");  // a link to an ancestor
  auto r = copy_dir_recursive(src, root / "dst");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("ведёт в папку, которая её содержит"), std::string::npos) << r.error();

  // A cross-drive move of such a tree stops with that error instead of copying without end.
  fail_renames();
  write_file(src / "versions" / "v.json", "{}");
  // The same loop inside versions, so the move's copy fallback meets it as well.
  fsys::create_directory_symlink(src, src / "versions" / "loop");
  auto moved = move_game_dir_contents(src, root / "target");
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("ведёт в папку"), std::string::npos) << moved.error();
}

TEST_F(Migration, CopyFollowsOrdinaryFolderLinksAndReplacesFiles) {
  const auto src = root / "src";
  write_file(root / "shared" / "s.txt", "shared");
  write_file(src / "f.txt", "new");
  fsys::create_directories(src);
  fsys::create_directory_symlink(root / "shared", src / "linked");
  // A plain copy replaces an existing file, unlike the merge, which leaves the target's file
  // alone.
  write_file(root / "dst" / "f.txt", "old");
  ASSERT_TRUE(copy_dir_recursive(src, root / "dst"));
  EXPECT_EQ(read_file(root / "dst" / "f.txt"), "new");
  EXPECT_EQ(read_file(root / "dst" / "linked" / "s.txt"), "shared");
  // The linked folder arrives as a real folder with its own files, so the copy no longer depends
  // on the shared one.
  EXPECT_FALSE(fsys::is_symlink(root / "dst" / "linked"));
}

TEST_F(Migration, MergeNeverReplacesADanglingLinkOrAFileWithAFolder) {
  const auto src = root / "src";
  const auto dst = root / "dst";
  write_file(src / "a.txt", "a");
  write_file(src / "d" / "inner.txt", "i");
  fsys::create_directories(dst);
  // A plain existence check follows the link and reports nothing there. The merge has to look at
  // the link itself, or the rename would replace it.
  fsys::create_symlink(root / "nowhere", dst / "a.txt");
  write_file(dst / "d", "a file");
  // Both entries clash, so nothing moves, and the merge still reports success with the sources
  // untouched.
  ASSERT_TRUE(merge_move_dir(src, dst));
  EXPECT_TRUE(fsys::is_symlink(dst / "a.txt"));
  EXPECT_EQ(read_file(dst / "d"), "a file");
  EXPECT_EQ(read_file(src / "a.txt"), "a");
  EXPECT_EQ(read_file(src / "d" / "inner.txt"), "i");

  // An empty source leaves the target uncreated.
  fsys::create_directories(root / "empty");
  ASSERT_TRUE(merge_move_dir(root / "empty", root / "never"));
  EXPECT_FALSE(fsys::exists(root / "never"));
  EXPECT_FALSE(dir_has_entries(root / "empty"));
  EXPECT_FALSE(dir_has_entries(root / "missing"));
  EXPECT_TRUE(dir_has_entries(src));
}

TEST_F(Migration, MoveGameDirMovesThenMigrates) {
  const auto custom = root / "custom";
  make_profile(default_game() / "instances", "A", "a");
  write_file(data() / "runtimes" / "jre" / "release", "17");  // older layout
  // The custom folder is saved before the move because the migration that follows takes its
  // destination from the settings.
  use_game_dir(custom);
  // No old folder is given, which stands for the default game folder: that is where profile A is
  // picked up.
  ASSERT_TRUE(move_game_dir(folders, std::nullopt, custom.string()));
  EXPECT_TRUE(fsys::exists(custom / "instances" / "A" / "config.json"));
  // This file lay directly under the data folder, outside the moved game folder, so its arrival
  // shows that the migration ran too.
  EXPECT_EQ(read_file(custom / "runtimes" / "jre" / "release"), "17");
}

}  // namespace
