/*
 * Lists, reads, deletes and opens the image files of a profile's screenshots folder. Calls that
 * take a file name first go through screenshot_path_checked, which tests the name before it asks
 * screenshots_dir for the folder, so a bad name is refused without touching the disk. Nothing is
 * cached here: each call works out the path again from the profile id. Images go back as data
 * URIs, and a missing file gives an empty optional there, while deleting or opening a missing file
 * is an error.
 */
#include "services/profiles/screenshots.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/data_uri.hpp"
#include "core/fs.hpp"
#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "services/profiles/thumbnails.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view not_found = "Скриншот не найден";

// The type comes from the extension alone; the bytes are not looked at. Anything other than .jpg,
// .jpeg and .webp is called image/png, even a file without an extension, because
// get_screenshot_data_uri does not demand a screenshot extension.
std::string_view media_type_of(const stdfs::path& file) {
  std::string ext = text::to_lower(file.extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  return "image/png";
}

// Lowering the name first lets "A.PNG" match. A name that is nothing but an extension passes too:
// ".png" has 4 characters, and 4 > 3.
bool has_screenshot_extension(std::string_view name) {
  const std::string lower = text::to_lower(name);
  for (std::string_view ext : {".png", ".jpg", ".jpeg", ".webp"})
    if (lower.size() > ext.size() - 1 && lower.ends_with(ext)) return true;
  return false;
}

// Puts one prefix before the opener's error, so a file and a folder that fail to open are reported
// alike.
std::expected<void, std::string> open_in_explorer(const stdfs::path& path, const platform::Opener& opener) {
  if (auto opened = opener.open(path); !opened) return std::unexpected("Не удалось открыть проводник: " + opened.error());
  return {};
}

}  // namespace

// A request of 0 or 10 gives 64, 500 stays 500 and 5000 gives 2048, so the thumbnail code is not
// handed a zero or huge side.
std::uint32_t thumbnail_side(std::optional<std::uint32_t> max_size) {
  if (!max_size) return default_thumbnail_side;
  return std::clamp<std::uint32_t>(*max_size, 64, 2048);
}

