#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/app_config.hpp"
#include "bridge/browser_flags.hpp"
#include "services/shell_plugins/page_origins.hpp"
#include "support/env_guard.hpp"

namespace {

using namespace tarnwick::bridge;

TEST(BrowserFlags, DropsFlagsThatExposeTheView) {
  auto f = filter_browser_flags(std::string(kDefaultBrowserArgs) +
                                " --remote-debugging-port=9222 -remote-debugging-pipe --Disable-Web-Security"
                                " --proxy-server=\"http://10.0.0.1:8080\" --renderer-cmd-prefix=\"gdb --args\""
                                " --no-sandbox --lang=ru --user-data-dir=/tmp/x");
  EXPECT_EQ(join_flags(f.kept), std::string(kDefaultBrowserArgs) + " --lang=ru");
  EXPECT_EQ(f.dropped, (std::vector<std::string>{"--remote-debugging-port=9222", "-remote-debugging-pipe",
                                                  "--Disable-Web-Security", "--proxy-server=http://10.0.0.1:8080",
                                                  "--renderer-cmd-prefix=gdb --args", "--no-sandbox",
                                                  "--user-data-dir=/tmp/x"}));
  EXPECT_TRUE(filter_browser_flags("").kept.empty());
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
  EXPECT_EQ(c.default_icon_rgba.size(), 4096u);
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.updater.endpoints.size(), 2u);
  // Directives in order; scripts and fonts fall back to default-src.
  const std::string& csp = c.csp;
  EXPECT_TRUE(csp.starts_with("default-src 'self'; connect-src 'self' https://api.tarnwick.net wss://api.tarnwick.net"));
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
    EXPECT_FALSE(plugin_allowed(c, k.op, "other", true));
    EXPECT_FALSE(plugin_allowed(c, k.op, "main", false));
  }
  EXPECT_EQ(plugin_scope(c, "plugin:http|fetch", "main"), &c.http_scope);
  EXPECT_EQ(plugin_scope(c, "plugin:opener|open_url", "main"), &c.opener_scope);
  EXPECT_EQ(plugin_scope(c, "plugin:http|fetch", "game-console"), nullptr);
}

TEST(PageOrigins, ThePolicyAndTheHttpScopeFollowTheAddressTable) {
  tarnwick::testing::EnvGuard env;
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

  env.set("PLATFORM_API_BASE_URL", "https://Platform.example:8443/api/");
  env.set("TARNWICK_MODRINTH_API_URL", "http://127.0.0.1:5123");
  env.set("TARNWICK_NEWS_URL", "https://news.example/repo/main/");
  const auto origins = tarnwick::shell_plugins::get_page_origins();
  EXPECT_EQ(origins.platform_api, "https://Platform.example:8443/api");
  EXPECT_EQ(origins.news, "https://news.example/repo/main");
  EXPECT_EQ(origins.modrinth_api, "http://127.0.0.1:5123");
  env.set("TARNWICK_STUN_URL", "stun:127.0.0.1:3478");
  EXPECT_EQ(tarnwick::shell_plugins::get_page_origins().stun_servers, std::vector<std::string>{"stun:127.0.0.1:3478"});
  AppConfig c = build_generated_context();
  EXPECT_NE(c.csp.find("connect-src 'self' https://platform.example:8443 wss://platform.example:8443 http://127.0.0.1:5123 "),
            std::string::npos)
      << c.csp;
  EXPECT_NE(c.csp.find(" https://news.example "), std::string::npos);
  ASSERT_EQ(c.http_scope.allow.size(), 3u);
  EXPECT_EQ(c.http_scope.allow[0].url, "https://platform.example:8443/**");
}

}  // namespace
