#include "services/settings/folders.hpp"

#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform/known_folders.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/files.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

std::expected<fsys::path, std::string> launcher_data_dir() {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return std::unexpected(std::string("Не удалось получить папку данных"));
  return *roaming / product_folder_name;
}

std::expected<fsys::path, std::string> resolve_game_dir(std::optional<std::string_view> custom) {
  if (custom) {
    const std::string_view trimmed = text::trim(*custom);
    if (!trimmed.empty()) return fsys::path(std::string(trimmed));
  }
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return std::unexpected(std::string("Не удалось получить системную папку данных"));
  return *roaming / product_folder_name / "game";
}

std::expected<fsys::path, std::string> game_dir() {
  const Settings s = get_settings();
  if (s.game_directory) return resolve_game_dir(std::string_view(*s.game_directory));
  return resolve_game_dir(std::nullopt);
}

std::expected<fsys::path, std::string> game_versions_dir() {
  return joined(game_dir(), "versions");
}

std::expected<fsys::path, std::string> game_libraries_dir() {
  return joined(game_dir(), "libraries");
}

std::expected<fsys::path, std::string> instances_dir() {
  return joined(game_dir(), "instances");
}

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

namespace {

bool is_file(const fsys::path& p) {
  std::error_code ec;
  return fsys::is_regular_file(p, ec);
}

// The id that a profile folder's config carries: config.json when it is usable, else its ".bak".
std::optional<std::string> config_id(const fsys::path& folder) {
  const fsys::path config = folder / "config.json";
  const fsys::path backup = backup_path_of(config);
  if (!is_file(config) && !is_file(backup)) return std::nullopt;
  for (const fsys::path& file : {config, backup}) {
    if (auto text = fs::read_usable_text(file))
      if (auto rec = json::from_text<profiles::InstanceConfig>(*text)) return std::move(rec->id);
  }
  return std::nullopt;
}

}  // namespace

std::expected<fsys::path, std::string> resolve_profile_dir_in(const fsys::path& instances, std::string_view id) {
  std::error_code ec;
  std::optional<fsys::path> candidate;
  if (is_plain_folder_name(id)) {
    candidate = instances / std::string(id);
    if (fsys::is_directory(*candidate, ec)) return *candidate;
  }
  const auto not_found = [&]() -> std::expected<fsys::path, std::string> {
    if (candidate) return *candidate;
    return std::unexpected(std::string(profile_not_found_error));
  };
  if (!fsys::is_directory(instances, ec)) return not_found();

  fsys::directory_iterator it(instances, ec);
  if (ec) return std::unexpected("Ошибка чтения папки instances: " + ec.message());
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected("Ошибка чтения entry instances: " + ec.message());
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    if (auto found = config_id(it->path()); found && *found == id) return it->path();
  }
  if (ec) return std::unexpected("Ошибка чтения entry instances: " + ec.message());
  return not_found();
}

std::expected<fsys::path, std::string> resolve_profile_dir(std::string_view id) {
  auto instances = instances_dir();
  if (!instances) return std::unexpected(instances.error());
  return resolve_profile_dir_in(*instances, id);
}

}  // namespace tarnwick::settings
