#pragma once
// The shell's own small services: custom themes, Discord presence, the background image and the
// launcher log.
#include "commands/dispatcher.hpp"

namespace tarnwick::commands::desktop_group {

Answer list_themes(Env& env, const Call& call);
Answer create_empty_theme(Env& env, const Call& call);
Answer import_theme_zip(Env& env, const Call& call);
Answer delete_theme(Env& env, const Call& call);
Answer get_theme_css(Env& env, const Call& call);
Answer save_custom_theme_css(Env& env, const Call& call);
Answer get_theme_dir(Env& env, const Call& call);
Answer open_themes_folder(Env& env, const Call& call);
Answer open_theme_css_file(Env& env, const Call& call);
Answer discord_presence_update(Env& env, const Call& call);
Answer discord_presence_clear(Env& env, const Call& call);
Answer set_background_image(Env& env, const Call& call);
Answer get_background_data_uri(Env& env, const Call& call);
Answer get_launcher_logs_file(Env& env, const Call& call);
Answer get_launcher_logs(Env& env, const Call& call);

inline constexpr CommandDef commands[] = {
    {"list_themes", Kind::sync, &list_themes},
    {"create_empty_theme", Kind::sync, &create_empty_theme},
    {"import_theme_zip", Kind::sync, &import_theme_zip},
    {"delete_theme", Kind::sync, &delete_theme},
    {"get_theme_css", Kind::sync, &get_theme_css},
    {"save_custom_theme_css", Kind::sync, &save_custom_theme_css},
    {"get_theme_dir", Kind::sync, &get_theme_dir},
    {"open_themes_folder", Kind::sync, &open_themes_folder},
    {"open_theme_css_file", Kind::sync, &open_theme_css_file},
    {"discord_presence_update", Kind::sync, &discord_presence_update},
    {"discord_presence_clear", Kind::sync, &discord_presence_clear},
    {"set_background_image", Kind::sync, &set_background_image},
    {"get_background_data_uri", Kind::sync, &get_background_data_uri},
    {"get_launcher_logs_file", Kind::sync, &get_launcher_logs_file},
    {"get_launcher_logs", Kind::sync, &get_launcher_logs},
};

}  // namespace tarnwick::commands::desktop_group
