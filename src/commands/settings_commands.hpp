#pragma once
// The settings commands: launcher, Java and profile settings, the settings backup, the launcher
// cache and the folder-opening commands.
#include "commands/row.hpp"
#include "commands/seams.hpp"
#include "services/settings/backup.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/java.hpp"
#include "services/settings/open_folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::commands {

// The event hub and the launcher's one record of a game folder move under way.
template <>
struct Inject<settings::SettingsSaveContext> {
  static settings::SettingsSaveContext get(Env& env, const Call&) {
    return {env.folders, env.send_event, env.game_dir_moves};
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::settings_group {

// The staged saves (the data move runs off the main thread); the plain overloads are for callers
// that run a save to its end at once.
inline constexpr auto staged_set_settings = static_cast<std::expected<Staged<void>, std::string> (*)(
    const settings::SettingsSaveContext&, const settings::Settings&)>(&settings::set_settings);
inline constexpr auto staged_reset_settings = static_cast<std::expected<Staged<settings::Settings>, std::string> (*)(
    const settings::SettingsSaveContext&)>(&settings::reset_settings_to_default);

inline constexpr CommandDef commands[] = {
    row<"get_settings", Kind::sync, &settings::load_settings>(),
    row<"set_settings", Kind::sync, staged_set_settings, "settings">(),
    row<"reset_settings_to_default", Kind::sync, staged_reset_settings>(),
    row<"get_system_memory_gb", Kind::sync, &settings::get_system_memory_gb>(),
    row<"get_java_settings", Kind::sync, &settings::get_java_settings>(),
    row<"set_java_settings", Kind::sync, &settings::set_java_settings, "settings">(),
    row<"get_profile_java_settings", Kind::sync, &settings::get_profile_java_settings, "id">(),
    row<"set_profile_java_settings", Kind::sync, &settings::set_profile_java_settings, "id", "settings">(),
    row<"get_effective_settings", Kind::sync, &settings::get_effective_settings, "profileId?">(),
    row<"export_launcher_settings_backup", Kind::sync, &settings::export_launcher_settings_backup, "path",
        "sidebarOrder?">(),
    row<"import_launcher_settings_backup", Kind::sync, &settings::import_launcher_settings_backup, "path">(),
    row<"get_launcher_cache_size", Kind::sync, &settings::get_launcher_cache_size>(),
    row<"clear_launcher_cache", Kind::sync, &settings::clear_launcher_cache>(),
    row<"open_game_folder", Kind::async, &settings::open_game_folder, "profileId?">(),
    row<"open_profile_folder", Kind::async, &settings::open_profile_folder, "profileId">(),
};

}  // namespace tarnwick::commands::settings_group
