// The launcher cache: its folders, the size walk, clearing and the move of older caches.
#include <gtest/gtest.h>

#include <unistd.h>

#include "services/settings/cache.hpp"
#include "settings_fixture.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;
using namespace tarnwick::settings;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Checks the launcher cache against a real folder tree under a temporary root: creating it,
// measuring it, clearing it and taking in older cache folders. The tests plant files and links,
// pass the fixture's Folders value to a service function, then read the disk back to see what
// changed. One path helper points at the current cache under the data folder, the other at an
// older avatar folder outside it whose files are expected to end up in the first.
class Cache : public tarnwick::testing::LauncherHome {
protected:
  fsys::path cache() const { return data() / "cache"; }
  fsys::path legacy_ely() const { return root / "cache" / "mctarnwick" / "avatars" / "ely"; }
};

TEST_F(Cache, MissingCacheIsCreatedAndMeasuresZero) {
  EXPECT_EQ(*launcher_temp_dir(folders), cache() / "tmp");
  EXPECT_FALSE(fsys::exists(cache()));  // building the paths creates nothing
  // The size query creates the folders before it measures, so the absence check has to come before
  // this line and the directory checks after it.
  EXPECT_EQ(*get_launcher_cache_size(folders), 0u);
  EXPECT_TRUE(fsys::is_directory(cache() / "tmp"));
  EXPECT_TRUE(fsys::is_directory(*mc_avatar_cache_dir(folders)));
  EXPECT_TRUE(fsys::is_directory(*ely_avatar_cache_dir(folders)));
}

TEST_F(Cache, SizeCountsEachFileOnceAndNeverFollowsLinks) {
  write_file(cache() / "tmp" / "a.bin", std::string(1000, 'a'));
  write_file(cache() / "avatars" / "mc" / "deep" / "er" / "b.png", std::string(24, 'b'));
  write_file(cache() / "empty.txt", "");
  write_file(root / "big" / "huge.bin", std::string(100000, 'x'));
  fsys::create_directory_symlink(root / "big", cache() / "link-to-big");
  fsys::create_symlink(root / "big" / "huge.bin", cache() / "file-link");
  // A link from inside the cache back to its top: a walk that followed it would revisit the same
  // files without end.
  fsys::create_directory_symlink(cache(), cache() / "tmp" / "loop");
  fsys::create_hard_link(cache() / "tmp" / "a.bin", cache() / "avatars" / "a-again.bin");

  // 1000 bytes for a.bin, 24 for b.png and 0 for empty.txt make 1024 in 3 files. The hard link
  // shares a.bin's data, so it adds neither bytes nor a file.
  EXPECT_EQ(measure_dir_size(cache()), (DirSize{1024, 3}));
  EXPECT_EQ(*get_launcher_cache_size(folders), 1024u);
  EXPECT_EQ(measure_dir_size(cache() / "tmp" / "a.bin"), DirSize{});  // a file
  EXPECT_EQ(measure_dir_size(root / "missing"), DirSize{});
}

TEST_F(Cache, ClearEmptiesTheCacheButNotWhatLinksPointTo) {
  write_file(cache() / "tmp" / "partial.download", "xyz");
  write_file(cache() / "avatars" / "ely" / "u.png", "png");
  write_file(root / "outside" / "keep.txt", "keep");
  // Clearing must remove the link itself; descending through it would delete keep.txt.
  fsys::create_directory_symlink(root / "outside", cache() / "tmp" / "outside-link");
  ASSERT_TRUE(clear_launcher_cache(folders));
  EXPECT_EQ(read_file(root / "outside" / "keep.txt"), "keep");
  EXPECT_FALSE(fsys::exists(cache() / "tmp" / "partial.download"));
  EXPECT_TRUE(fsys::is_directory(cache() / "tmp"));
  EXPECT_TRUE(fsys::is_directory(cache() / "avatars" / "ely"));
  EXPECT_EQ(*get_launcher_cache_size(folders), 0u);

  fsys::remove_all(cache());
  ASSERT_TRUE(clear_launcher_cache(folders));  // a missing cache is fine too
  EXPECT_TRUE(fsys::is_directory(cache() / "avatars" / "mc"));
}

TEST_F(Cache, LegacyCachesMoveInWithoutOverwriting) {
  write_file(legacy_ely() / "same.png", "legacy");
  write_file(legacy_ely() / "only-legacy.png", "old");
  write_file(legacy_ely() / "sub" / "x.png", "x");
  // The same name with different text on both sides shows which copy survives. The current one
  // does, and the legacy folder is removed all the same.
  write_file(cache() / "avatars" / "ely" / "same.png", "current");
  write_file(data() / "tmp" / "t.part", "t");

  ASSERT_TRUE(ensure_cache_dirs(folders));
  EXPECT_EQ(read_file(cache() / "avatars" / "ely" / "same.png"), "current");
  EXPECT_EQ(read_file(cache() / "avatars" / "ely" / "only-legacy.png"), "old");
  EXPECT_EQ(read_file(cache() / "avatars" / "ely" / "sub" / "x.png"), "x");
  EXPECT_EQ(read_file(cache() / "tmp" / "t.part"), "t");
  EXPECT_FALSE(fsys::exists(legacy_ely()));
  EXPECT_TRUE(fsys::is_directory(legacy_ely().parent_path()));  // its parents stay
  EXPECT_FALSE(fsys::exists(data() / "tmp"));
}

TEST_F(Cache, LegacyCacheWithALinkLoopStillMoves) {
  write_file(legacy_ely() / "a.png", "a");
  fsys::create_directory_symlink(legacy_ely(), legacy_ely() / "self");
  ASSERT_TRUE(ensure_cache_dirs(folders));
  EXPECT_EQ(read_file(cache() / "avatars" / "ely" / "a.png"), "a");
  EXPECT_FALSE(fsys::exists(legacy_ely()));
}

TEST_F(Cache, FailedLegacyCopyKeepsTheLegacyFolderAndReportsIt) {
  write_file(data() / "tmp" / "t.part", "t");
  fsys::create_directories(cache());
  // A plain file occupies the path of the temporary folder, so creating that folder has to fail.
  write_file(cache() / "tmp", "a file where the folder belongs");
  auto r = get_launcher_cache_size(folders);
  ASSERT_FALSE(r);
  // A reverse search starting at position 0 can match only at the start, so this checks the prefix
  // and leaves the rest of the message free.
  EXPECT_EQ(r.error().rfind("Не удалось создать папку временных файлов: ", 0), 0u) << r.error();
  EXPECT_TRUE(fsys::exists(data() / "tmp" / "t.part"));
}

TEST_F(Cache, NoLocalFolderSkipsTheLegacyAvatarCache) {
  write_file(legacy_ely() / "a.png", "a");
  tarnwick::Folders without_cache = folders;
  // With the cache path empty the legacy avatars are left alone, and that counts as success rather
  // than an error.
  without_cache.cache.clear();
  EXPECT_TRUE(ensure_cache_dirs(without_cache));
  EXPECT_TRUE(fsys::exists(legacy_ely() / "a.png"));
}

}  // namespace
