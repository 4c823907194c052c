// Instance layout normalisation: the content folders at the root, nested game data lifted with the
// first copy winning, idempotence, and link loops.
#include <gtest/gtest.h>

#include "core/fs_faults.hpp"
#include "services/profiles/layout.hpp"
#include "support/temp_dir.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick::profiles;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

namespace {

// Every path below `dir` with its content ("<dir>" for folders), for before/after comparisons.
std::map<std::string, std::string> tree(const fsys::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fsys::recursive_directory_iterator(dir); it != fsys::recursive_directory_iterator(); ++it) {
    const std::string rel = fsys::relative(it->path(), dir).native();
    if (it->is_symlink()) out[rel] = "<link>";
    else if (it->is_directory()) out[rel] = "<dir>";
    else out[rel] = *read_file(it->path());
  }
  return out;
}

class Layout : public ::testing::Test {
protected:
  tarnwick::testing::TempDir root{"layout"};
  fsys::path d = root / "Build";
  void SetUp() override { fsys::create_directories(d); }
};

TEST_F(Layout, EmptyFolderGetsTheSevenContentFolders) {
  ASSERT_TRUE(normalize_instance_layout(d, ""));
  std::map<std::string, std::string> expected;
  for (auto f : content_folders) expected[std::string(f)] = "<dir>";
  EXPECT_EQ(tree(d), expected);
}

TEST_F(Layout, FirstCopyWinsAcrossEverySource) {
  // The same relative paths in several places; the earlier place in the lifting order wins.
  write_file(d / "options.txt", "root");
  write_file(d / "mods" / "root.jar", "root");
  write_file(d / "1.20.1" / "mods" / "a.jar", "hint");
  write_file(d / "versions" / "1.20.1" / "mods" / "a.jar", "versions-hint");
  write_file(d / "versions" / "1.20.1" / "mods" / "b.jar", "versions-hint");
  write_file(d / ".minecraft" / "1.20.1" / "config" / "c.toml", "dot-hint");
  write_file(d / ".minecraft" / "mods" / "a.jar", "dot");
  write_file(d / ".minecraft" / "mods" / "b.jar", "dot");
  write_file(d / ".minecraft" / "mods" / "root.jar", "dot");
  write_file(d / ".minecraft" / "options.txt", "dot");
  write_file(d / ".minecraft" / "servers.dat", "dot");
  write_file(d / ".minecraft" / "saves" / "World" / "level.dat", "dot");
  write_file(d / "minecraft" / "saves" / "World" / "level.dat", "plain");
  write_file(d / "minecraft" / "saves" / "World" / "region" / "r.0.0.mca", "plain");
  write_file(d / "minecraft" / "optionsshaders.txt", "plain");
  write_file(d / "minecraft" / "resourcepacks" / "p.zip", "plain");
  write_file(d / "minecraft" / "unlisted" / "x", "not lifted");

  ASSERT_TRUE(normalize_instance_layout(d, "  1.20.1 "));
  const struct {
    const char* path;
    const char* content;
  } expected[] = {
      {"options.txt", "root"},           {"mods/root.jar", "root"},
      {"mods/a.jar", "hint"},            {"mods/b.jar", "versions-hint"},
      {"config/c.toml", "dot-hint"},     {"servers.dat", "dot"},
      {"saves/World/level.dat", "dot"},  {"saves/World/region/r.0.0.mca", "plain"},
      {"optionsshaders.txt", "plain"},   {"resourcepacks/p.zip", "plain"},
  };
  for (const auto& e : expected) EXPECT_EQ(read_file(d / e.path), e.content) << e.path;
  EXPECT_FALSE(fsys::exists(d / "unlisted"));
  EXPECT_TRUE(fsys::exists(d / ".minecraft" / "mods" / "a.jar"));  // nothing is moved

  // A second run changes nothing.
  const auto before = tree(d);
  ASSERT_TRUE(normalize_instance_layout(d, "1.20.1"));
  EXPECT_EQ(tree(d), before);
}

