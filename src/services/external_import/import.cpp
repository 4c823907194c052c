#include "services/external_import/import.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/text.hpp"
#include "services/external_import/files.hpp"
#include "services/external_import/metadata.hpp"
#include "services/profiles/layout.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/names.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/migration.hpp"

namespace tarnwick::external_import {
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view instance_missing_error = "Папка инстанса не найдена";

void send(const ImportProgressSink& progress, std::string phase, std::optional<std::uint32_t> current = {},
          std::optional<std::uint32_t> total = {}, std::optional<std::string> message = {}) {
  if (progress) progress(settings::ImportProgressPayload{std::move(phase), current, total, std::move(message)});
}

bool given(std::optional<std::string_view> v) { return v && !text::is_blank(*v); }

std::expected<void, std::string> copy_file_entry(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::create_directories(to.parent_path(), ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку {}: {}", fs::display(to.parent_path()), ec.message()));
  ec = fs::faults::check(fs::faults::Op::copy, from);
  if (!ec) stdfs::copy_file(from, to, stdfs::copy_options::overwrite_existing, ec);
  if (ec)
    return std::unexpected(text::fill("Не удалось скопировать {} → {}: {}", fs::display(from), fs::display(to), ec.message()));
  return {};
}

// What the layout table does not name in the nested game folder (a mod's own folders such as
// kubejs/ or journeymap/, screenshots/, more option files) is moved up too, so the game finds it
// where it reads it: within the fresh copy, never over what is already there (a folder of the same
// name is merged without replacing). The other launcher's own files lie beside the nested folder,
// not in it, and are not touched here. An emptied nested folder goes.
std::expected<void, std::string> lift_nested_game_folder(const stdfs::path& profile) {
  for (std::string_view nested : {".minecraft", "minecraft"}) {
    const stdfs::path source = profile / nested;
    std::error_code ec;
    if (!stdfs::is_directory(stdfs::symlink_status(source, ec))) continue;
    std::vector<stdfs::path> entries;
    for (stdfs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return std::unexpected(text::fill("Не удалось прочитать папку {}: {}", fs::display(source), ec.message()));
    for (const stdfs::path& from : entries) {
      const stdfs::path to = profile / from.filename();
      std::error_code there;
      if (stdfs::exists(stdfs::symlink_status(to, there))) {
        if (is_folder(from) && is_folder(to))
          if (auto merged = profiles::copy_dir_merge(from, to); !merged) return merged;
        continue;
      }
      std::error_code moved = fs::faults::check(fs::faults::Op::rename, from);
      if (!moved) stdfs::rename(from, to, moved);
      if (moved)
        return std::unexpected(text::fill("Не удалось перенести {} → {}: {}", fs::display(from), fs::display(to), moved.message()));
    }
    std::error_code gone;
    if (stdfs::is_empty(source, gone)) stdfs::remove(source, gone);
  }
  return {};
}

// A second import of one instance is told apart as a duplicated profile is: "<name> (копия)".
std::string unduplicated_name(const Folders& folders, std::string name) {
  auto profiles = profiles::get_profiles(folders);
  if (!profiles) return name;
  auto taken = [&](const std::string& n) {
    return std::any_of(profiles->begin(), profiles->end(), [&](const profiles::ProfileSummary& p) { return p.name == n; });
  };
  while (taken(name)) name += " (копия)";
  return name;
}

}  // namespace

std::expected<void, std::string> copy_external_instance(const stdfs::path& instance, const stdfs::path& profile) {
  if (!is_folder(instance)) return std::unexpected(std::string(instance_missing_error));
  std::error_code ec;
  stdfs::directory_iterator it(instance, ec);
  if (ec) return std::unexpected("Не удалось прочитать папку инстанса: " + ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const stdfs::path entry = it->path();
    const std::string name = text::decode_utf8_lossy(entry.filename().native());
    if (text::ascii_iequals(name, "config.json") || text::ascii_iequals(name, "settings.json")) continue;
    const stdfs::path target = profile / entry.filename();
    auto copied = is_folder(entry) ? settings::copy_dir_recursive(entry, target) : copy_file_entry(entry, target);
    if (!copied) return copied;
  }
  if (ec) return std::unexpected("Ошибка чтения папки инстанса: " + ec.message());
  return {};
}

std::expected<profiles::ProfileSummary, std::string> import_selected_external_instance(
    const Folders& folders, const LauncherHomes& homes, const ExternalImportRequest& request,
    const ImportProgressSink& progress, std::chrono::system_clock::time_point now) {
  const stdfs::path instance{std::string(request.instance_path)};
  if (!is_folder(instance)) return std::unexpected(std::string(instance_missing_error));
  // The launcher folder is only checked: a folder that the listing would refuse is refused here too.
  if (given(request.base_path)) {
    if (auto resolved = resolve_external_instances_dir(homes, request.launcher_type, request.base_path); !resolved)
      return std::unexpected(resolved.error());
  }
  send(progress, "start");

  ExternalInstanceMeta meta = parse_external_instance_meta(request.launcher_type, instance);
  // Given values are tested trimmed but passed on as they were given.
  std::string name = given(request.display_name) ? std::string(*request.display_name)
                                                 : meta.name.value_or("Imported profile");
  const bool version_given = given(request.game_version) && !text::ascii_iequals(*request.game_version, "unknown");
  std::string game_version = version_given ? std::string(*request.game_version) : meta.game_version.value_or("unknown");
  std::string loader = given(request.loader) ? std::string(*request.loader) : meta.loader.value_or("vanilla");
  std::optional<std::string> icon_source;
  if (request.icon_path) icon_source = std::string(*request.icon_path);
  name = unduplicated_name(folders, std::move(name));

  auto created = profiles::create_profile(folders, std::move(name), game_version, std::move(loader),
                                          std::move(meta.loader_version), std::move(icon_source), std::nullopt, now);
  if (!created) return std::unexpected(created.error());
  auto profile_dir = settings::resolve_profile_dir(folders, created->id);
  if (!profile_dir) return std::unexpected(profile_dir.error());

  auto fail = [&](std::string error) -> std::expected<profiles::ProfileSummary, std::string> {
    (void)profiles::delete_profile(folders, created->id);
    send(progress, "error", std::nullopt, std::nullopt, error);
    return std::unexpected(std::move(error));
  };
  send(progress, "copy");
  if (auto copied = copy_external_instance(instance, *profile_dir); !copied) return fail(std::move(copied.error()));
  send(progress, "layout");
  // The game version names a nested version folder only as a single folder name. The profile is
  // the fresh copy just made, so the nested game folder's files are moved up, not copied again.
  if (auto laid_out = profiles::normalize_instance_layout(*profile_dir, game_version, profiles::LayoutTransfer::move);
      !laid_out)
    return fail(std::move(laid_out.error()));
  if (auto lifted = lift_nested_game_folder(*profile_dir); !lifted) return fail(std::move(lifted.error()));
  send(progress, "done", 1, 1);
  return std::move(*created);
}

}  // namespace tarnwick::external_import
