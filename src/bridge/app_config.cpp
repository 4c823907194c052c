#include "bridge/app_config.hpp"

#include <array>
#include <cstdlib>

#include "core/folders.hpp"
#include "core/image.hpp"
#include "core/version.hpp"
#include "platform/known_folders.hpp"
#include "services/shell_plugins/page_origins.hpp"
#include "services/updater/updater.hpp"

namespace tarnwick::bridge {

// The PNG bytes of ui/public/launcher-assets/icon.png, written into a source file by the build.
extern const unsigned char kAppIconPng[];
extern const std::size_t kAppIconPngSize;

namespace {

// Public half of the release-signing key pair (a minisign public-key file, base64).
constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTMzQTlGQjg1NzE4OUU3MApSV1J3bmhoWHVKODZvNjlo"
    "K3lUdjV3N2Jlb1ZTdSs0NzJqcEZuMmNjcnhNRGdKWVJ1emg2b29zVgo=";

// Operations granted to both windows.
constexpr std::array kBoth = {
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:app|name", "plugin:app|version", "plugin:app|identifier", "plugin:app|bundle_type",
    "plugin:app|tauri_version", "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize", "plugin:path|join",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point", "plugin:window|cursor_position", "plugin:window|get_all_windows",
    "plugin:window|inner_position", "plugin:window|outer_position", "plugin:window|inner_size",
    "plugin:window|outer_size", "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|scale_factor", "plugin:window|theme", "plugin:window|title",
    "plugin:window|close", "plugin:window|minimize", "plugin:window|toggle_maximize",
    "plugin:window|set_focus", "plugin:window|set_title",
};

// Operations granted to the main window only.
constexpr std::array kMainOnly = {
    "plugin:window|start_dragging", "plugin:webview|create_webview_window", "plugin:window|create",
    "plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:dialog|open",
    "plugin:dialog|save", "plugin:process|exit", "plugin:process|restart", "plugin:updater|check",
    "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
    "plugin:window-state|restore_state", "plugin:window-state|save_window_state",
    "plugin:window-state|filename",
};
constexpr std::array kHttp = {
    "plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_send", "plugin:http|fetch_read_body",
    "plugin:http|fetch_cancel_body",
};
constexpr std::array kOpener = {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"};

// The launcher's own picture, shrunk to the 32 x 32 of the window and tray icon. The picture is a
// constant of the build, so it always decodes; were it ever to fail, the window keeps Qt's icon.
std::vector<std::uint8_t> make_default_icon() {
  auto picture = image::decode_png(std::string_view(reinterpret_cast<const char*>(kAppIconPng), kAppIconPngSize));
  if (!picture || picture->width == 0 || picture->width != picture->height) return {};
  image::RgbaImage icon = picture->width % 32 == 0 ? image::shrink_average(*picture, picture->width / 32)
                                                   : image::resize_nearest(*picture, 32, 32);
  return std::move(icon.pixels);
}

}  // namespace

std::string content_security_policy() { return shell_plugins::content_security_policy(shell_plugins::get_page_origins()); }

AppConfig build_generated_context() {
  AppConfig c;
  c.product_name = "Tarnwick";
  c.version = std::string(tarnwick::version());
  c.identifier = std::string(application_identifier);
  c.internal_name = "mctarnwick";
  c.author = "Pellmore";
  c.description =
      "An optimized Minecraft launcher for creating modpacks, downloading mods directly, and launching the "
      "game with custom settings.";
  c.single_instance_id = "com.dorvain.mctarnwick";
  c.autostart_name = "Tarnwick";
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tarnwick";
  main.width = 1280;
  main.height = 720;
  main.decorations = false;
  c.windows.push_back(main);
  // The policy and the page HTTP client's scope follow the address table as it stands at start-up.
  const shell_plugins::PageOrigins origins = shell_plugins::get_page_origins();
  c.csp = shell_plugins::content_security_policy(origins);
  c.asset_scope = {"$APPDATA/Tarnwick/**", "$DATA/Tarnwick/**"};
  c.dev_url = "http://localhost:1420";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  // The feeds from the addresses in force; the updater asks for them again at each check.
  c.updater.endpoints = updater::release_feeds();
  c.updater.pubkey = std::string(kUpdaterPubkey);
  c.http_scope.allow = {{"http://127.0.0.1:*/**"}, {"http://localhost:*/**"}};
  if (const std::string platform = shell_plugins::origin_of(origins.platform_api); platform.starts_with("https://"))
    c.http_scope.allow.insert(c.http_scope.allow.begin(), UrlScopeEntry{platform + "/**"});
  c.opener_scope.allow = {{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}};
  c.default_icon_rgba = make_default_icon();
  return c;
}

std::vector<std::filesystem::path> resolve_asset_roots(const AppConfig& config) {
  // The platform's roaming application-data folder, the one reader of the environment for it.
  const std::filesystem::path home = platform::roaming_app_data_dir().value_or("/nonexistent");
  return {home / config.identifier / "Tarnwick", home / "Tarnwick"};
}

namespace {
template <std::size_t N>
bool contains(const std::array<const char*, N>& ops, std::string_view op) {
  for (const char* o : ops) {
    if (op == o) return true;
  }
  return false;
}
}  // namespace

bool plugin_allowed(const AppConfig& /*config*/, std::string_view operation, std::string_view window_label,
                    bool local_page) {
  if (!local_page) return false;
  if (window_label != "main" && window_label != "game-console") return false;
  if (contains(kBoth, operation)) return true;
  if (window_label != "main") return false;
  return contains(kMainOnly, operation) || contains(kHttp, operation) || contains(kOpener, operation);
}

const Scope* plugin_scope(const AppConfig& config, std::string_view operation, std::string_view window_label) {
  if (!plugin_allowed(config, operation, window_label, true)) return nullptr;
  if (contains(kHttp, operation)) return &config.http_scope;
  if (contains(kOpener, operation)) return &config.opener_scope;
  return nullptr;
}

}  // namespace tarnwick::bridge
