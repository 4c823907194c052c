// Desktop shortcuts: the Desktop Entry text, the numbered names and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "profiles_fixture.hpp"
#include "services/profiles/shortcut.hpp"

namespace tarnwick::testing {
namespace {
namespace stdfs = std::filesystem;

// Puts the shortcut into a folder chosen by the test instead of the player's real desktop. The
// program path contains a space, so the Exec line has to quote it.
struct FixedHost : profiles::ShortcutHost {
  stdfs::path desktop;
  std::optional<stdfs::path> desktop_dir() const override { return desktop; }
  std::expected<stdfs::path, std::string> executable() const override { return stdfs::path("/opt/My Apps/tarnwick"); }
};

class Shortcuts : public ProfilesHome {};

TEST_F(Shortcuts, EntryTextQuotingAndNumberedNames) {
  make_profile("P", config("p1", "Мой \"Build\": 100% $fun"));
  FixedHost host;
  host.desktop = root / "Desktop";
  // The blanks around the id are dropped before the lookup, so the entry below launches plain p1.
  auto first = profiles::create_profile_desktop_shortcut(folders, "  p1 ", host);
  ASSERT_TRUE(first) << first.error();
  // Only the file name is sanitised: the opening quote becomes one underscore, and the closing
  // quote with the colon becomes two. The Name line keeps the original text.
  EXPECT_EQ(*first, (host.desktop / "Мой _Build__ 100% $fun - Tarnwick.desktop").string());
  EXPECT_EQ(read_file(*first),
            "[Desktop Entry]\nType=Application\nVersion=1.0\n"
            "Name=Мой \"Build\": 100% $fun - Tarnwick\n"
            "Exec=\"/opt/My Apps/tarnwick\" --launch-profile p1\n"
            "Path=/opt/My Apps\nTerminal=false\nCategories=Game;\n");
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // An existing shortcut is not overwritten: a repeated call takes the next number, starting from
  // 2.
  auto second = profiles::create_profile_desktop_shortcut(folders, "p1", host);
  auto third = profiles::create_profile_desktop_shortcut(folders, "p1", host);
  EXPECT_EQ(*second, (host.desktop / "Мой _Build__ 100% $fun - Tarnwick (2).desktop").string());
  EXPECT_EQ(*third, (host.desktop / "Мой _Build__ 100% $fun - Tarnwick (3).desktop").string());

  // Backslash, quote, dollar and backtick each gain a backslash, while the percent sign is
  // doubled.
  EXPECT_EQ(profiles::desktop_exec_argument("a b\\c\"$`%"), "\"a b\\\\c\\\"\\$\\`%%\"");
  EXPECT_EQ(profiles::create_profile_desktop_shortcut(folders, "   ", host).error(), "Не указан идентификатор сборки");
  EXPECT_EQ(profiles::create_profile_desktop_shortcut(folders, "nope", host).error(), "Сборка не найдена");
  // Runs only where the validator is installed. The single quotes keep the shell from splitting
  // the name or expanding its dollar sign.
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate '" + *first + "'").c_str()), 0);
  }
}

}  // namespace
}  // namespace tarnwick::testing
