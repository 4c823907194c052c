/*
 * Creates, renames and deletes profile folders and switches a profile to another game or loader
 * version. A profile is a folder below the instances folder whose config.json carries its id and
 * name; a rename keeps the id, while the folder name is derived from the name and may follow it.
 * Creation claims a folder before filling it, and writes config.json ahead of settings.json.
 * Rename and version change both start from a folder that has a config and keep play time counted
 * meanwhile. Deletion is split: staging unselects the profile and renames its folder away, and the
 * returned step removes the files.
 */
#include "services/profiles/lifecycle.hpp"

#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/content.hpp"
#include "services/profiles/layout.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

// Whether a folder name already belongs to `base`: the base itself, or the base, "-" and nothing
// but ASCII digits.
bool folder_fits_base(std::string_view current, std::string_view base) {
  if (current == base) return true;
  // With base "Pack", the names "Pack" and "Pack-2" fit, while "Pack2" fails here on the missing
  // dash and "Pack-2a" fails below on its letter. The size is tested before the character after
  // the base is read.
  if (!current.starts_with(base) || current.size() <= base.size() || current[base.size()] != '-') return false;
  for (char c : current.substr(base.size() + 1))
    if (c < '0' || c > '9') return false;
  return true;
}

// The profile's folder and its config path, when it has a config at all.
std::expected<stdfs::path, std::string> profile_with_config(const Folders& folders, std::string_view id) {
  auto dir = settings::resolve_profile_dir(folders, id);
  if (!dir) return dir;
  // The lookup answers a path even for an unknown id, so this test is what turns such an id into
  // an error.
  if (!has_profile_config(*dir)) return std::unexpected(std::string("config.json сборки не найден"));
  return dir;
}

}  // namespace

