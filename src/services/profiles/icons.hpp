#pragma once
// Profile icons: the search for icon.png below a folder, the icon a profile shows (its config's
// `icon_path` when that lies inside the profile folder, else icon.png, else the search), the media
// type of an icon file, and the icon commands.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::profiles {

// The full path, as text, of the first file named icon.png (ASCII case ignored) where icons are
// kept: in `folder` itself, then in its sub-folders (an imported instance's "minecraft", say), the
// one listed last first; nothing deeper, so that a listing never walks a profile's worlds. Links to
// folders are not followed; folders and entries that cannot be read are skipped, and so is a link
// named icon.png that leads out of `folder`. Nothing when there is none, or when the path of the one
// found is not UTF-8.
std::optional<std::string> find_icon_png(const std::filesystem::path& folder);

// The icon file a profile shows, in this order:
//   1. the config's `icon_path`, trimmed, when it names a regular file inside `profile_dir` (tried as
//      an absolute path, then below `profile_dir`, then as it stands);
//   2. `profile_dir`/icon.png when it is a regular file inside `profile_dir` (a link out is not);
//   3. find_icon_png(`profile_dir`).
// A config path that leads out of the profile folder (directly, by "..", or through a link) is not
// used: config.json must not make the launcher read any file of the machine.
std::optional<std::filesystem::path> find_profile_icon(const std::filesystem::path& profile_dir,
                                                       const InstanceConfig& config);

// `path` when it names a regular file that lies inside `folder` once links are resolved.
std::optional<std::filesystem::path> contained_file(const std::filesystem::path& folder,
                                                    const std::filesystem::path& path);

// The media type of an icon file by its extension in any letter case: "image/jpeg" for jpg and
// jpeg, "image/webp", "image/gif", and "image/png" for anything else (no extension, or one that is
// not UTF-8, included).
std::string_view icon_media_type(const std::filesystem::path& path);

// "data:<media type>;base64,<bytes>" of an icon file; the error is the system's text.
std::expected<std::string, std::string> icon_data_uri(const std::filesystem::path& file);

// True when the text names a regular file. A text with a NUL names none: the system would cut it
// short and reach some other file.
bool names_regular_file(std::string_view path);

// Stores `icon_path` (null for none) in the profile's config.json. Errors: the folder lookup's text,
// "config.json сборки не найден", and the config reader's and writer's texts.
std::expected<void, std::string> set_instance_icon_path(const Folders& folders, std::string_view profile_id,
                                                        std::optional<std::string> icon_path);

// Copies the chosen image's bytes, whatever their picture format, to icon.png in the profile's
// folder and stores that path in config.json; answers the path, or nothing when it is not UTF-8.
// Errors: the folder lookup's text, "Папка сборки не найдена", "Файл иконки не найден", "Файл иконки
// не является изображением (PNG, JPG, WEBP или GIF)" (nothing is touched), "Не удалось скопировать
// иконку сборки: {}", and those of set_instance_icon_path (the copied file then stays).
std::expected<std::optional<std::string>, std::string> set_profile_icon_from_file(const Folders& folders,
                                                                                  std::string_view profile_id,
                                                                                  std::string_view icon_source_path);

// The profile's icon (find_profile_icon) as a data URI; nothing for a missing folder, an unreadable
// config or no icon. Errors: the folder lookup's text, "Не удалось прочитать иконку сборки: {}".
std::expected<std::optional<std::string>, std::string> get_profile_icon_data_uri(const Folders& folders,
                                                                                 std::string_view profile_id);

}  // namespace tarnwick::profiles
