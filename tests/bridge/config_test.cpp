/*
 * Checks what the bridge settles before a window shows: which browser flags pass, the allocator
 * variable, the generated configuration with its icon, window and content policy, and which window
 * may call which plugin. Most tests call build_generated_context() and look at the result. The
 * process environment is the state they share, so variables are set through an EnvGuard first and
 * the context is built afterwards, anew for each set of addresses. The icon test also needs
 * TARNWICK_SOURCE_DIR to find the picture it compares with.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/app_config.hpp"
#include "core/image.hpp"
#include "bridge/browser_flags.hpp"
#include "core/dotenv.hpp"
#include "services/game/child.hpp"
#include "services/shell_plugins/page_origins.hpp"
#include "support/env_guard.hpp"

namespace {

using namespace tarnwick::bridge;

// The input mixes the forms a flag can take: one dash or two, capital letters, a value after "="
// and a value in quotes. A quoted value is one flag even with a space inside, so "gdb --args" does
// not leave a stray --args behind. Dropped flags keep their order and spelling but lose the
// quotes.
TEST(BrowserFlags, DropsFlagsThatExposeTheView) {
  auto f = filter_browser_flags(std::string(kDefaultBrowserArgs) +
                                " --remote-debugging-port=9222 -remote-debugging-pipe --Disable-Web-Security"
                                " --proxy-server=\"http://10.0.0.1:8080\" --renderer-cmd-prefix=\"gdb --args\""
                                " --no-sandbox --lang=ru --user-data-dir=/tmp/x");
  // The defaults pass the filter unchanged, and a harmless flag of the player's follows them.
  EXPECT_EQ(join_flags(f.kept), std::string(kDefaultBrowserArgs) + " --lang=ru");
  EXPECT_EQ(f.dropped, (std::vector<std::string>{"--remote-debugging-port=9222", "-remote-debugging-pipe",
                                                  "--Disable-Web-Security", "--proxy-server=http://10.0.0.1:8080",
                                                  "--renderer-cmd-prefix=gdb --args", "--no-sandbox",
                                                  "--user-data-dir=/tmp/x"}));
  // Empty input gives no flags at all: the filter does not add the defaults by itself.
  EXPECT_TRUE(filter_browser_flags("").kept.empty());
}

// The view's allocator settings: a player's own tunables are kept as they are; the launcher's own
// value (set now, or inherited by a restarted launcher) stays out of the game's environment.
TEST(BrowserFlags, ViewMallocTunablesKeepThePlayersOwnAndStayOutOfTheGame) {
  const std::string name(kMallocTunablesVariable);
  // Searches the NAME=value entries that the game would be started with. The "=" is part of the
  // search, so a longer name with the same beginning does not match; nullopt means that the
  // variable is absent.
  const auto in_game = [&] {
    for (const auto& e : tarnwick::game::game_environment())
      if (e.starts_with(name + "=")) return std::optional<std::string>(e.substr(name.size() + 1));
    return std::optional<std::string>();
  };
  {
    tarnwick::testing::EnvGuard env(name, "glibc.malloc.arena_max=8");
    ensure_view_malloc_tunables();
    EXPECT_EQ(tarnwick::dotenv::get_env(name), "glibc.malloc.arena_max=8");
  }
  // Two starting points must end alike: no variable, as on a first start, and the launcher's own
  // value already there, as after a restart. The second cannot be taken for the player's choice,
  // or it would leak into the game.
  for (const std::optional<std::string_view> before : {std::optional<std::string_view>(), std::optional(kViewMallocTunables)}) {
    tarnwick::testing::EnvGuard env(name, before);
    ensure_view_malloc_tunables();
    // The launcher's process has the value while the game's environment lacks it, so the variable
    // is left out when that environment is built and stays set here.
    EXPECT_EQ(tarnwick::dotenv::get_env(name), std::string(kViewMallocTunables));
    EXPECT_EQ(in_game(), std::nullopt);
  }
}

// The window and tray icon is the launcher's own picture at 32 x 32: like the picture in the source
// tree pixel for pixel at that size, with its transparent rounded corners and its many shades (a
// plain placeholder square has two or three colours).
TEST(AppConfig, DefaultIconIsTheLaunchersPicture) {
  const char* source = std::getenv("TARNWICK_SOURCE_DIR");
  // Asserted first, because building a path from a null pointer is undefined.
  ASSERT_NE(source, nullptr);
  // Opened as binary so that no platform changes line endings inside the PNG.
  std::ifstream in(std::filesystem::path(source) / "ui" / "public" / "launcher-assets" / "icon.png", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto picture = tarnwick::image::decode_png(bytes.str());
  ASSERT_TRUE(picture.has_value()) << picture.error();
  const tarnwick::image::RgbaImage seen = tarnwick::image::resize_nearest(*picture, 32, 32);

  const std::vector<std::uint8_t> icon = build_generated_context().default_icon_rgba;
  // The loop and the fixed indices below rely on this size: 32 x 32 pixels of four bytes make
  // 4096.
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  // Sums the distance over all four channels, alpha included. Divided by the 4096 bytes it is a
  // mean per byte; staying under 16 means a sum below 65536.
  long difference = 0;
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < icon.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) difference += std::abs(int(icon[i + c]) - int(seen.pixels[i + c]));
    // Packs a pixel into one number, red in the top byte, so that the set counts distinct colours.
    // The cast comes before the shift because a byte would otherwise be widened to a signed int,
    // which a shift by 24 can overflow.
    colours.insert(std::uint32_t(icon[i]) << 24 | std::uint32_t(icon[i + 1]) << 16 | std::uint32_t(icon[i + 2]) << 8 | icon[i + 3]);
  }
  // Shrinking by averaging and by sampling differ a little on the picture's soft edges only.
  EXPECT_LT(difference / long(icon.size()), 16) << "the icon does not look like the launcher's picture";
  EXPECT_GT(colours.size(), 100u);
  EXPECT_EQ(icon[3], 0) << "the top left corner is transparent";
  // Row 16, column 16 is pixel 528; times four plus three gives byte 2115, its alpha.
  EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255) << "the middle is opaque";
}

TEST(AppConfig, MainWindowAndPolicy) {
  AppConfig c = build_generated_context();
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].url, "index.html");
  EXPECT_EQ(c.windows[0].width, 1280);
  EXPECT_EQ(c.windows[0].height, 720);
  EXPECT_FALSE(c.windows[0].decorations);
  EXPECT_EQ(c.identifier, "com.pellmore.Tarnwick");
  // The same 32 x 32 x 4 bytes that the icon test looks at in detail.
  EXPECT_EQ(c.default_icon_rgba.size(), 4096u);
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.updater.endpoints.size(), 2u);
  // Directives in order; scripts and fonts fall back to default-src.
  const std::string& csp = c.csp;
  EXPECT_TRUE(csp.starts_with("default-src 'self'; connect-src 'self' https://api.tarnwick.net wss://api.tarnwick.net"));
  // The order is checked by position. A missing img-src would give npos, the largest value, and
  // fail the comparison.
  EXPECT_LT(csp.find("img-src"), csp.find("media-src"));
  EXPECT_LT(csp.find("media-src"), csp.find("style-src 'self' 'unsafe-inline'"));
  EXPECT_EQ(csp.find("script-src"), std::string::npos);
}

TEST(Capabilities, GrantsPerWindow) {
  AppConfig c = build_generated_context();
  struct Case {
    const char* op;
    bool main;
    bool console;
  };
  // Each row gives the expected answer for the main window and for the console. Window calls are
  // granted one by one: minimize is open to both, start_dragging to main, show to neither. The
  // last row repeats a granted name with a space at its end and is refused, so names are matched
  // exactly.
  const std::vector<Case> cases = {
      {"plugin:window|minimize", true, true},      {"plugin:window|set_title", true, true},
      {"plugin:event|emit", true, true},           {"plugin:app|version", true, true},
      {"plugin:window|start_dragging", true, false}, {"plugin:dialog|open", true, false},
      {"plugin:http|fetch", true, false},          {"plugin:opener|open_url", true, false},
      {"plugin:process|restart", true, false},     {"plugin:updater|check", true, false},
      {"plugin:window-state|save_window_state", true, false},
      {"plugin:webview|create_webview_window", true, false},
      {"plugin:window|show", false, false},        {"plugin:window|hide", false, false},
      {"plugin:window|unminimize", false, false},  {"plugin:window|maximize", false, false},
      {"plugin:autostart|enable", false, false},   {"plugin:single-instance|x", false, false},
      {"plugin:window|minimize ", false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.op);
    EXPECT_EQ(plugin_allowed(c, k.op, "main", true), k.main);
    EXPECT_EQ(plugin_allowed(c, k.op, "game-console", true), k.console);
    // An unknown label gets nothing, not even what both known windows may do, and a false last
    // argument refuses the main window too.
    EXPECT_FALSE(plugin_allowed(c, k.op, "other", true));
    EXPECT_FALSE(plugin_allowed(c, k.op, "main", false));
  }
  // Compared by address: the result points into the configuration itself, so it is valid only as
  // long as c lives. A window without the grant gets nullptr.
  EXPECT_EQ(plugin_scope(c, "plugin:http|fetch", "main"), &c.http_scope);
  EXPECT_EQ(plugin_scope(c, "plugin:opener|open_url", "main"), &c.opener_scope);
  EXPECT_EQ(plugin_scope(c, "plugin:http|fetch", "game-console"), nullptr);
}

TEST(PageOrigins, ThePolicyAndTheHttpScopeFollowTheAddressTable) {
  tarnwick::testing::EnvGuard env;
  // Cleared so that the defaults show and nothing from the environment of the test run gets into
  // the exact text below.
  for (const char* v : {"TARNWICK_NEWS_URL", "TARNWICK_NEWS_MIRROR_URL", "TARNWICK_MODRINTH_API_URL", "TARNWICK_ELY_ACCOUNT_URL",
                        "TARNWICK_ELY_AUTH_URL", "TARNWICK_ELY_SKINS_URL", "TARNWICK_SKIN_RENDER_URL",
                        "TARNWICK_FORGE_MIRROR_URL", "VITE_API_BASE_URL"})
    env.unset(v);
  env.set("PLATFORM_API_BASE_URL", "https://api.tarnwick.net");
  EXPECT_EQ(build_generated_context().csp,
            "default-src 'self'; connect-src 'self' https://api.tarnwick.net wss://api.tarnwick.net "
            "https://api.modrinth.com https://account.ely.by https://authserver.ely.by https://skinsystem.ely.by "
            "https://visage.surgeplay.com https://raw.githubusercontent.com https://cdn.jsdelivr.net "
            "https://bmclapi2.bangbang93.com https://github.com http://localhost:* http://127.0.0.1:* ws://localhost:* "
            "ws://127.0.0.1:*; img-src 'self' https: asset: http://asset.localhost data: blob:; "
            "media-src 'self' https: asset: http://asset.localhost data: blob:; style-src 'self' 'unsafe-inline'");

  // This address has a capital letter, a port, a path and a final slash. The page origins keep the
  // letter and the path and lose only the slash; the policy and the scope take the bare origin in
  // lower case with port 8443, and the policy adds its wss twin.
  env.set("PLATFORM_API_BASE_URL", "https://Platform.example:8443/api/");
  env.set("TARNWICK_MODRINTH_API_URL", "http://127.0.0.1:5123");
  env.set("TARNWICK_NEWS_URL", "https://news.example/repo/main/");
  const auto origins = tarnwick::shell_plugins::get_page_origins();
  EXPECT_EQ(origins.platform_api, "https://Platform.example:8443/api");
  EXPECT_EQ(origins.news, "https://news.example/repo/main");
  EXPECT_EQ(origins.modrinth_api, "http://127.0.0.1:5123");
  env.set("TARNWICK_STUN_URL", "stun:127.0.0.1:3478");
  // Seen by a second call in the same process, so the addresses are read anew each time and not
  // remembered.
  EXPECT_EQ(tarnwick::shell_plugins::get_page_origins().stun_servers, std::vector<std::string>{"stun:127.0.0.1:3478"});
  AppConfig c = build_generated_context();
  // The space at the end matters: it shows that the origin ends after the port and that the
  // platform's path was not carried over.
  EXPECT_NE(c.csp.find("connect-src 'self' https://platform.example:8443 wss://platform.example:8443 http://127.0.0.1:5123 "),
            std::string::npos)
      << c.csp;
  // With a space on both sides only the bare origin matches, so the path /repo/main must be gone.
  EXPECT_NE(c.csp.find(" https://news.example "), std::string::npos);
  // The size is asserted before the first entry is read.
  ASSERT_EQ(c.http_scope.allow.size(), 3u);
  EXPECT_EQ(c.http_scope.allow[0].url, "https://platform.example:8443/**");
}

}  // namespace