// Works in the order claim, sub-folders, icon, config.json, settings.json, and stops at the first
// step that fails. The summary is built from the same record that was written.
std::expected<ProfileSummary, std::string> create_profile(const Folders& folders, std::string name,
                                                          std::string game_version, std::string loader,
                                                          std::optional<std::string> loader_version,
                                                          std::optional<std::string> icon_source_path,
                                                          std::optional<settings::InstanceSettings> initial_settings,
                                                          std::chrono::system_clock::time_point now) {
  auto instances = settings::instances_dir(folders);
  if (!instances) return std::unexpected(instances.error());
  std::error_code ec;
  stdfs::create_directories(*instances, ec);
  if (ec) return std::unexpected("Не удалось создать папку instances: " + ec.message());

  std::string id = new_profile_id();
  // The folder is claimed by creating it: a name is taken when anything is there or when another
  // profile created at the same moment made it first, so two profiles never share a folder.
  std::error_code claim_ec;
  // The predicate answers true for "taken, try the next name". On success it has already made the
  // folder, so the name that comes back is a folder this call owns.
  const std::string folder_name = first_free_folder_name(instance_folder_name(name), [&](const std::string& c) {
    const stdfs::path candidate = *instances / c;
    if (entry_exists(candidate)) return true;
    std::error_code mkdir_ec;
    if (stdfs::create_directory(candidate, mkdir_ec)) return false;
    // A real failure, such as a missing permission, leaves nothing at the path. Answering false
    // then ends the search, which would otherwise go on through name after name; the kept error is
    // reported after it.
    if (mkdir_ec && !entry_exists(candidate)) {
      claim_ec = mkdir_ec;
      return false;
    }
    // Someone else made the folder between the check and the creation, so the name counts as
    // taken.
    return true;
  });
  if (claim_ec) return std::unexpected("Не удалось создать папку сборки: " + claim_ec.message());
  const stdfs::path folder = *instances / folder_name;
  for (const char* sub : {"mods", "resourcepacks", "shaderpacks"}) {
    stdfs::create_directories(folder / sub, ec);
    if (ec) return std::unexpected(text::fill("Не удалось создать папку '{}': {}", sub, ec.message()));
  }

  std::optional<std::string> icon_path;
  // A source path with nothing behind it is passed over, and the profile is created without an
  // icon.
  if (icon_source_path && entry_exists(*icon_source_path)) {
    const stdfs::path icon = folder / "icon.png";
    stdfs::copy_file(*icon_source_path, icon, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected("Не удалось скопировать иконку сборки: " + ec.message());
    // Empty when the path is not UTF-8. The icon still shows then, because the icon lookup falls
    // back to icon.png in the profile folder.
    icon_path = fs::utf8_text(icon);
  }

  InstanceConfig config;
  config.id = std::move(id);
  // The name is moved only here, after the folder name has been derived from it.
  config.name = std::move(name);
  config.icon_path = icon_path;
  config.game_version = std::move(game_version);
  config.loader = std::move(loader);
  config.loader_version = std::move(loader_version);
  config.created_at = unix_seconds(now);
  if (auto written = write_instance_config(folder / "config.json", config); !written)
    return std::unexpected(written.error());

  // Without initial settings an empty record is stored, with each key unset.
  const settings::InstanceSettings profile_settings = initial_settings.value_or(settings::InstanceSettings{});
  if (auto written = settings::profile_settings_file(folder).write(profile_settings); !written)
    return std::unexpected("Не удалось записать settings.json сборки: " + written.error());

  return summary_with_icon(config, folder, config.icon_path);
}

std::expected<void, std::string> rename_profile(const Folders& folders, std::string_view id, std::string name) {
  auto dir = profile_with_config(folders, id);
  if (!dir) return std::unexpected(dir.error());
  const stdfs::path config_path = *dir / "config.json";
  // The config stays locked from the read to the write, so a play-time flush in between is not
  // overwritten with the old total.
  ConfigLock lock(config_path);
  // The variants for a held lock are used from here on, since this function already owns it.
  auto config = read_instance_config_locked(config_path);
  if (!config) return std::unexpected(config.error());
  const stdfs::path folder = config_path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Не удалось определить папку сборки"));
  // A folder name that is not UTF-8 becomes an empty text.
  const std::string current = fs::utf8_text(folder.filename()).value_or("");
  config->name = std::move(name);

  const std::string base = instance_folder_name(config->name);
  // A folder that already suits the new name stays put: "Pack-2" is kept for the name "Pack" even
  // when "Pack" itself is free.
  if (!folder_fits_base(current, base)) {
    auto instances = settings::instances_dir(folders);
    if (!instances) return std::unexpected(instances.error());
    // The profile's own folder does not count as taken; if its name is chosen, the target equals
    // the folder and no move is made.
    const std::string candidate = first_free_folder_name(
        base, [&](const std::string& c) { return c != current && entry_exists(*instances / c); });
    const stdfs::path target = *instances / candidate;
    if (target != folder && !entry_exists(target)) {
      // The config is about to live at the target path, so that path is locked as well before the
      // folder appears there.
      ConfigLock target_lock(target / "config.json");
      std::error_code ec;
      stdfs::rename(folder, target, ec);
      // After the move the old config path is gone, so the record goes to the new one. A failed
      // move is no error: control falls through and the new name is stored in the old folder.
      if (!ec) return write_instance_config_locked(target / "config.json", *config);
    }
  }
  return write_instance_config_locked(config_path, *config);
}

std::expected<Staged<void>, std::string> stage_delete_profile(const Folders& folders, std::string_view id) {
  auto dir = settings::resolve_profile_dir(folders, id);
  if (!dir) return std::unexpected(dir.error());
  if (!entry_exists(*dir)) return std::unexpected(std::string(settings::profile_not_found_error));
  // The selection is cleared first, so it does not go on naming a profile whose folder has been
  // taken away; if clearing fails, the folder is untouched.
  if (read_selected_profile_id(folders) == id) {
    if (auto cleared = set_selected_profile(folders, std::nullopt); !cleared) return std::unexpected(cleared.error());
  }
  // The folder leaves the list in one step before anything of it goes: a removal cut short (a kill,
  // a file that cannot be removed) never leaves a profile listed with part of its files. What such
  // a removal left is taken away by the next one.
  const stdfs::path instances = dir->parent_path();
  // The new name lies beside the old one under the same parent, which lets a plain rename do the
  // move without copying.
  const stdfs::path doomed = new_work_folder(instances, "delete");
  if (auto moved = rename_no_replace(*dir, doomed))
    return std::unexpected(text::fill("Не удалось удалить папку сборки {}: {}", quoted_path(*dir), moved.message()));
  // Everything is captured by value because the step runs after this function has returned. The
  // text of the old path is kept for the error, as the user knows the folder by that name.
  auto remove = [instances, doomed, shown = quoted_path(*dir)]() -> std::expected<void, std::string> {
    remove_dead_work_folders(instances, "delete");
    std::error_code ec = fs::faults::check(fs::faults::Op::remove, doomed);
    if (!ec) stdfs::remove_all(doomed, ec);
    if (ec) return std::unexpected(text::fill("Не удалось удалить папку сборки {}: {}", shown, ec.message()));
    return {};
  };
  // The second step has nothing left to do and reports success.
  return Staged<void>{std::move(remove), [] { return std::expected<void, std::string>{}; }};
}

std::expected<void, std::string> delete_profile(const Folders& folders, std::string_view id) {
  return run_staged_here(stage_delete_profile(folders, id));
}

// Checks come first, then the layout is lifted and the cache cleared, and the config changes last,
// so a failure on the way leaves the old version recorded.
std::expected<ProfileSummary, std::string> change_profile_version(const Folders& folders, std::string_view id,
                                                                  std::string_view game_version,
                                                                  std::optional<std::string_view> loader_version) {
  const std::string version(text::trim(game_version));
  if (version.empty()) return std::unexpected(std::string("Версия Minecraft не указана"));
  auto dir = profile_with_config(folders, id);
  if (!dir) return std::unexpected(dir.error());
  const stdfs::path config_path = *dir / "config.json";
  const stdfs::path folder = config_path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Не удалось определить папку сборки"));
  auto config = read_instance_config(config_path);
  if (!config) return std::unexpected(config.error());

  // Normalised for the comparisons only: " Fabric " is treated as "fabric", and the stored text is
  // not changed.
  const std::string loader = text::to_lower(text::trim(config->loader));
  std::optional<std::string> new_loader_version;
  if (loader_version && !text::is_blank(*loader_version)) new_loader_version = std::string(text::trim(*loader_version));
  // A blank loader version counts as none, which only "vanilla" may have.
  if (!new_loader_version && loader != "vanilla")
    return std::unexpected(std::string("Для модового загрузчика нужно указать его версию"));
  if (version == config->game_version && new_loader_version == config->loader_version)
    return std::unexpected(std::string("Сборка уже использует выбранную версию"));

  // The hint is the old version, so this must precede the config update: for 1.20.1 it lifts data
  // from folders such as versions/1.20.1. The default transfer copies, so the nested originals
  // stay.
  if (auto normalized = normalize_instance_layout(folder, config->game_version); !normalized)
    return std::unexpected(normalized.error());
  // These loaders keep remapped jars here, made for the version being left; a missing cache is
  // skipped.
  if (loader == "fabric" || loader == "quilt") {
    const stdfs::path cache = folder / ".fabric" / "remappedJars";
    std::error_code ec;
    if (stdfs::is_directory(cache, ec)) {
      stdfs::remove_all(cache, ec);
      if (ec) return std::unexpected(text::fill("Не удалось очистить кэш {}: {}", fs::display(cache), ec.message()));
    }
  }

  // Written as a fresh read-change-write, so that play time counted while the layout was lifted
  // is kept.
  auto written = update_profile_config(folder, [&](InstanceConfig& c) {
    c.game_version = version;
    // Vanilla stores no loader version, even when the caller passed one.
    c.loader_version = loader == "vanilla" ? std::nullopt : new_loader_version;
  });
  if (!written) return std::unexpected(written.error());
  return build_profile_summary(*written, folder);
}

}  // namespace tarnwick::profiles
