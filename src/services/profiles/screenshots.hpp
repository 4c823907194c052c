#pragma once
// A profile's screenshots: the "screenshots" folder of its folder, listed, shown as thumbnails or
// whole, deleted and opened. A name can only address a file directly inside that folder, and a
// profile id that names no existing profile folder is refused before any folder is created.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "platform/opener.hpp"

namespace tarnwick::profiles {

struct ScreenshotEntry {
  std::string name;
  std::string path;
  std::uint64_t modified_at = 0;
  std::uint64_t size_bytes = 0;

  bool operator==(const ScreenshotEntry&) const = default;
};
TW_RECORD(ScreenshotEntry, name, path, modified_at, size_bytes)

inline constexpr std::uint32_t default_thumbnail_side = 256;

// The thumbnail side for a requested size: 256 when absent, else clamped to 64..2048.
std::uint32_t thumbnail_side(std::optional<std::uint32_t> max_size);

// The profile's screenshots folder, created when missing. Errors: the folder lookup's text,
// "Папка сборки не найдена", "Не удалось создать папку screenshots: {}".
std::expected<std::filesystem::path, std::string> screenshots_dir(const Folders& folders, std::string_view profile_id);

// The file that `name` addresses: its last component inside the screenshots folder; a name with ".."
// anywhere in it is refused. Errors:
// "Недопустимое имя файла", "Недопустимый путь" and those of screenshots_dir.
std::expected<std::filesystem::path, std::string> screenshot_path_checked(const Folders& folders,
                                                                          std::string_view profile_id,
                                                                          std::string_view name);

std::expected<std::vector<ScreenshotEntry>, std::string> list_screenshots(const Folders& folders,
                                                                          std::string_view profile_id);
std::expected<std::optional<std::string>, std::string> get_screenshot_thumbnail(const Folders& folders,
                                                                                std::string_view profile_id,
                                                                                std::string_view name,
                                                                                std::optional<std::uint32_t> max_size);
std::expected<std::optional<std::string>, std::string> get_screenshot_data_uri(const Folders& folders,
                                                                               std::string_view profile_id,
                                                                               std::string_view name);
std::expected<void, std::string> delete_screenshot(const Folders& folders, std::string_view profile_id,
                                                   std::string_view name);
std::expected<void, std::string> open_screenshot(const Folders& folders, std::string_view profile_id,
                                                 std::string_view name, const platform::Opener& opener);
std::expected<void, std::string> open_screenshots_folder(const Folders& folders, std::string_view profile_id,
                                                         const platform::Opener& opener);

}  // namespace tarnwick::profiles
