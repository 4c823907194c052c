/*
 * Reads and writes the launcher-wide and per-profile Java settings, and lays a profile's overrides
 * over the launcher settings. A profile is found through resolve_profile_dir and its settings.json
 * read through read_profile_settings_file. The getters treat a failure there as "no overrides" and
 * answer with launcher values, while the profile setter passes the error on, because it rewrites
 * the whole file and must not start from a record it could not read.
 */
#include "services/settings/java.hpp"

#include <algorithm>
#include <system_error>

#include "core/fs.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

constexpr std::uint32_t min_profile_ram_mb = 512;

// A profile's settings.json, for the views that fall back to the launcher's own settings when it
// cannot be read.
std::optional<InstanceSettings> read_profile_settings(const Folders& folders, std::string_view id) {
  // Each failure becomes an empty optional. A profile without a settings.json is not a failure: it
  // gives a record with no overrides.
  auto folder = resolve_profile_dir(folders, id);
  if (!folder) return std::nullopt;
  auto rec = read_profile_settings_file(*folder);
  if (!rec) return std::nullopt;
  return std::move(*rec);
}

}  // namespace

std::optional<JavaSettings> read_java_settings_file(const fsys::path& file) {
  return fs::read_record_with_backup<JavaSettings>(file);
}

std::expected<void, std::string> write_java_settings_file(const fsys::path& file, const JavaSettings& settings) {
  return fs::AtomicFile(file).write(settings);
}

std::optional<fsys::path> legacy_java_settings_file(const Folders& folders) {
  // The legacy folder is a sibling of the data folder, hence the step up to the parent, which
  // needs a known data folder.
  if (folders.data.empty()) return std::nullopt;
  // The data folder is "<roaming application data>/Tarnwick".
  return folders.data.parent_path() / application_identifier / product_folder_name / "java-settings.json";
}

JavaSettings get_java_settings(const Folders& folders) {
  auto data = launcher_data_dir(folders);
  if (!data) return JavaSettings{};
  const fsys::path file = *data / "java-settings.json";
  // The current file goes first, so once the legacy values have been written to it, the old file
  // is no longer consulted.
  if (auto current = read_java_settings_file(file)) return std::move(*current);
  if (auto legacy_file = legacy_java_settings_file(folders)) {
    // The result of the write is ignored: if it fails, the caller still gets the legacy values and
    // the next call tries to carry them over again.
    if (auto legacy = read_java_settings_file(*legacy_file)) {
      (void)write_java_settings_file(file, *legacy);
      return std::move(*legacy);
    }
  }
  return JavaSettings{};
}

std::expected<void, std::string> set_java_settings(const Folders& folders, const JavaSettings& settings) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  return write_java_settings_file(*data / "java-settings.json", settings);
}

JavaSettings get_profile_java_settings(const Folders& folders, std::string_view id) {
  if (text::is_blank(id)) return get_java_settings(folders);
  auto profile = read_profile_settings(folders, id);
  // A profile's Java settings replace the launcher's as a whole; the two records are not merged
  // field by field.
  if (!profile || !profile->java_settings) return get_java_settings(folders);
  return std::move(*profile->java_settings);
}

std::expected<void, std::string> set_profile_java_settings(const Folders& folders, std::string_view id,
                                                           const JavaSettings& settings) {
  auto folder = resolve_profile_dir(folders, id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  // resolve_profile_dir can answer with a path that does not exist, so success there does not
  // prove that the profile does.
  if (!fsys::is_directory(*folder, ec)) return std::unexpected(std::string(profile_not_found_error));

  auto profile = read_profile_settings_file(*folder);
  // Going on with an empty record after a read or parse error would erase the profile's other keys
  // on the write below.
  if (!profile) return std::unexpected(profile.error());
  profile->java_settings = settings;
  return profile_settings_file(*folder).write(*profile);
}

// Works on its own copy of the launcher settings; a null field in the profile leaves the
// launcher's value. Width and height are independent: a profile with only width 1280 over a
// launcher at 1920 by 1080 gives 1280 by 1080.
Settings apply_instance_overrides(Settings launcher, const InstanceSettings& profile) {
  // The floor applies to the profile's value only: 256 becomes 512 and 4096 stays, while a
  // launcher value without an override passes through as it is.
  if (profile.ram_mb) launcher.ram_mb = std::max(*profile.ram_mb, min_profile_ram_mb);
  if (profile.resolution_width) launcher.resolution_width = profile.resolution_width;
  if (profile.resolution_height) launcher.resolution_height = profile.resolution_height;
  if (profile.show_console_on_launch) launcher.show_console_on_launch = *profile.show_console_on_launch;
  if (profile.close_launcher_on_game_start)
    launcher.close_launcher_on_game_start = *profile.close_launcher_on_game_start;
  if (profile.check_game_processes) launcher.check_game_processes = *profile.check_game_processes;
  return launcher;
}

Settings get_effective_settings(const Folders& folders, std::optional<std::string_view> profile_id) {
  Settings launcher = get_settings(folders);
  if (!profile_id || text::is_blank(*profile_id)) return launcher;
  auto profile = read_profile_settings(folders, *profile_id);
  if (!profile) return launcher;
  return apply_instance_overrides(std::move(launcher), *profile);
}

fs::AtomicFile profile_settings_file(const fsys::path& profile_dir) { return fs::AtomicFile(profile_dir / "settings.json"); }

std::expected<InstanceSettings, std::string> read_profile_settings_file(const fsys::path& profile_dir) {
  auto text = profile_settings_file(profile_dir).read_text();
  if (!text) return std::unexpected("Ошибка чтения settings.json: " + text.error());
  // The outer result says whether reading worked, the inner one whether there was any text. No
  // text means a profile that has not saved settings yet, so it gets the empty record instead of
  // an error.
  if (!*text) return InstanceSettings{};
  auto rec = json::from_text<InstanceSettings>(**text);
  if (!rec) return std::unexpected("Ошибка разбора settings.json: " + rec.error());
  return std::move(*rec);
}

}  // namespace tarnwick::settings
