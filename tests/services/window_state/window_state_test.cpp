#include "services/window_state/window_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::window_state {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

const WindowState kMain{1280, 720, 100, 80, false, true, false, false};

TEST(WindowState, SaveKeepsOtherLabelsAndReadsBack) {
  TempDir dir("winstate");
  const auto path = dir / "cfg" / ".window-state.json";  // the folder does not exist yet
  // A label this version cannot read stays in the file untouched.
  write_file(path, R"({"console":{"width":900,"height":500,"x":-10,"y":4,"maximized":true,"extra":1},
                       "odd":{"width":"wide"}})");
  ASSERT_TRUE(save(path, "main", kMain));

  auto states = load(path);
  ASSERT_EQ(states.size(), 2u);  // "odd" does not read and is left out of the result
  const WindowState& main = states.at("main");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.x, 100);
  EXPECT_EQ(main.y, 80);
  EXPECT_FALSE(main.decorated);
  EXPECT_EQ(states.at("console").x, -10);
  EXPECT_TRUE(states.at("console").maximized);
  EXPECT_TRUE(states.at("console").visible);  // absent flag: its default

  const std::string text = *read_file(path);
  EXPECT_NE(text.find(R"("odd": {)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("extra": 1)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("main": {
    "width": 1280,
    "height": 720,
    "x": 100,
    "y": 80,
    "maximized": false,
    "visible": true,
    "decorated": false,
    "fullscreen": false
  })"), std::string::npos) << text;

  // Saving a label again replaces it and nothing else.
  WindowState moved = kMain;
  moved.x = 300;
  ASSERT_TRUE(save(path, "main", moved));
  states = load(path);
  EXPECT_EQ(states.at("main").x, 300);
  EXPECT_EQ(states.at("console").width, 900);
}

TEST(WindowState, UnusableFilesGiveNoState) {
  TempDir dir("winstate");
  EXPECT_TRUE(load(dir / "missing.json").empty());
  const char* broken[] = {"", "{", "[1,2]", "null", R"({"main":{"width":1}})", "\xff\xfe"};
  for (const char* text : broken) {
    write_file(dir / "f.json", text);
    EXPECT_TRUE(load(dir / "f.json").empty()) << text;
  }

  // A broken main file falls back to the ".bak" copy, and a save then keeps what the copy held.
  write_file(dir / "s.json", "{\"main\":");
  write_file(dir / "s.json.bak", R"({"console":{"width":900,"height":500,"x":0,"y":0}})");
  EXPECT_EQ(load(dir / "s.json").count("console"), 1u);
  ASSERT_TRUE(save(dir / "s.json", "main", kMain));
  EXPECT_EQ(load(dir / "s.json").size(), 2u);
}

TEST(WindowState, FileLivesInTheApplicationConfigFolder) {
  Folders folders;
  EXPECT_EQ(state_file_path(folders), std::nullopt);  // no configuration folder known
  folders.config = "/cfg";
  EXPECT_EQ(state_file_path(folders), std::filesystem::path("/cfg/com.pellmore.Tarnwick/.window-state.json"));
}

const std::vector<Rect> kTwoScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

TEST(WindowState, PositionKeptOnlyWhenTheTitleStripIsOnAScreen) {
  struct Case {
    int x, y;
    bool kept;
  };
  const Case cases[] = {
      {100, 80, true},
      {2000, 500, true},       // on the second screen
      {1800, 0, true},         // across both screens
      {-1200, 100, true},      // 80 px of the strip still on the first screen
      {-1230, 100, false},     // 50 px: too little to grab
      {100, -10, false},       // the strip's top above every screen
      {100, 1060, false},      // only 20 px of the strip on the screen
      {3300, 100, false},      // right of everything
      {2200, 1030, false},     // below the second screen, beside the first
      {2147483000, 2147483000, false},  // far off, without overflow
  };
  for (const Case& c : cases) {
    WindowState s = kMain;
    s.x = c.x;
    s.y = c.y;
    const Placement p = restore_geometry(s, kTwoScreens, {1280, 720});
    EXPECT_EQ(p.position, c.kept ? std::optional<Point>(Point{c.x, c.y}) : std::nullopt) << c.x << "," << c.y;
  }
  // With no screen known the system places the window.
  EXPECT_FALSE(restore_geometry(kMain, {}, {1280, 720}).position);
}

TEST(WindowState, SizeIsClampedToSaneBounds) {
  struct Case {
    int width, height;
    Size expected;
  };
  const Case cases[] = {
      {1280, 720, {1280, 720}},
      {10, 10, {400, 300}},        // below the minimum
      {0, -5, {1280, 720}},        // nothing usable saved: the default size
      {5000, 4000, {1920, 1080}},  // cut to the largest screen in each direction
      {1300, 1050, {1300, 1050}},  // within the largest screen in each direction
  };
  for (const Case& c : cases) {
    WindowState s = kMain;
    s.width = c.width;
    s.height = c.height;
    EXPECT_EQ(restore_geometry(s, kTwoScreens, {1280, 720}).size, c.expected) << c.width << "x" << c.height;
  }
  // Never saved: the default size, no position, the window's own decorations.
  const Placement fresh = restore_geometry(std::nullopt, kTwoScreens, {1280, 720});
  EXPECT_EQ(fresh.size, (Size{1280, 720}));
  EXPECT_FALSE(fresh.position);
  EXPECT_FALSE(fresh.decorated);
  EXPECT_FALSE(fresh.maximized);
  // Screens smaller than the minimum still give the minimum.
  EXPECT_EQ(restore_geometry(kMain, {{0, 0, 320, 240}}, {1280, 720}).size, (Size{400, 300}));
}

TEST(WindowState, MaximizedKeepsTheNormalGeometry) {
  WindowState s = kMain;
  s.maximized = true;
  s.fullscreen = true;
  s.visible = false;
  const Placement p = restore_geometry(s, kTwoScreens, {800, 600});
  EXPECT_TRUE(p.maximized);
  EXPECT_TRUE(p.fullscreen);
  EXPECT_EQ(p.size, (Size{1280, 720}));
  EXPECT_EQ(p.position, (Point{100, 80}));
  EXPECT_EQ(p.decorated, false);
  EXPECT_FALSE(p.visible);
}

}  // namespace
}  // namespace tarnwick::window_state
