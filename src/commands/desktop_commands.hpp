#pragma once
// The shell's own small services: custom themes, Discord presence, the background image and the
// launcher log.
#include "commands/row.hpp"
#include "commands/seams.hpp"
#include "services/discord/presence.hpp"
#include "services/shell_files/background.hpp"
#include "services/shell_files/logs.hpp"
#include "services/shell_plugins/page_origins.hpp"
#include "services/themes/theme_import.hpp"
#include "services/themes/themes.hpp"

namespace tarnwick::commands {

template <>
struct Inject<discord::Presence> {
  static discord::Presence& get(Env&, const Call&) { return discord::global_presence(); }
};

template <>
struct Inject<boost::asio::any_io_executor> {
  static const boost::asio::any_io_executor& get(Env& env, const Call&) { return env.tasks; }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::desktop_group {

// The Discord commands talk to Discord's socket with one-second timeouts, so they never run on the
// window's thread: their rows queue the call, in call order, and a task runs the queue.
inline constexpr CommandDef commands[] = {
    row<"list_themes", Kind::sync, &themes::list_themes>(),
    row<"create_empty_theme", Kind::sync, &themes::create_empty_theme, "name">(),
    row<"import_theme_zip", Kind::sync, &themes::import_theme_zip, "sourcePath">(),
    row<"delete_theme", Kind::sync, &themes::delete_theme, "themeId">(),
    row<"get_theme_css", Kind::sync, &themes::get_theme_css, "themeId">(),
    row<"save_custom_theme_css", Kind::sync, &themes::save_custom_theme_css, "themeId", "css">(),
    row<"get_theme_dir", Kind::sync, &themes::get_theme_dir, "themeId">(),
    row<"open_themes_folder", Kind::sync, &themes::open_themes_folder>(),
    row<"open_theme_css_file", Kind::sync, &themes::open_theme_css_file, "themeId">(),
    row<"discord_presence_update", Kind::sync, &discord::queue_discord_presence_update, "details", "state?", "tab?">(),
    row<"discord_presence_clear", Kind::sync, &discord::queue_discord_presence_clear>(),
    row<"set_background_image", Kind::sync, &shell_files::set_background_image, "sourcePath?">(),
    row<"get_background_data_uri", Kind::sync, &shell_files::get_background_data_uri>(),
    row<"get_launcher_logs_file", Kind::sync, &shell_files::get_launcher_logs_file>(),
    row<"get_launcher_logs", Kind::sync, &shell_files::get_launcher_logs>(),
    row<"get_page_origins", Kind::sync, &shell_plugins::get_page_origins>(),
};

}  // namespace tarnwick::commands::desktop_group
