/*
 * Saves the launcher settings, the Java settings and a sidebar order as one JSON document, and
 * loads such a document back over the current settings. Import parses and repairs everything in
 * memory first, then stores the launcher settings, then the Java settings, and only then calls the
 * shell hooks, so a file that cannot be read or parsed leaves the stored settings alone. The
 * sidebar order is not stored here: import passes it back in the returned record for the caller to
 * apply.
 */
#include "services/settings/backup.hpp"

#include <cstdio>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"
#include "services/settings/service.hpp"
#include "services/settings/shell_hooks.hpp"
#include "services/themes/themes.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

// The game folder an import stores: always the current one. A backup may come from another machine,
// and even a folder that exists here may hold nothing of this launcher; stored, the next save (or
// start) would carry every build into it. Moving the builds is the folder picker's move, with its
// progress and journal, never a side effect of an import.
std::optional<std::string> imported_game_directory(const std::optional<std::string>& from_file,
                                                   const std::optional<std::string>& current) {
  if (from_file && !text::is_blank(*from_file) && text::trim(*from_file) != text::as_view(current))
    std::fprintf(stderr, "[Tarnwick] settings import: the backup's game folder \"%s\" is not taken over; "
                 "the current game folder is kept\n", std::string(text::trim(*from_file)).c_str());
  return current;
}

}  // namespace

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Cast straight to unsigned, a count of -1 would become 18446744073709551615, so negative counts
  // are cut to 0 first.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::expected<std::string, std::string> export_launcher_settings_backup(
    const Folders& folders, std::string_view path, std::optional<std::vector<std::string>> sidebar_order,
    std::chrono::system_clock::time_point now) {
  const fsys::path file{std::string(path)};
  // A bare file name such as "backup.json" has an empty parent path, and then there is no folder
  // to create.
  if (const fsys::path parent = file.parent_path(); !parent.empty()) {
    std::error_code ec;
    fsys::create_directories(parent, ec);
    if (ec) return std::unexpected("Не удалось создать папку для экспорта: " + ec.message());
  }
  LauncherSettingsBackupV1 backup;
  backup.format_version = 1;
  backup.settings = get_settings(folders);
  backup.java_settings = get_java_settings(folders);
  backup.exported_at_ms = unix_millis(now);
  backup.sidebar_order = std::move(sidebar_order);
  const std::string bytes = json::to_pretty(backup);

  if (auto written = write_plain_file(file, bytes); !written)
    return std::unexpected("Не удалось записать файл экспорта: " + written.error());
  return std::string(path);
}

std::expected<LauncherSettingsBackupV1, std::string> import_launcher_settings_backup(
    const Folders& folders, std::string_view path, std::chrono::system_clock::time_point now) {
  auto text = fs::read_utf8_file(fsys::path(std::string(path)));
  if (!text) return std::unexpected("Не удалось прочитать файл импорта: " + text.error());

  Settings settings;
  JavaSettings java;
  std::optional<std::vector<std::string>> sidebar_order;
  // The full backup form is tried first and a bare settings record second. When both fail, the
  // error text comes from the second attempt.
  if (auto backup = json::from_text<LauncherSettingsBackupV1>(*text)) {
    settings = std::move(backup->settings);
    java = std::move(backup->java_settings);
    sidebar_order = std::move(backup->sidebar_order);
  } else {
    auto bare = json::from_text<Settings>(*text);
    if (!bare) return std::unexpected("Файл импорта не распознан (ожидался JSON настроек): " + bare.error());
    settings = std::move(*bare);
    // A bare file has no Java part, so the current Java settings are taken here and written back
    // below with the same values.
    java = get_java_settings(folders);
  }

  if (text::is_blank(settings.interface_language)) settings.interface_language = "ru";
  if (text::is_blank(settings.background_accent_color)) settings.background_accent_color = "#0b1530";
  if (settings.custom_theme_id) {
    // The id is looked up and stored trimmed: " dark " becomes "dark" when that theme is
    // installed, and no custom theme otherwise.
    const std::string id(text::trim(*settings.custom_theme_id));
    if (id.empty() || !themes::theme_is_installed(folders, id)) settings.custom_theme_id.reset();
    else settings.custom_theme_id = id;
  }
  if (java.java_path && text::is_blank(*java.java_path)) java.java_path.reset();
  {
    // The hold spans both the read of the current game folder and the write. Without it, a folder
    // change made by another holder in between would be overwritten with the old value. The block
    // releases it before the Java settings and the hooks.
    const auto held = hold_settings_writer();
    settings.game_directory = imported_game_directory(settings.game_directory, get_settings(folders).game_directory);
    if (auto r = write_settings(folders, settings); !r) return std::unexpected(r.error());
  }
  // An error here returns with the launcher settings already stored and the hooks not yet called.
  if (auto r = set_java_settings(folders, java); !r) return std::unexpected(r.error());
  auto hooks = shell_hooks();
  hooks->apply_tray_settings(settings.minimize_to_tray_on_close, settings.interface_language);
  hooks->sync_autostart(settings.autostart_enabled);

  LauncherSettingsBackupV1 result;
  result.format_version = 1;
  result.exported_at_ms = unix_millis(now);
  // The records are moved out only now because the hooks above still read from them.
  result.settings = std::move(settings);
  result.java_settings = std::move(java);
  result.sidebar_order = std::move(sidebar_order);
  return result;
}

}  // namespace tarnwick::settings