// The move mode lifts what the copy mode lifts, but moves plain files; links, files that lose to
// an earlier copy and folders that are not lifted stay. A failed rename (another file system) copies
// and removes the original. Files reached through a folder link leading out are only copied.
TEST_F(Layout, TheMoveModeMovesPlainFilesAndCopiesTheRest) {
  const fsys::path outside = root / "outside";
  write_file(outside / "o.jar", "outside");
  write_file(outside / "packs" / "p.zip", "pack");
  for (const fsys::path& dir : {root / "copied", d}) {
    write_file(dir / "mods" / "root.jar", "root");
    write_file(dir / ".minecraft" / "mods" / "root.jar", "dot");
    write_file(dir / ".minecraft" / "mods" / "a.jar", "A");
    write_file(dir / ".minecraft" / "mods" / "far.jar", "F");
    write_file(dir / ".minecraft" / "saves" / "W" / "level.dat", "L");
    write_file(dir / ".minecraft" / "options.txt", "o");
    write_file(dir / ".minecraft" / "logs" / "latest.log", "log");
    fsys::create_symlink(outside / "o.jar", dir / ".minecraft" / "mods" / "linked.jar");
    fsys::create_directory_symlink(outside / "packs", dir / ".minecraft" / "resourcepacks");
  }
  ASSERT_TRUE(normalize_instance_layout(root / "copied", ""));
  tarnwick::fs::faults::ScopedClear clear;
  tarnwick::fs::faults::inject(tarnwick::fs::faults::Op::rename, "far.jar", std::errc::cross_device_link);
  ASSERT_TRUE(normalize_instance_layout(d, "", LayoutTransfer::move));

  std::map<std::string, std::string> expected = tree(root / "copied");
  for (const char* moved : {".minecraft/mods/a.jar", ".minecraft/mods/far.jar", ".minecraft/saves/W/level.dat",
                            ".minecraft/options.txt"})
    ASSERT_EQ(expected.erase(moved), 1u) << moved;
  EXPECT_EQ(tree(d), expected);
  EXPECT_EQ(read_file(d / "mods" / "linked.jar"), "outside");
  EXPECT_EQ(read_file(d / "resourcepacks" / "p.zip"), "pack");
  EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"o.jar", "outside"}, {"packs", "<dir>"}, {"packs/p.zip", "pack"}}));
}

TEST_F(Layout, UnusableHintsLiftOnlyTheRootGameFolders) {
  write_file(d / "versions" / "x" / "mods" / "v.jar", "v");
  write_file(root / "outside" / "mods" / "o.jar", "o");
  write_file(d / "minecraft" / "mods" / "m.jar", "m");
  for (const char* hint : {"   ", "..", "../outside", "a/b", "c:d", "."}) {
    ASSERT_TRUE(normalize_instance_layout(d, hint)) << hint;
  }
  EXPECT_TRUE(fsys::exists(d / "mods" / "m.jar"));
  EXPECT_FALSE(fsys::exists(d / "mods" / "o.jar"));
  EXPECT_FALSE(fsys::exists(d / "mods" / "v.jar"));
}

TEST_F(Layout, ClashesOfKindAreSkippedOrReported) {
  // A loose file whose root counterpart is a folder is skipped.
  fsys::create_directories(d / "servers.dat");
  write_file(d / ".minecraft" / "servers.dat", "file");
  // A nested folder whose root counterpart is a file fails with the folder's path.
  write_file(d / "config" / "foo", "a file");
  write_file(d / "minecraft" / "config" / "foo" / "bar.toml", "x");
  const auto r = normalize_instance_layout(d, "");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось создать папку " + (d / "config" / "foo").native() + ": ")) << r.error();
  EXPECT_TRUE(fsys::is_directory(d / "servers.dat"));
}

TEST_F(Layout, LinkLoopsEndAndLinksAreFollowedOnce) {
  write_file(d / ".minecraft" / "saves" / "W" / "level.dat", "w");
  fsys::create_directory_symlink(d / ".minecraft" / "saves", d / ".minecraft" / "saves" / "W" / "loop");
  fsys::create_directory_symlink(d, d / ".minecraft" / "mods");  // the source is the profile itself
  write_file(root / "shared" / "pack.zip", "p");
  fsys::create_directories(d / "minecraft");
  fsys::create_directory_symlink(root / "shared", d / "minecraft" / "resourcepacks");
  fsys::create_symlink(d / "nowhere", d / "minecraft" / "options.txt");  // a dangling link is no file

  ASSERT_TRUE(normalize_instance_layout(d, ""));
  EXPECT_EQ(read_file(d / "saves" / "W" / "level.dat"), "w");
  EXPECT_FALSE(fsys::exists(d / "saves" / "W" / "loop" / "W"));
  EXPECT_EQ(read_file(d / "resourcepacks" / "pack.zip"), "p");
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(d / "options.txt")));
  EXPECT_FALSE(fsys::exists(d / "mods" / "mods"));
}

TEST_F(Layout, MergeCopiesOnlyMissingFilesAndIgnoresAMissingSource) {
  write_file(root / "src" / "a" / "1.txt", "new");
  write_file(root / "src" / "a" / "2.txt", "new");
  write_file(root / "dst" / "a" / "1.txt", "old");
  ASSERT_TRUE(copy_dir_merge(root / "src", root / "dst"));
  EXPECT_EQ(read_file(root / "dst" / "a" / "1.txt"), "old");
  EXPECT_EQ(read_file(root / "dst" / "a" / "2.txt"), "new");
  ASSERT_TRUE(copy_dir_merge(root / "missing", root / "never"));
  EXPECT_FALSE(fsys::exists(root / "never"));
}

}  // namespace
