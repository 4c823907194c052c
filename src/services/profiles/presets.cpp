/*
 * Keeps the build presets in the launcher's data folder: one JSON file with the whole list, and
 * one icon file per preset, named by its id. Each change reads the list, edits it in memory and
 * writes it back whole. Saving copies the icon first and writes the list last, while deleting
 * writes the list first and then removes the icon. Showing an icon starts from the list as well,
 * and turns to the file named by the id when the recorded path gives nothing.
 */
#include "services/profiles/presets.hpp"

#include <algorithm>
#include <system_error>

#include "core/fs.hpp"
#include "core/ids.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/profiles/icons.hpp"
#include "services/profiles/instance_settings.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {

namespace fsys = std::filesystem;

namespace {

constexpr std::string_view presets_file_name = "build_presets.json";
constexpr std::string_view icons_folder_name = "build_preset_icons";
constexpr std::string_view preset_not_found = "Пресет не найден.";
constexpr std::string_view name_missing = "Укажите название пресета.";

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

std::expected<fsys::path, std::string> presets_path(const Folders& folders) {
  return settings::joined(settings::launcher_data_dir(folders), presets_file_name);
}

}  // namespace

// An absent text gives an empty list, so the first save starts from nothing. A failed read or
// parse is returned as an error instead, which stops the callers that change the list before they
// write, so an unreadable file is not replaced by a nearly empty one.
std::expected<BuildPresetsFile, std::string> read_build_presets(const Folders& folders) {
  auto path = presets_path(folders);
  if (!path) return std::unexpected(path.error());
  auto text = fs::AtomicFile(*path).read_text();
  if (!text) return std::unexpected(text::fill("Ошибка чтения build_presets.json: {}", text.error()));
  if (!*text) return BuildPresetsFile{};
  auto file = json::from_text<BuildPresetsFile>(**text);
  if (!file) return std::unexpected(text::fill("Ошибка разбора build_presets.json: {}", file.error()));
  return std::move(*file);
}

std::expected<void, std::string> write_build_presets(const Folders& folders, const BuildPresetsFile& file) {
  auto path = presets_path(folders);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  fsys::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку для build_presets.json: {}", ec.message()));
  if (auto written = fs::AtomicFile(*path).write(file); !written)
    return std::unexpected(text::fill("Не удалось записать build_presets.json: {}", written.error()));
  return {};
}

// The id becomes a file name, so it has to be one plain name: "abc" gives
// build_preset_icons/abc.png. NUL is refused separately because system calls end a path at the
// first one. The refused id is decoded lossily to keep the message valid text. The extension is
// ".png" whatever the source was called.
std::expected<fsys::path, std::string> build_preset_icon_path(const Folders& folders, std::string_view id) {
  if (!settings::is_plain_folder_name(id) || id.find('\0') != std::string_view::npos)
    return std::unexpected(text::fill("Недопустимый идентификатор пресета: {}", text::decode_utf8_lossy(id)));
  return settings::joined(settings::launcher_data_dir(folders), fsys::path(icons_folder_name) / (std::string(id) + ".png"));
}

