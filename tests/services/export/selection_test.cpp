/*
 * Checks which files of a profile an export may take, from the tree offered for choosing to the
 * final list of files. The tests build real folders and links under a temporary launcher home,
 * because the rules on links and on leaving the profile depend on what is on disk. Ignore patterns
 * are merged first and then handed to the collecting step, so the big table tests both together.
 */
#include "services/export/selection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::exporting {
namespace {
namespace stdfs = std::filesystem;
using testing::write_file;

std::vector<std::string> relatives(const std::vector<ExportFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.relative);
  return out;
}

// A profile folder "Build" (id p1) under a fresh launcher home.
struct Home {
  testing::TempDir dir{"export-sel"};
  // Each member is initialised from the one above it, so the declaration order must stay. The
  // profile folder itself does not exist until put() or a test creates it.
  Folders folders = testing::folders_under(dir.path());
  stdfs::path profile = folders.data / "game" / "instances" / "p1";
  void put(const std::string& rel, std::string_view bytes = "x") const { write_file(profile / rel, bytes); }
};

TEST(ListBuildFiles, TreeOrderSizesAndLinks) {
  Home h;
  h.put("b.txt", "bb");
  h.put("a.txt", "a");
  h.put("A/one", std::string(10, '1'));
  h.put("A/two", std::string(20, '2'));
  stdfs::create_directories(h.profile / "empty");
  stdfs::create_symlink(h.profile / "A", h.profile / "link-dir");
  stdfs::create_symlink("/etc/passwd", h.profile / "link-file");

  auto tree = list_build_files(h.folders, "p1");
  ASSERT_TRUE(tree) << tree.error();
  // Six entries were made but four are listed: neither the link to a folder nor the link to a file
  // appears. Folders are not grouped first, as "empty" comes last by name.
  ASSERT_EQ(tree->size(), 4u);
  EXPECT_EQ((*tree)[0].name, "A");
  EXPECT_EQ((*tree)[1].name, "a.txt");
  EXPECT_EQ((*tree)[2].name, "b.txt");
  EXPECT_EQ((*tree)[3].name, "empty");
  const BuildFileNode& a = (*tree)[0];
  EXPECT_TRUE(a.is_dir);
  // A folder's size is the sum of its files, here 10 + 20.
  EXPECT_EQ(a.size, 30u);
  ASSERT_TRUE(a.children);
  ASSERT_EQ(a.children->size(), 2u);
  EXPECT_EQ((*a.children)[0].path, "A/one");
  EXPECT_EQ((*a.children)[0].children, std::nullopt);
  EXPECT_EQ((*tree)[2].size, 2u);
  // An empty folder has an empty list of children, while a file has none at all, which becomes
  // null in JSON. That keeps the two apart.
  EXPECT_EQ((*tree)[3].children, std::vector<BuildFileNode>{});
  EXPECT_EQ((*tree)[3].size, 0u);
  EXPECT_EQ(json::to_compact((*tree)[1]),
            R"({"path":"a.txt","name":"a.txt","is_dir":false,"size":1,"children":null})");
}

TEST(ListBuildFiles, Failures) {
  Home h;
  auto missing = list_build_files(h.folders, "p1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Папка не найдена");

  stdfs::create_directories(h.profile);
  auto empty = list_build_files(h.folders, "p1");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  h.put("sub/ok.txt");
  // The byte 0xff cannot occur in UTF-8. One such name, even in a subfolder next to a good file,
  // fails the whole listing instead of being left out.
  h.put(std::string("sub/bad\xff.txt"));
  auto bad = list_build_files(h.folders, "p1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid UTF-8");
}

TEST(NormalizeExportPath, PrefixAndDots) {
  EXPECT_EQ(normalize_export_path("/a/b", "/a/b/c/d").value(), "c/d");
  EXPECT_EQ(normalize_export_path("/a/b", "/a/b").value(), ".");
  // The prefix is compared by whole path parts: "/a/bc" begins with the text "/a/b" but is not
  // inside that folder.
  EXPECT_EQ(normalize_export_path("/a/b", "/a/bc/d").error(), "Bad prefix");
}

