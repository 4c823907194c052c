// Profile icons: the icon.png search, the lookup order of the icon a profile shows, media types,
// and setting an icon from a chosen file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/profile_commands.hpp"
#include "profile_settings_fixture.hpp"
#include "services/profiles/icons.hpp"

namespace tarnwick::profiles {
namespace {

namespace fsys = std::filesystem;
using Json = nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The entries of `dir` in the order the system lists them.
std::vector<fsys::path> listing(const fsys::path& dir) {
  // The standard leaves directory order unspecified, so a test that depends on it has to read it
  // from the real folder instead of assuming names come sorted.
  std::vector<fsys::path> out;
  for (const auto& e : fsys::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// Every block works in its own TempDir, so files from one case cannot be found by the next, and
// SCOPED_TRACE names the rule that broke.
TEST(FindIconPng, WalkOrderNamesAndLinks) {
  {
    SCOPED_TRACE("the files of a folder come before anything below it; ASCII case is ignored");
    TempDir dir{"icons"};
    write_file(dir / "a" / "b" / "icon.png", "deep");
    write_file(dir / "ICON.Png", "top");
    // The answer keeps the spelling found on disk, "ICON.Png", not the name searched for.
    EXPECT_EQ(find_icon_png(dir.path()), (dir / "ICON.Png").native());
  }
  {
    SCOPED_TRACE("of two sibling folders, the one listed last is searched first");
    TempDir dir{"icons"};
    write_file(dir / "A" / "icon.png", "a");
    write_file(dir / "B" / "icon.png", "b");
    // Read after both folders exist, as adding an entry may change the order.
    const auto order = listing(dir.path());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(find_icon_png(dir.path()), (order.back() / "icon.png").native());
  }
  {
    SCOPED_TRACE("a folder named icon.png is searched, not answered; near names do not count");
    TempDir dir{"icons"};
    write_file(dir / "icon.png.bak", "x");
    write_file(dir / "my-icon.png", "x");
    write_file(dir / "icon.pn", "x");
    // The whole name has to match: a longer ending, a prefix or a cut-off extension is not enough.
    EXPECT_EQ(find_icon_png(dir.path()), std::nullopt);
    write_file(dir / "icon.png" / "Icon.PNG", "x");
    EXPECT_EQ(find_icon_png(dir.path()), (dir / "icon.png" / "Icon.PNG").native());
  }
  {
    SCOPED_TRACE("icons are kept in the folder and its sub-folders: a world's icon two levels down is none");
    // The depth limit decides here: saves/World and config/mod are two levels down and are passed
    // over, while .minecraft is one level down and is searched.
    TempDir dir{"icons"};
    write_file(dir / "saves" / "World" / "icon.png", "world");
    write_file(dir / "config" / "mod" / "icon.png", "mod");
    EXPECT_EQ(find_icon_png(dir.path()), std::nullopt);
    write_file(dir / ".minecraft" / "icon.png", "imported");
    EXPECT_EQ(find_icon_png(dir.path()), (dir / ".minecraft" / "icon.png").native());
  }
  {
    SCOPED_TRACE("links to folders are not followed, so a loop ends");
    TempDir dir{"icons"};
    TempDir elsewhere{"icons-outside"};
    write_file(elsewhere / "icon.png", "outside");
    fsys::create_directories(dir / "saves");
    fsys::create_directory_symlink(dir.path(), dir / "saves" / "loop");
    // The linked folder holds an icon directly, at a depth the search does reach, so a walk that
    // followed links would return it.
    fsys::create_directory_symlink(elsewhere.path(), dir / "linked");
    EXPECT_EQ(find_icon_png(dir.path()), std::nullopt);
  }
  {
    SCOPED_TRACE("a found icon whose path is not UTF-8 ends the walk with nothing");
    TempDir dir{"icons"};
    write_file(dir / "\xff" / "icon.png", "x");
    EXPECT_EQ(find_icon_png(dir.path()), std::nullopt);
  }
}

TEST(IconMediaType, ByExtensionInAnyCase) {
  // Whatever is not recognised falls back to image/png, bmp and a name without extension included.
  // ".webp" counts as a bare file name with no extension, and the stray byte in "a.w\xffp" must
  // not upset the comparison.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"}, {"a.WEBP", "image/webp"}, {"a.gif", "image/gif"},
      {"a.bmp", "image/png"},  {"icon", "image/png"},    {".webp", "image/png"},   {"a.w\xffp", "image/png"},
      {"a.png", "image/png"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(icon_media_type(name), type) << name;
}

// Starts each test with a saved config and three pictures: the profile's own icon.png, one in a
// sub-folder and one outside the profile. Their contents differ, so the base64 in an answer tells
// which file was served.
class ProfileIconTest : public testing::ProfileSettingsHome {
protected:
  TempDir outside{"icons-outside"};

  void SetUp() override {
    write_config(profile_config());
    write_file(profile / "icon.png", "PNG0");           // UE5HMA==
    write_file(profile / "art" / "pic.webp", "abc");    // YWJj
    write_file(outside / "secret.gif", "GIF89a");       // R0lGODlh
  }
  // Starts from a fresh profile_config() each time, so nothing from an earlier case carries over;
  // nullopt saves a config without an icon.
  void set_config_icon(std::optional<std::string> icon) {
    auto c = profile_config();
    c.icon_path = std::move(icon);
    write_config(c);
  }
  // Gives the raw JSON text, so a found icon is a quoted string and no icon is the word null.
  // Having no icon is a successful answer, which is why ok is expected here.
  std::string icon_answer(std::string_view id = profile_id) {
    const auto a = run("get_profile_icon_data_uri", {{"profileId", id}});
    EXPECT_TRUE(a.ok) << a.text;
    return a.text;
  }
};

TEST_F(ProfileIconTest, ConfigIconIsUsedOnlyInsideTheProfileFolder) {
  const std::string own_icon = R"("data:image/png;base64,UE5HMA==")";
  const std::string webp = R"("data:image/webp;base64,YWJj")";
  fsys::create_symlink(outside / "secret.gif", profile / "link.gif");
  std::string up_to_root;
  // Going up from the root stays at the root, so sixteen steps reach it from any folder no deeper
  // than that, and the path appended in the table then leads to the outside file.
  for (int i = 0; i < 16; ++i) up_to_root += "../";
  // What counts is where a path ends up, not how it is written: ".." is accepted while the result
  // stays inside. A path that leads out, is missing or is blank causes no error; the profile's
  // icon.png is shown instead.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, own_icon},
      {" art/pic.webp\t", webp},                                  // relative, trimmed
      {(profile / "art" / "pic.webp").native(), webp},            // absolute inside
      {(profile / "art" / ".." / "art" / "pic.webp").native(), webp},
      {(outside / "secret.gif").native(), own_icon},              // absolute outside
      {up_to_root + (outside / "secret.gif").relative_path().native(), own_icon},
      {"link.gif", own_icon},                                     // a link out of the folder
      {"missing.webp", own_icon},
      {"   ", own_icon},
  };
  for (const auto& [config_icon, want] : cases) {
    SCOPED_TRACE(config_icon.value_or("<none>"));
    set_config_icon(config_icon);
    EXPECT_EQ(icon_answer(), want);
  }
}

TEST_F(ProfileIconTest, ALinkNamedIconPngThatLeadsOutIsNoIcon) {
  fsys::remove(profile / "icon.png");
  fsys::create_symlink(outside / "secret.gif", profile / "icon.png");
  EXPECT_EQ(icon_answer(), "null");
  fsys::create_directories(profile / "mods");
  // The first link sits in the profile folder itself, this one where just the search would meet
  // it; neither may serve the outside file.
  fsys::create_symlink(outside / "secret.gif", profile / "mods" / "icon.png");
  EXPECT_EQ(icon_answer(), "null");
  const auto listed = testing::run_command_row(commands::profile_group::commands, env, "get_profiles");
  ASSERT_TRUE(listed.ok) << listed.text;
  // The profile list has to agree with the icon command and show null, not the path of the link.
  EXPECT_EQ(nlohmann::json::parse(listed.text)[0]["icon_path"], nlohmann::json());
  // A link to a picture inside the folder stays an icon.
  fsys::create_symlink(profile / "art" / "pic.webp", profile / "art" / "icon.png");
  // The search goes past the two links that lead out and still finds this one. YWJj is the content
  // of pic.webp, but the type is image/png because the link's own name decides it.
  EXPECT_EQ(icon_answer(), R"("data:image/png;base64,YWJj")");
}

TEST_F(ProfileIconTest, FallsBackToTheSearchAndThenToNull) {
  set_config_icon("missing.png");
  fsys::remove(profile / "icon.png");
  // With the configured file missing and no icon.png at the top, the sub-folder search is what
  // finds this one, in capitals.
  write_file(profile / "minecraft" / "ICON.PNG", "abc");
  EXPECT_EQ(icon_answer(), R"("data:image/png;base64,YWJj")");
  fsys::remove(profile / "minecraft" / "ICON.PNG");
  EXPECT_EQ(icon_answer(), "null");

  // A folder found by its id whose config does not read still shows its icon.png.
  write_file(instances() / "Bare1234Abcd" / "config.json", "{");
  write_file(instances() / "Bare1234Abcd" / "icon.png", "PNG0");
  EXPECT_EQ(icon_answer("Bare1234Abcd"), R"("data:image/png;base64,UE5HMA==")");
  // An unknown profile is answered with null, not refused, as icon_answer also expects ok.
  EXPECT_EQ(icon_answer("NoSuchProf12"), "null");
}

TEST_F(ProfileIconTest, FindProfileIconGivesTheChosenFile) {
  auto c = profile_config();
  // The changed config is never saved, so the result can come only from the config passed in.
  c.icon_path = "art/pic.webp";
  EXPECT_EQ(find_profile_icon(profile, c), profile / "art" / "pic.webp");
  c.icon_path = (outside / "secret.gif").native();
  EXPECT_EQ(find_profile_icon(profile, c), profile / "icon.png");
}

TEST_F(ProfileIconTest, ChosenFileIsCopiedAsIconPngWhateverItsFormat) {
  // Just the opening bytes of a JPEG, enough to be accepted as a picture.
  write_file(outside / "photo.jpg", "\xff\xd8\xff\xe0");
  const auto a = run("set_profile_icon_from_file", {{"profileId", profile_id}, {"iconSourcePath", (outside / "photo.jpg").native()}});
  ASSERT_TRUE(a.ok) << a.text;
  const fsys::path stored = profile / "icon.png";
  // The answer is the stored path as a JSON string, and the same absolute path goes into the
  // config; comparing the whole file shows that no other setting changed.
  EXPECT_EQ(a.text, Json(stored.native()).dump());
  EXPECT_EQ(read_file(stored), "\xff\xd8\xff\xe0");
  auto want = profile_config();
  want.icon_path = stored.native();
  EXPECT_EQ(read_file(profile / "config.json"), tarnwick::json::to_pretty(want));
  // The stored name decides the media type, not the bytes.
  EXPECT_EQ(icon_answer(), R"("data:image/png;base64,/9j/4A==")");

  // Choosing the current icon again keeps it.
  ASSERT_TRUE(run("set_profile_icon_from_file", {{"profileId", profile_id}, {"iconSourcePath", stored.native()}}).ok);
  EXPECT_EQ(read_file(stored), "\xff\xd8\xff\xe0");
}

TEST_F(ProfileIconTest, SetIconRefusals) {
  const std::string source = (outside / "secret.gif").native();
  write_file(outside / "notes.txt", "my notes about the pack\n");
  write_file(outside / "empty.png", "");
  // Kept to prove after the loop that no refusal touched the config.
  const auto config_before = read_file(profile / "config.json");
  struct Case {
    std::string id, source, refusal;
  };
  // A folder is answered like a missing file. In the last row the path up to the NUL is a real
  // picture, which a C call would open, so the argument itself must be refused.
  const std::vector<Case> cases = {
      {"NoSuchProf12", source, "Папка сборки не найдена"},
      {std::string(profile_id), (outside / "missing.png").native(), "Файл иконки не найден"},
      {std::string(profile_id), outside.path().native(), "Файл иконки не найден"},
      // A text file chosen by mistake is no picture: refused, and the icon kept.
      {std::string(profile_id), (outside / "notes.txt").native(), "Файл иконки не является изображением (PNG, JPG, WEBP или GIF)"},
      {std::string(profile_id), (outside / "empty.png").native(), "Файл иконки не является изображением (PNG, JPG, WEBP или GIF)"},
      {std::string(profile_id), source + std::string(1, '\0') + ".png",
       "invalid args `iconSourcePath` for command `set_profile_icon_from_file`: a path or file name cannot hold a NUL "
       "character"},
  };
  for (const auto& c : cases) {
    const auto a = run("set_profile_icon_from_file", {{"profileId", c.id}, {"iconSourcePath", c.source}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.refusal);
  }
  EXPECT_EQ(read_file(profile / "icon.png"), "PNG0");
  EXPECT_EQ(read_file(profile / "config.json"), config_before);
  // An unknown id must not get a folder created for it.
  EXPECT_FALSE(fsys::exists(instances() / "NoSuchProf12"));
  EXPECT_FALSE(run("set_profile_icon_from_file", {{"profileId", profile_id}}).ok);

  // A folder found by its id but without a config keeps the copied icon and says so.
  write_file(instances() / "Bare1234Abcd" / "saves" / "x", "");
  // The icon is copied before the config is updated, so this failure leaves the new icon.png in
  // place, and no config.json is made up for the folder.
  const auto bare = run("set_profile_icon_from_file", {{"profileId", "Bare1234Abcd"}, {"iconSourcePath", source}});
  EXPECT_EQ(bare.text, "config.json сборки не найден");
  EXPECT_EQ(read_file(instances() / "Bare1234Abcd" / "icon.png"), "GIF89a");
  EXPECT_FALSE(fsys::exists(instances() / "Bare1234Abcd" / "config.json"));
}

TEST_F(ProfileIconTest, IconPathCanBeCleared) {
  set_config_icon("art/pic.webp");
  // Clearing must leave the same bytes as a config saved without the change, not merely an empty
  // path in it.
  ASSERT_TRUE(set_instance_icon_path(folders, profile_id, std::nullopt));
  EXPECT_EQ(read_file(profile / "config.json"), tarnwick::json::to_pretty(profile_config()));
}

}  // namespace
}  // namespace tarnwick::profiles