std::expected<std::optional<std::string>, std::string> copy_preset_icon(const Folders& folders,
                                                                        std::string_view source, std::string_view id) {
  // A source that is not a regular file means "no icon", not a failure, so the preset is still
  // saved.
  if (!names_regular_file(source)) return std::optional<std::string>{};
  // The id is checked before anything is made, so a refused id leaves no trace.
  auto target = build_preset_icon_path(folders, id);
  if (!target) return std::unexpected(target.error());
  std::error_code ec;
  fsys::create_directories(target->parent_path(), ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку иконок пресетов: {}", ec.message()));
  if (auto copy_ec = copy_file_replacing(fsys::path(std::string(source)), *target))
    return std::unexpected(text::fill("Не удалось скопировать иконку пресета: {}", copy_ec.message()));
  // The path goes into JSON as text, so one that is not valid UTF-8 is not recorded. The copy
  // stays on disk, and get_build_preset_icon_data_uri can still find it through the id.
  const fsys::path full = fsys::absolute(*target, ec);
  if (ec || !text::is_valid_utf8(full.native())) return std::optional<std::string>{};
  return std::optional<std::string>(full.native());
}

// Best effort: a refused id, a missing file or a failed removal is passed over, since the callers
// have nothing to undo.
void remove_preset_icon(const Folders& folders, std::string_view id) {
  auto path = build_preset_icon_path(folders, id);
  if (!path || !fs::is_regular_file(*path)) return;
  std::error_code ignored;
  fsys::remove(*path, ignored);
}

// Creates or updates, depending on whether the id is in the list. A missing or blank id gets a
// random one; a given id that is not found creates a preset under that very id. The blank checks
// come first, so refused input touches no file.
std::expected<BuildPreset, std::string> save_build_preset(const Folders& folders,
                                                          std::chrono::system_clock::time_point now,
                                                          std::optional<std::string_view> id, std::string_view name,
                                                          std::string_view game_version, std::string_view loader,
                                                          std::optional<std::string> loader_version,
                                                          std::optional<settings::InstanceSettings> preset_settings,
                                                          std::optional<std::string_view> icon_source_path) {
  if (text::is_blank(name)) return std::unexpected(std::string(name_missing));
  if (text::is_blank(game_version)) return std::unexpected(std::string("Укажите версию игры."));
  if (text::is_blank(loader)) return std::unexpected(std::string("Укажите загрузчик."));

  auto file = read_build_presets(folders);
  if (!file) return std::unexpected(file.error());
  const std::string preset_id =
      id && !text::is_blank(*id) ? std::string(*id) : ids::random_alphanumeric(preset_id_length);

  std::optional<std::string> new_icon;
  if (icon_source_path) {
    // Done before the list changes, so a failed copy leaves build_presets.json as it was. For a
    // known id the new file takes the place of the old icon.
    auto copied = copy_preset_icon(folders, *icon_source_path, preset_id);
    if (!copied) return std::unexpected(copied.error());
    new_icon = std::move(*copied);
  }

  auto& presets = file->presets;
  auto it = std::find_if(presets.begin(), presets.end(), [&](const BuildPreset& p) { return p.id == preset_id; });
  if (it == presets.end()) {
    // The creation time is set only on this branch; later saves under the same id keep it.
    presets.push_back(BuildPreset{.id = preset_id, .created_at = unix_seconds(now), .icon_path = new_icon});
    // push_back may move the elements and leaves the old end iterator invalid, so the new element
    // is looked up again.
    it = std::prev(presets.end());
  } else if (new_icon) {
    // Without a new icon the recorded one stays, so an edit cannot clear it.
    it->icon_path = new_icon;
  }
  it->name = trimmed(name);
  it->game_version = trimmed(game_version);
  it->loader = trimmed(loader);
  // Unlike the icon, these two are replaced outright: leaving out the loader version or the
  // settings clears the stored ones.
  it->loader_version = std::move(loader_version);
  it->settings = std::move(preset_settings);
  BuildPreset saved = *it;

  if (auto written = write_build_presets(folders, *file); !written) return std::unexpected(written.error());
  return saved;
}

// Always adds a new preset under a fresh random id, so the list is not searched for an existing
// one. The versions, loader and settings are a snapshot: later changes to the profile do not reach
// the preset.
std::expected<BuildPreset, std::string> create_build_preset_from_profile(const Folders& folders,
                                                                         std::chrono::system_clock::time_point now,
                                                                         std::string_view profile_id,
                                                                         std::string_view name) {
  if (text::is_blank(name)) return std::unexpected(std::string(name_missing));
  auto folder = settings::resolve_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  // A folder holding only the backup still counts as a build; with neither file the answer is a
  // plain "not found" instead of a read error.
  if (!fs::is_regular_file(*folder / "config.json") && !fs::is_regular_file(*folder / "config.json.bak"))
    return std::unexpected(std::string("Сборка не найдена."));
  auto config = read_profile_config(*folder);
  if (!config) return std::unexpected(config.error());

  BuildPreset preset{.id = ids::random_alphanumeric(preset_id_length),
                     .name = trimmed(name),
                     .game_version = config->game_version,
                     .loader = config->loader,
                     .loader_version = config->loader_version,
                     .settings = read_instance_settings_quietly(*folder),
                     .created_at = unix_seconds(now)};
  // Only an icon inside the profile's own folder is copied: config.json must not make the launcher
  // copy any file of the machine into the data folder, where the preset's icon command would serve it.
  if (config->icon_path) {
    // An icon path that contained_file turns down leaves the preset without an icon and does not
    // stop its creation.
    if (auto icon = contained_file(*folder, fsys::path(*config->icon_path))) {
      auto copied = copy_preset_icon(folders, icon->native(), preset.id);
      if (!copied) return std::unexpected(copied.error());
      preset.icon_path = std::move(*copied);
    }
  }

  // The list is read only after the profile and the icon have been dealt with, so a failure there
  // ends the call before build_presets.json is opened.
  auto file = read_build_presets(folders);
  if (!file) return std::unexpected(file.error());
  file->presets.push_back(preset);
  if (auto written = write_build_presets(folders, *file); !written) return std::unexpected(written.error());
  return preset;
}

std::expected<void, std::string> delete_build_preset(const Folders& folders, std::string_view preset_id) {
  auto file = read_build_presets(folders);
  if (!file) return std::unexpected(file.error());
  // Removes every entry with this id, should the file hold duplicates; when none matches, nothing
  // is written.
  const auto removed = std::erase_if(file->presets, [&](const BuildPreset& p) { return p.id == preset_id; });
  if (removed == 0) return std::unexpected(std::string(preset_not_found));
  if (auto written = write_build_presets(folders, *file); !written) return std::unexpected(written.error());
  // Comes after the write, so a failed write leaves the preset in the list with its icon still on
  // disk.
  remove_preset_icon(folders, preset_id);
  return {};
}

std::expected<std::optional<std::string>, std::string> get_build_preset_icon_data_uri(const Folders& folders,
                                                                                      std::string_view preset_id) {
  auto file = read_build_presets(folders);
  if (!file) return std::unexpected(file.error());
  const auto& presets = file->presets;
  const auto it = std::find_if(presets.begin(), presets.end(), [&](const BuildPreset& p) { return p.id == preset_id; });
  if (it == presets.end()) return std::unexpected(std::string(preset_not_found));

  std::optional<fsys::path> icon;
  // The recorded path is trimmed both for the check and for use; a blank one, or one whose file is
  // gone, falls through to the file named by the id.
  if (it->icon_path && names_regular_file(text::trim(*it->icon_path))) icon = fsys::path(trimmed(*it->icon_path));
  if (!icon) {
    if (auto own = build_preset_icon_path(folders, it->id); own && fs::is_regular_file(*own)) icon = *own;
  }
  // Having no icon is a normal, empty answer; an unknown preset or an icon that cannot be read is
  // an error.
  if (!icon) return std::optional<std::string>{};
  auto uri = icon_data_uri(*icon);
  if (!uri) return std::unexpected(text::fill("Не удалось прочитать иконку пресета: {}", uri.error()));
  return std::optional<std::string>(std::move(*uri));
}

}  // namespace tarnwick::profiles