TEST(ExportIgnorePatterns, DefaultsOnlyForMrpackAndEachOnce) {
  const std::vector<std::string> user = {" logs/ ", "*.tmp", "   ", "*.tmp", "Logs/"};
  auto mrpack = export_ignore_patterns(user, ExportFormat::mrpack);
  // Eleven defaults plus "*.tmp" and "Logs/". The user's " logs/ " is trimmed and adds nothing
  // because it is already among the defaults, the blank entry and the repeat are dropped, and
  // "Logs/" stays because case counts.
  ASSERT_EQ(mrpack.size(), 13u);
  EXPECT_EQ(mrpack[0], "config.json");
  EXPECT_EQ(mrpack[11], "*.tmp");
  EXPECT_EQ(mrpack[12], "Logs/");
  EXPECT_EQ(export_ignore_patterns(user, ExportFormat::zip), (std::vector<std::string>{"logs/", "*.tmp", "Logs/"}));
}

TEST(CollectExportFiles, SelectionTable) {
  Home h;
  h.put("mods/a.jar");
  h.put("mods/b.jar");
  h.put("config.json");
  h.put("config/mod/config.json");
  h.put("logs/latest.log");
  h.put("logs/debug.txt");
  h.put("options.txt");
  testing::TempDir outside{"export-outside"};
  write_file(outside / "secret.txt", "secret");
  // This file sits beside the profile folder, exactly where "../x" and "mods/../../x" lead. Since
  // it exists, an empty result shows that the path was refused and not just missing.
  write_file(h.folders.data / "game" / "instances" / "x", "neighbour");
  stdfs::create_symlink(outside.path(), h.profile / "linked");
  // A bare "config.json" among the defaults matches at any depth, so config/mod/config.json drops
  // out of the mrpack case along with the top one.
  const auto mrpack_ignores = export_ignore_patterns({"!logs/latest.log"}, ExportFormat::mrpack);
  const std::vector<std::string> all = {"config.json", "config/mod/config.json", "logs/debug.txt",
                                        "logs/latest.log", "mods/a.jar", "mods/b.jar", "options.txt"};
  struct Case {
    std::vector<std::string> selected;
    std::vector<std::string> ignores;
    std::vector<std::string> expected;
  };
  // Slashes alone mean the whole profile, but blank entries select nothing. Overlapping choices
  // give each file once, and a path that does not exist is passed over without an error.
  const std::vector<Case> cases = {
      {{"."}, {}, all},
      {{"/"}, {}, all},
      {{"///"}, {}, all},
      {{"", "   "}, {}, {}},
      {{"mods", "mods/a.jar"}, {}, {"mods/a.jar", "mods/b.jar"}},
      {{"mods/missing.jar"}, {}, {}},
      {{" mods/a.jar "}, {}, {"mods/a.jar"}},
      // the defaults and the re-inclusion: the walk never enters logs, a direct pick is decided on itself
      {{"."}, mrpack_ignores, {"mods/a.jar", "mods/b.jar", "options.txt"}},
      {{"logs/latest.log", "logs/debug.txt"}, mrpack_ignores, {"logs/latest.log"}},
      // nothing outside the profile folder is ever chosen
      {{"../x"}, {}, {}},
      {{"mods/../../x"}, {}, {}},
      {{"linked"}, {}, {}},
      {{"linked/secret.txt"}, {}, {}},
  };
  for (const Case& c : cases) {
    auto files = collect_export_files(h.profile, c.selected, c.ignores);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(relatives(*files), c.expected) << "selected " << ::testing::PrintToString(c.selected);
  }
  auto one = collect_export_files(h.profile, {"mods/a.jar"}, {});
  ASSERT_TRUE(one && one->size() == 1);
  EXPECT_EQ((*one)[0].absolute, h.profile / "mods/a.jar");
  EXPECT_EQ((*one)[0].size, 1u);
}

}  // namespace
}  // namespace tarnwick::exporting
