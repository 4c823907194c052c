#pragma once
// The settings records: launcher settings, Java settings, a profile's own settings, the settings
// backup, the game-folder sidecar and the import progress payload.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::settings {

// settings.json in the launcher data folder.
struct Settings {
  std::optional<std::string> game_directory;
  std::uint32_t ram_mb = 4096;
  bool show_console_on_launch = false;
  bool close_launcher_on_game_start = false;
  bool check_game_processes = true;
  std::optional<std::uint32_t> resolution_width;
  std::optional<std::uint32_t> resolution_height;
  bool show_snapshots = false;
  bool show_alpha_versions = false;
  bool forge_ipv6_download = false;
  bool forge_proxy_fallback = true;
  bool notify_new_update = true;
  bool notify_new_message = true;
  bool notify_system_message = true;
  bool check_updates_on_start = true;
  bool auto_install_updates = false;
  bool open_launcher_on_profiles_tab = false;
  bool ui_sounds_enabled = true;
  bool discord_rpc_enabled = true;
  bool minimize_to_tray_on_close = false;
  bool autostart_enabled = false;
  bool animations_disabled = false;
  bool thematic_decorations_disabled = false;
  bool show_launcher_banners = true;
  std::string interface_language = "ru";
  std::string background_accent_color = "#0b1530";
  std::optional<std::string> background_image_url;
  bool background_blur_enabled = true;
  bool split_view_enabled = false;
  std::string sidebar_position = "left";
  bool onboarding_completed = false;
  std::optional<std::string> custom_theme_id;

  bool operator==(const Settings&) const = default;
};
TW_RECORD(Settings, game_directory, ram_mb, show_console_on_launch, close_launcher_on_game_start,
          check_game_processes, resolution_width, resolution_height, show_snapshots, show_alpha_versions,
          forge_ipv6_download, forge_proxy_fallback, notify_new_update, notify_new_message,
          notify_system_message, check_updates_on_start, auto_install_updates, open_launcher_on_profiles_tab,
          ui_sounds_enabled, discord_rpc_enabled, minimize_to_tray_on_close, autostart_enabled,
          animations_disabled, thematic_decorations_disabled, show_launcher_banners, interface_language,
          background_accent_color, background_image_url, background_blur_enabled, split_view_enabled,
          sidebar_position, onboarding_completed, custom_theme_id)

inline Settings default_settings() { return Settings{}; }

// java-settings.json in the launcher data folder, and a profile's own Java settings.
struct JavaSettings {
  bool use_custom_jvm_args = false;
  std::optional<std::string> java_path;
  std::optional<std::string> xms;
  std::optional<std::string> xmx;
  std::optional<std::string> jvm_args;
  // An absent key reads as "balanced"; an explicit null stays null.
  std::optional<std::string> preset = "balanced";
  bool prefer_ipv6_network = false;

  bool operator==(const JavaSettings&) const = default;
};
TW_RECORD(JavaSettings, use_custom_jvm_args, java_path, xms, xmx, jvm_args, preset, prefer_ipv6_network)

// A profile's settings.json: every key unset means the launcher's value applies.
struct InstanceSettings {
  std::optional<std::uint32_t> ram_mb;
  std::optional<std::string> jvm_args;
  std::optional<JavaSettings> java_settings;
  std::optional<std::uint32_t> resolution_width;
  std::optional<std::uint32_t> resolution_height;
  std::optional<bool> show_console_on_launch;
  std::optional<bool> close_launcher_on_game_start;
  std::optional<bool> check_game_processes;

  bool operator==(const InstanceSettings&) const = default;
};
TW_RECORD(InstanceSettings, ram_mb, jvm_args, java_settings, resolution_width, resolution_height,
          show_console_on_launch, close_launcher_on_game_start, check_game_processes)

// The settings backup file.
struct LauncherSettingsBackupV1 {
  std::uint32_t format_version = 1;
  std::uint64_t exported_at_ms = 0;
  Settings settings;
  JavaSettings java_settings;
  std::optional<std::vector<std::string>> sidebar_order;

  bool operator==(const LauncherSettingsBackupV1&) const = default;
};
TW_RECORD(LauncherSettingsBackupV1, format_version, exported_at_ms, settings, java_settings, sidebar_order)
TW_RECORD_REQUIRED(LauncherSettingsBackupV1, "format_version", "exported_at_ms", "settings", "java_settings")

// game_directory.json: the custom game folder the settings named when it was written.
struct GameDirectorySidecar {
  std::optional<std::string> game_directory;

  bool operator==(const GameDirectorySidecar&) const = default;
};
TW_RECORD(GameDirectorySidecar, game_directory)
TW_RECORD_REQUIRED(GameDirectorySidecar, "game_directory")

// Payload of the three import progress events.
struct ImportProgressPayload {
  std::string phase;
  std::optional<std::uint32_t> current;
  std::optional<std::uint32_t> total;
  std::optional<std::string> message;

  bool operator==(const ImportProgressPayload&) const = default;
};
TW_RECORD(ImportProgressPayload, phase, current, total, message)

// A build a game folder move carries under another folder name, because a build at the new folder
// already has its own: the two folder names under "instances".
struct RenamedBuild {
  std::string from;
  std::string to;

  bool operator==(const RenamedBuild&) const = default;
};
TW_RECORD(RenamedBuild, from, to)

// game_dir_move.json in the launcher data folder: the game folder move under way, from the old
// folder to the new one, written before settings.json names the new one and removed when the move
// ends well; a start that finds it finishes the move, with the builds' new names chosen before it
// began.
struct GameDirMoveJournal {
  std::string from;
  std::string to;
  std::vector<RenamedBuild> renamed_builds;

  bool operator==(const GameDirMoveJournal&) const = default;
};
TW_RECORD(GameDirMoveJournal, from, to, renamed_builds)
TW_RECORD_REQUIRED(GameDirMoveJournal, "from", "to")

// Payload of "game-dir-move-progress": the bytes of the old game folder's content settled so far,
// of all; the last event has `finished` set and, when the move failed, its error text, and when it
// ended well the builds it carried under another folder name.
struct GameDirMoveProgress {
  std::uint64_t moved_bytes = 0;
  std::uint64_t total_bytes = 0;
  bool finished = false;
  std::optional<std::string> error;
  std::vector<RenamedBuild> renamed_builds;

  bool operator==(const GameDirMoveProgress&) const = default;
};
TW_RECORD(GameDirMoveProgress, moved_bytes, total_bytes, finished, error, renamed_builds)

}  // namespace tarnwick::settings
