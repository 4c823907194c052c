#pragma once
// The application configuration: identity, the start-up window, the page's security policy, the
// local-file scopes, the updater's feeds and key, and the plug-in permission table. Every value is a
// constant of the build; `build_generated_context` assembles the record once at start-up.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::bridge {

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the built front end
  std::string title;
  double width = 0;
  double height = 0;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool drag_drop = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
};

struct UrlScopeEntry {
  std::string url;
};
struct Scope {
  std::vector<UrlScopeEntry> allow;
  std::vector<UrlScopeEntry> deny;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string internal_name;
  std::string author;
  std::string description;
  std::string single_instance_id;
  std::string autostart_name;
  std::vector<WindowConfig> windows;
  std::string csp;
  std::vector<std::string> asset_scope;  // patterns: "$APPDATA/Tarnwick/**", "$DATA/Tarnwick/**"
  std::string dev_url;
  std::vector<std::string> bundle_icons;
  UpdaterConfig updater;
  Scope http_scope;
  Scope opener_scope;
  std::vector<std::uint8_t> default_icon_rgba;  // 32 x 32, 8-bit RGBA
};

AppConfig build_generated_context();

// The content-security policy of the page, with the origins of the address table in force.
std::string content_security_policy();

// The folders the asset route may serve from, resolved on this machine: the shell's per-application
// data folder + "Tarnwick", and the launcher data folder.
std::vector<std::filesystem::path> resolve_asset_roots(const AppConfig& config);

// The per-window check of a plug-in operation. Only pages served from the launcher's own files may
// call plug-ins at all.
bool plugin_allowed(const AppConfig& config, std::string_view operation, std::string_view window_label,
                    bool local_page);

// The scope attached to the operation's grant for that window, if any.
const Scope* plugin_scope(const AppConfig& config, std::string_view operation, std::string_view window_label);

}  // namespace tarnwick::bridge
