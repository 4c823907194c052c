#pragma once
// The settings commands: launcher, Java and profile settings, the settings backup, the launcher
// cache and the folder-opening commands.
#include "commands/dispatcher.hpp"

namespace tarnwick::commands::settings_group {

Answer get_settings(Env& env, const Call& call);
Answer set_settings(Env& env, const Call& call);
Answer reset_settings_to_default(Env& env, const Call& call);
Answer get_system_memory_gb(Env& env, const Call& call);
Answer get_java_settings(Env& env, const Call& call);
Answer set_java_settings(Env& env, const Call& call);
Answer get_profile_java_settings(Env& env, const Call& call);
Answer set_profile_java_settings(Env& env, const Call& call);
Answer get_effective_settings(Env& env, const Call& call);
Answer export_launcher_settings_backup(Env& env, const Call& call);
Answer import_launcher_settings_backup(Env& env, const Call& call);
Answer get_launcher_cache_size(Env& env, const Call& call);
Answer clear_launcher_cache(Env& env, const Call& call);
boost::asio::awaitable<Answer> open_game_folder(Env& env, const Call& call);
boost::asio::awaitable<Answer> open_profile_folder(Env& env, const Call& call);

inline constexpr CommandDef commands[] = {
    {"get_settings", Kind::sync, &get_settings},
    {"set_settings", Kind::sync, &set_settings},
    {"reset_settings_to_default", Kind::sync, &reset_settings_to_default},
    {"get_system_memory_gb", Kind::sync, &get_system_memory_gb},
    {"get_java_settings", Kind::sync, &get_java_settings},
    {"set_java_settings", Kind::sync, &set_java_settings},
    {"get_profile_java_settings", Kind::sync, &get_profile_java_settings},
    {"set_profile_java_settings", Kind::sync, &set_profile_java_settings},
    {"get_effective_settings", Kind::sync, &get_effective_settings},
    {"export_launcher_settings_backup", Kind::sync, &export_launcher_settings_backup},
    {"import_launcher_settings_backup", Kind::sync, &import_launcher_settings_backup},
    {"get_launcher_cache_size", Kind::sync, &get_launcher_cache_size},
    {"clear_launcher_cache", Kind::sync, &clear_launcher_cache},
    {"open_game_folder", Kind::async, nullptr, &open_game_folder},
    {"open_profile_folder", Kind::async, nullptr, &open_profile_folder},
};

}  // namespace tarnwick::commands::settings_group
