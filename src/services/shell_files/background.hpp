#pragma once
// The launcher's background image: a copy of the chosen file in the data folder, named
// "background.<ext>", whose path the setting `background_image_url` records; and that image as a data
// URI for the front end.
#include <expected>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::shell_files {

// The largest still image taken as a background: it travels to the page whole, as a data URI in one
// answer. Animated GIFs are shown from the file and have no limit.
inline constexpr std::uintmax_t kMaxBackgroundBytes = std::uintmax_t{16} << 20;
inline constexpr std::string_view background_too_large_error =
    "Изображение фона больше 16 МБ: выберите файл поменьше";

// How this service reads and writes the launcher settings (get_settings and write_settings of the
// launcher's folders, or a test's stand-in).
struct SettingsAccess {
  std::function<settings::Settings()> read;
  std::function<std::expected<void, std::string>(const settings::Settings&)> write;
};
SettingsAccess settings_access(const Folders& folders);

// `set_background_image` through the settings of `folders` and its data folder.
std::expected<std::optional<std::string>, std::string> set_background_image(
    const Folders& folders, std::optional<std::string_view> source_path);

// `get_background_data_uri` through the settings of `folders`.
std::expected<std::optional<std::string>, std::string> get_background_data_uri(const Folders& folders);

// The background change itself. With a path: copies the file to "<data>/background.<ext>" (the extension
// as given, "png" when there is none) and stores that path. Choosing the current copy itself keeps
// it as it is. With nothing: forgets the background and deletes the copy, but only a regular file
// named "background.<ext>" directly in the data folder; a stored path that leads anywhere else is
// never deleted. Answers the stored path, or nothing when cleared.
std::expected<std::optional<std::string>, std::string> store_background_image(
    const SettingsAccess& settings, const std::expected<std::filesystem::path, std::string>& data_dir,
    std::optional<std::string_view> source_path);

// The media type a background file is sent with, by its extension in any letter case.
std::string_view background_mime_type(const std::filesystem::path& path);

// "data:<type>;base64,<bytes>" of the stored background; nothing when none is set, when it is a GIF
// (the front end shows those from the file) or when the file is gone.
std::expected<std::optional<std::string>, std::string> background_data_uri(const SettingsAccess& settings);

}  // namespace tarnwick::shell_files
