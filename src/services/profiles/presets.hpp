#pragma once
// Build presets: named templates for new profiles (game version, loader, per-profile settings and an
// icon), kept in build_presets.json of the launcher data folder, with their icons in
// build_preset_icons/<id>.png beside it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::profiles {

struct BuildPreset {
  std::string id;  // also names the icon file
  std::string name;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::optional<settings::InstanceSettings> settings;
  std::uint64_t created_at = 0;  // Unix seconds
  std::optional<std::string> icon_path;

  bool operator==(const BuildPreset&) const = default;
};
TW_RECORD(BuildPreset, id, name, game_version, loader, loader_version, settings, created_at, icon_path)
TW_RECORD_REQUIRED(BuildPreset, "id", "name", "game_version", "loader", "created_at")

// build_presets.json; a file without `presets` holds none.
struct BuildPresetsFile {
  std::vector<BuildPreset> presets;

  bool operator==(const BuildPresetsFile&) const = default;
};
TW_RECORD(BuildPresetsFile, presets)

inline constexpr std::size_t preset_id_length = 10;

// The presets in file order; none when the file is missing or is not a regular file. Errors: the
// data folder's text, "Ошибка чтения build_presets.json: {}", "Ошибка разбора build_presets.json: {}".
// No ".bak" copy is consulted and nothing is repaired.
std::expected<BuildPresetsFile, std::string> read_build_presets(const Folders& folders);

// Writes the whole list atomically (the previous file becomes build_presets.json.bak), so a write
// cut short never leaves a torn file that would block every preset command. Errors: "Не удалось
// создать папку для build_presets.json: {}", "Не удалось записать build_presets.json: {}".
std::expected<void, std::string> write_build_presets(const Folders& folders, const BuildPresetsFile& file);

// <data>/build_preset_icons/<id>.png; an id that is not a plain file name (empty, "." or "..", or with
// "/", "\", ":" or NUL) is refused, so an icon file always lies directly in that folder.
std::expected<std::filesystem::path, std::string> build_preset_icon_path(const Folders& folders, std::string_view id);

// Copies `source`'s bytes, whatever the format, to the preset's icon file; answers its path, or
// nothing when `source` is not a regular file (nothing copied) or the path is not UTF-8.
std::expected<std::optional<std::string>, std::string> copy_preset_icon(const Folders& folders,
                                                                        std::string_view source, std::string_view id);

// Deletes the preset's icon file when there is one; every failure is ignored.
void remove_preset_icon(const Folders& folders, std::string_view id);

// Creates a preset (no id, or a blank one: a new id; an id no preset has: that id, as given) or
// updates the preset with `id` in place, keeping its id, `created_at` and, unless a new one is
// copied, its icon. Texts are stored trimmed; `loader_version` and `settings` take the given values.
std::expected<BuildPreset, std::string> save_build_preset(const Folders& folders,
                                                          std::chrono::system_clock::time_point now,
                                                          std::optional<std::string_view> id, std::string_view name,
                                                          std::string_view game_version, std::string_view loader,
                                                          std::optional<std::string> loader_version,
                                                          std::optional<settings::InstanceSettings> preset_settings,
                                                          std::optional<std::string_view> icon_source_path);

// A new preset from a profile's config.json and settings.json, with a copy of the icon its config
// names when that lies inside the profile's folder.
std::expected<BuildPreset, std::string> create_build_preset_from_profile(const Folders& folders,
                                                                         std::chrono::system_clock::time_point now,
                                                                         std::string_view profile_id,
                                                                         std::string_view name);

// Removes every preset with `preset_id` ("Пресет не найден." when none has it), then its icon file.
std::expected<void, std::string> delete_build_preset(const Folders& folders, std::string_view preset_id);

// The preset's icon as a data URI: its `icon_path` when that names a file, else its id-named icon
// file; nothing when neither is there.
std::expected<std::optional<std::string>, std::string> get_build_preset_icon_data_uri(const Folders& folders,
                                                                                      std::string_view preset_id);

}  // namespace tarnwick::profiles
