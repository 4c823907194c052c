#include "services/settings/service.hpp"

#include <filesystem>
#include <system_error>

#include "core/fs.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/shell_hooks.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

// The trimmed value, or nothing when it is absent or blank.
std::optional<std::string> trimmed_folder(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view t = text::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

void apply_shell(const Settings& s) {
  auto hooks = shell_hooks();
  hooks->apply_tray_settings(s.minimize_to_tray_on_close, s.interface_language);
  hooks->sync_autostart(s.autostart_enabled);
}

}  // namespace

bool game_dir_has_instances(const Folders& folders, std::optional<std::string_view> game_directory) {
  auto game = resolve_game_dir(folders, game_directory);
  if (!game) return false;
  std::error_code ec;
  fsys::directory_iterator it(*game / "instances", ec);
  if (ec) return false;
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!fsys::is_directory(it->path(), type_ec)) continue;
    const fsys::path config = it->path() / "config.json";
    if (fsys::is_regular_file(config, type_ec) || fsys::is_regular_file(backup_path_of(config), type_ec)) return true;
  }
  return false;
}

std::optional<std::string> read_game_directory_sidecar(const Folders& folders) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::nullopt;
  auto sidecar = fs::read_record_with_backup<GameDirectorySidecar>(*data / "game_directory.json");
  if (!sidecar) return std::nullopt;
  return trimmed_folder(text::as_view(sidecar->game_directory));
}

std::expected<void, std::string> write_game_directory_sidecar(const Folders& folders,
                                                              std::optional<std::string_view> game_directory) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  const GameDirectorySidecar sidecar{trimmed_folder(game_directory)};
  return fs::write_file_atomic(*data / "game_directory.json", json::to_pretty(sidecar));
}

Settings get_settings(const Folders& folders) {
  Settings settings = default_settings();
  if (auto data = launcher_data_dir(folders))
    if (auto stored = fs::read_record_with_backup<Settings>(*data / "settings.json")) settings = std::move(*stored);

  // Recover a custom game folder with profiles that settings.json has lost.
  const std::optional<std::string> own = trimmed_folder(text::as_view(settings.game_directory));
  if (!game_dir_has_instances(folders, text::as_view(own))) {
    if (auto sidecar = read_game_directory_sidecar(folders); sidecar && (!own || *own != *sidecar) &&
                                                             game_dir_has_instances(folders, std::string_view(*sidecar)))
      settings.game_directory = *sidecar;
  }
  if (!read_game_directory_sidecar(folders)) {
    if (auto folder = trimmed_folder(text::as_view(settings.game_directory)))
      (void)write_game_directory_sidecar(folders, *folder);
  }
  return settings;
}

std::expected<void, std::string> write_settings(const Folders& folders, const Settings& settings) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  if (auto r = fs::write_file_atomic(*data / "settings.json", json::to_pretty(settings)); !r) return r;
  (void)write_game_directory_sidecar(folders, text::as_view(settings.game_directory));
  return {};
}

std::expected<void, std::string> set_settings(const Folders& folders, const Settings& settings) {
  const Settings old = get_settings(folders);
  const bool unchanged_folder = old.game_directory == settings.game_directory;
  if (!unchanged_folder)
    if (auto r = check_game_dir_move(folders, text::as_view(old.game_directory), text::as_view(settings.game_directory)); !r)
      return r;
  if (auto r = write_settings(folders, settings); !r) return r;
  const bool unchanged = old.game_directory == settings.game_directory;
  auto moved = unchanged ? migrate_game_data(folders)
                         : move_game_dir(folders, text::as_view(old.game_directory), text::as_view(settings.game_directory));
  if (!moved) return moved;
  apply_shell(settings);
  return {};
}

std::expected<Settings, std::string> reset_settings_to_default(const Folders& folders) {
  const Settings old = get_settings(folders);
  const Settings fresh = default_settings();
  if (auto r = check_game_dir_move(folders, text::as_view(old.game_directory), text::as_view(fresh.game_directory)); !r)
    return std::unexpected(r.error());
  if (auto r = write_settings(folders, fresh); !r) return std::unexpected(r.error());
  if (auto r = move_game_dir(folders, text::as_view(old.game_directory), text::as_view(fresh.game_directory)); !r)
    return std::unexpected(r.error());
  apply_shell(fresh);
  return fresh;
}

std::expected<std::uint64_t, std::string> get_system_memory_gb(const platform::MemoryProbe& probe) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  const std::uint64_t total = probe.total_physical_bytes();
  if (total == 0) return std::unexpected(std::string("Не удалось определить объём памяти системы"));
  if (total < gib) return 1;
  return total / gib;
}

}  // namespace tarnwick::settings