std::expected<stdfs::path, std::string> screenshots_dir(const Folders& folders, std::string_view profile_id) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return dir;
  std::error_code ec;
  // Only an existing profile gets a screenshots folder; an unknown id must not make one.
  if (!stdfs::is_directory(*dir, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  const stdfs::path shots = *dir / "screenshots";
  // An existing folder is no error here. Since the other calls come through this function, even
  // listing a profile's screenshots creates the folder.
  stdfs::create_directories(shots, ec);
  if (ec) return std::unexpected("Не удалось создать папку screenshots: " + ec.message());
  return shots;
}

std::expected<stdfs::path, std::string> screenshot_path_checked(const Folders& folders, std::string_view profile_id,
                                                                std::string_view name) {
  // "sub/shot.png" addresses shot.png, while "sub/" has an empty last component and is refused.
  // The search for ".." covers the whole given name, so "../shot.png" is refused rather than cut
  // down to shot.png, and "a..b.png" is refused as well.
  const std::string last = stdfs::path(name).filename().native();
  if (last.empty() || !text::is_valid_utf8(last) || name.find("..") != std::string_view::npos)
    return std::unexpected(std::string("Недопустимое имя файла"));
  auto dir = screenshots_dir(folders, profile_id);
  if (!dir) return dir;
  auto safe = fs::make_safe_relative(last);
  // Exactly one component must remain, so that joining it to the folder cannot reach a deeper or
  // outer path.
  if (!safe || safe->components().size() != 1) return std::unexpected(std::string("Недопустимый путь"));
  return safe->under(*dir);
}

std::expected<std::vector<ScreenshotEntry>, std::string> list_screenshots(const Folders& folders,
                                                                          std::string_view profile_id) {
  auto dir = screenshots_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  std::vector<ScreenshotEntry> out;
  std::error_code ec;
  if (!stdfs::is_directory(*dir, ec)) return out;
  stdfs::directory_iterator it(*dir, ec);
  if (ec) return std::unexpected("Не удалось прочитать папку screenshots: " + ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // stat follows links, so a link to a regular file is listed with its target's size and time.
    // An entry that vanishes during the walk fails here and is skipped.
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string name = text::decode_utf8_lossy(it->path().filename().native());
    if (!has_screenshot_extension(name)) continue;
    // modified_at is unsigned, so a time before 1970 is stored as 0; cast directly, -5 would
    // become a huge number and sort as the newest.
    out.push_back({std::move(name), text::decode_utf8_lossy(it->path().native()),
                   st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                   static_cast<std::uint64_t>(st.st_size)});
  }
  // Newest first; files with the same second keep the order in which the directory gave them.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScreenshotEntry& a, const ScreenshotEntry& b) { return a.modified_at > b.modified_at; });
  return out;
}

// The answer is a JPEG whatever the source format, so its media type is fixed instead of taken
// from the name.
std::expected<std::optional<std::string>, std::string> get_screenshot_thumbnail(const Folders& folders,
                                                                                std::string_view profile_id,
                                                                                std::string_view name,
                                                                                std::optional<std::uint32_t> max_size) {
  auto path = screenshot_path_checked(folders, profile_id, name);
  if (!path) return std::unexpected(path.error());
  if (!fs::is_regular_file(*path)) return std::optional<std::string>();
  auto jpeg = thumbnail_jpeg(*path, thumbnail_side(max_size));
  if (!jpeg) return std::unexpected(jpeg.error());
  return data_uri::from_bytes("image/jpeg", *jpeg);
}

// Reads the whole file into memory and sends its bytes unchanged, with no size limit applied here.
std::expected<std::optional<std::string>, std::string> get_screenshot_data_uri(const Folders& folders,
                                                                               std::string_view profile_id,
                                                                               std::string_view name) {
  auto path = screenshot_path_checked(folders, profile_id, name);
  if (!path) return std::unexpected(path.error());
  if (!fs::is_regular_file(*path)) return std::optional<std::string>();
  auto bytes = data_uri::read_file_bytes(*path);
  if (!bytes) return std::unexpected("Не удалось прочитать скриншот: " + bytes.error());
  return data_uri::from_bytes(media_type_of(*path), *bytes);
}

std::expected<void, std::string> delete_screenshot(const Folders& folders, std::string_view profile_id,
                                                   std::string_view name) {
  auto path = screenshot_path_checked(folders, profile_id, name);
  if (!path) return std::unexpected(path.error());
  if (!fs::is_regular_file(*path)) return std::unexpected(std::string(not_found));
  std::error_code ec;
  // If the file disappears after the check above, remove answers false without setting ec, and the
  // call still succeeds.
  stdfs::remove(*path, ec);
  if (ec) return std::unexpected("Не удалось удалить скриншот: " + ec.message());
  return {};
}

std::expected<void, std::string> open_screenshot(const Folders& folders, std::string_view profile_id,
                                                 std::string_view name, const platform::Opener& opener) {
  auto path = screenshot_path_checked(folders, profile_id, name);
  if (!path) return std::unexpected(path.error());
  if (!fs::is_regular_file(*path)) return std::unexpected(std::string(not_found));
  // The name was already checked, but the folders above it may hold other bytes, so the full path
  // is tested.
  if (!text::is_valid_utf8(path->native())) return std::unexpected(std::string("Путь к скриншоту не в UTF-8"));
  return open_in_explorer(*path, opener);
}

// A profile without screenshots still opens, as an empty folder, because screenshots_dir has just
// created it.
std::expected<void, std::string> open_screenshots_folder(const Folders& folders, std::string_view profile_id,
                                                         const platform::Opener& opener) {
  auto dir = screenshots_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  if (!text::is_valid_utf8(dir->native())) return std::unexpected(std::string("Путь к папке screenshots не в UTF-8"));
  return open_in_explorer(*dir, opener);
}

}  // namespace tarnwick::profiles
