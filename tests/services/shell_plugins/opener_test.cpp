// The page's opener: which addresses reach the desktop's handler, and how a file is shown.
#include <gtest/gtest.h>

#include <fstream>

#include "services/shell_plugins/opener.hpp"
#include "support/fake_opener.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sp = tarnwick::shell_plugins;
using tarnwick::testing::FakeOpener;
using tarnwick::testing::TempDir;

// Checks that an address passes both the form checks and the scope before the opener sees it, and
// that revealing an item falls back to opening its folder. These patterns are the addresses
// allowed here, and the second list is left empty.
const tarnwick::core::UrlScope kOpenerScope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};

TEST(OpenUrl, OnlyAddressesInTheScopeReachTheHandler) {
  struct Case {
    std::string url;
    std::string refusal;  // empty: opened
  };
  const Case cases[] = {
      {"https://login.live.com/oauth20_authorize.srf?client_id=a&redirect_uri=http%3A%2F%2Flocalhost%3A1420", ""},
      {"http://127.0.0.1:1420/callback", ""},
      {"mailto:help@tarnwick.net?subject=Hi", ""},
      {"tel:+44123", ""},
      {"https://example.com/a;b$(id)`x`'q'\"r\"", ""},
      {"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
      {"/home/player/.ssh", "Not allowed to open url /home/player/.ssh"},
      {"ftp://example.com", "Not allowed to open url ftp://example.com"},
      {"-https://example.com", "the address to open starts with \"-\""},
      {"--help", "the address to open starts with \"-\""},
      {"https://example.com/\n--new-window", "the address to open holds a control character or a space"},
      {"https://example.com/\x7f", "the address to open holds a control character or a space"},
      {"https://example.com/a b", "the address to open holds a control character or a space"},
      {"", "the address to open is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FakeOpener opener;
    auto r = sp::open_url(opener, kOpenerScope, c.url, std::string("firefox"));
    if (c.refusal.empty()) {
      ASSERT_TRUE(r) << r.error();
      ASSERT_EQ(opener.opened.size(), 1u);
      // The native string is compared because path equality treats repeated separators as one.
      EXPECT_EQ(opener.opened[0].native(), c.url);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.refusal);
      EXPECT_TRUE(opener.opened.empty());
    }
  }
}

TEST(OpenUrl, WithoutAScopeNothingOpens) {
  FakeOpener opener;
  // An empty scope allows nothing, so forgetting to configure one refuses ordinary addresses too.
  EXPECT_FALSE(sp::open_url(opener, {}, "https://example.com", std::nullopt));
  EXPECT_TRUE(opener.opened.empty());
}

TEST(OpenUrl, TheHandlersFailureIsTheAnswer) {
  FakeOpener opener;
  opener.fail = "No such file or directory";
  EXPECT_EQ(sp::open_url(opener, kOpenerScope, "https://example.com", std::nullopt).error(), "No such file or directory");
}

// Stands in for the file manager. The answer decides whether the item counts as shown, and the
// list is mutable because show_item is const.
struct RecordingRevealer : sp::ItemRevealer {
  bool answer = true;
  mutable std::vector<std::string> shown;
  bool show_item(std::string_view uri) const override {
    shown.emplace_back(uri);
    return answer;
  }
};

TEST(RevealItem, TheFileManagerShowsTheItemElseItsFolderOpens) {
  TempDir dir("reveal");
  // The space, comma and percent sign must become %20, %2C and %25 in the file URI.
  const auto file = dir / "a pack, 100%.zip";
  { std::ofstream(file) << "x"; }
  FakeOpener opener;
  RecordingRevealer manager;
  ASSERT_TRUE(sp::reveal_item_in_dir(opener, manager, file.string()));
  ASSERT_EQ(manager.shown.size(), 1u);
  EXPECT_TRUE(manager.shown[0].ends_with("/a%20pack%2C%20100%25.zip")) << manager.shown[0];
  EXPECT_TRUE(manager.shown[0].starts_with("file:///"));
  EXPECT_TRUE(opener.opened.empty());

  manager.answer = false;
  // Joining with "" adds a trailing separator. The item is still the directory itself, so the
  // fallback opens its parent and not the directory.
  ASSERT_TRUE(sp::reveal_item_in_dir(opener, manager, (dir / "").string()));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], dir.path().parent_path());

  // A missing item and a relative path are refused before the fallback, so the count of opened
  // folders stays at one.
  EXPECT_FALSE(sp::reveal_item_in_dir(opener, manager, (dir / "missing").string()));
  EXPECT_FALSE(sp::reveal_item_in_dir(opener, manager, "relative/path"));
  EXPECT_EQ(opener.opened.size(), 1u);
}

}  // namespace
