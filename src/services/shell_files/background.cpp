/*
 * Stores and serves the launcher's background image. The public calls bind the settings and data
 * folder of the given folders and hand them to store_background_image and background_data_uri,
 * which hold the logic and reach the settings only through SettingsAccess. Storing checks the
 * source, copies it into the data folder and only then records the new path, so a failed copy
 * leaves the setting as it was. Reading treats an unset, vanished or GIF background as no image
 * and reports an error for one that is too large or unreadable.
 */
#include "services/shell_files/background.hpp"

#include <system_error>

#include <unistd.h>

#include "core/data_uri.hpp"
#include "core/text.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::shell_files {

namespace fs = std::filesystem;

namespace {

// The extension as a path library sees it (after the last dot of the file name, none for a name
// whose only dot leads), without the dot; nothing when there is none or it is not UTF-8.
std::optional<std::string> extension_of(const fs::path& p) {
  // "photo.tar.PNG" yields "PNG", its case kept. A name ending in a dot has the extension "." and
  // so yields an empty text, not nothing.
  const std::string ext = p.extension().native();
  if (ext.empty()) return std::nullopt;
  std::string bare = ext.substr(1);
  if (!text::is_valid_utf8(bare)) return std::nullopt;
  return bare;
}


// The system cuts a path at its first NUL, so such a text would reach some other file; it names none.
bool names_a_file(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

// The stored background path, when it names a regular file "background.<ext>" directly inside the
// data folder; anything else (a path typed by hand, one from an imported settings backup, a link)
// is not ours to delete.
std::optional<fs::path> own_background_copy(const std::string& stored, const fs::path& data_dir) {
  // Normalised first, so "/data/x/../background.png" is judged as "/data/background.png".
  const fs::path p = fs::path(stored).lexically_normal();
  if (!p.is_absolute() || !p.has_filename()) return std::nullopt;
  const std::string name = p.filename().native();
  if (!name.starts_with("background.")) return std::nullopt;
  std::error_code ec;
  // Both folders are resolved through their links before they are compared, so a data folder
  // reached by a linked path still matches. A folder that can't be resolved counts as no match.
  const fs::path parent = fs::canonical(p.parent_path(), ec);
  if (ec) return std::nullopt;
  const fs::path data = fs::canonical(data_dir, ec);
  if (ec || parent != data) return std::nullopt;
  // symlink_status looks at the entry itself; plain status would follow a link and take it for the
  // regular file behind it.
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
  return p;
}

std::expected<void, std::string> copy_into_place(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  // The current copy chosen again: copying a file over itself would empty it.
  if (fs::exists(dest, ec) && fs::equivalent(source, dest, ec)) return {};
  // For "background.png" and process 4711 this is ".background.png.tmp-4711". It lies beside the
  // destination because a rename can't cross file systems.
  fs::path temp = dest.parent_path() / ("." + dest.filename().native() + ".tmp-" + std::to_string(::getpid()));
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  // The rename replaces the old copy in one step; a copy that breaks off halfway spoils only the
  // temporary file, which is then removed.
  if (!ec) fs::rename(temp, dest, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(text::fill("Не удалось скопировать файл: {}", ec.message()));
  }
  return {};
}

}  // namespace

SettingsAccess settings_access(const Folders& folders) {
  // Both functions capture the folders by value, so the result may outlive the argument.
  return {[folders] { return settings::get_settings(folders); },
          [folders](const settings::Settings& s) { return settings::write_settings(folders, s); }};
}

std::expected<std::optional<std::string>, std::string> set_background_image(const Folders& folders,
                                                                            std::optional<std::string_view> source_path) {
  // Held until the return: store_background_image reads the whole settings, changes one field and
  // writes them all back, so a write by someone else in between would be lost.
  const auto held = settings::hold_settings_writer();
  return store_background_image(settings_access(folders), settings::launcher_data_dir(folders), source_path);
}

std::expected<std::optional<std::string>, std::string> get_background_data_uri(const Folders& folders) {
  return background_data_uri(settings_access(folders));
}

std::expected<std::optional<std::string>, std::string> store_background_image(
    const SettingsAccess& settings_access, const std::expected<fs::path, std::string>& data_dir,
    std::optional<std::string_view> source_path) {
  settings::Settings s = settings_access.read();
  if (!source_path) {
    // An unresolved data folder only prevents the deletion here; the setting is cleared all the
    // same. Setting a new image does need the folder and returns its error further down.
    if (s.background_image_url && data_dir) {
      if (auto own = own_background_copy(*s.background_image_url, *data_dir)) {
        std::error_code ignored;
        fs::remove(*own, ignored);
      }
    }
    s.background_image_url.reset();
    if (auto w = settings_access.write(s); !w) return std::unexpected(w.error());
    return std::optional<std::string>{};
  }

  const fs::path source{std::string(*source_path)};
  std::error_code ec;
  const auto source_status = fs::status(source, ec);
  if (!names_a_file(*source_path) || ec || !fs::exists(source_status)) return std::unexpected("Файл не найден.");
  const std::string ext = extension_of(source).value_or("png");
  // On failure file_size answers the largest uintmax_t, which would pass for too large, so ec is
  // tested after the comparison and the copy is left to report the trouble. The limit itself is
  // allowed: 16777216 bytes pass, 16777217 do not.
  if (text::ascii_lower(ext) != "gif" && fs::is_regular_file(source_status) && fs::file_size(source, ec) > kMaxBackgroundBytes &&
      !ec)
    return std::unexpected(std::string(background_too_large_error));
  if (!data_dir) return std::unexpected(data_dir.error());
  fs::create_directories(*data_dir, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку данных лаунчера: {}", ec.message()));
  // The extension keeps its spelling: "photo.JPG" becomes "background.JPG", and
  // background_mime_type lowers the case when it reads it.
  const fs::path dest = *data_dir / ("background." + ext);
  if (auto copied = copy_into_place(source, dest); !copied) return std::unexpected(copied.error());
  if (!text::is_valid_utf8(dest.native())) return std::unexpected("Путь не в UTF-8");
  s.background_image_url = dest.native();
  if (auto w = settings_access.write(s); !w) return std::unexpected(w.error());
  return std::optional<std::string>(dest.native());
}

std::string_view background_mime_type(const fs::path& path) {
  const std::string ext = text::ascii_lower(extension_of(path).value_or("png"));
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  // Unknown extensions end here too. So would "gif", but background_data_uri returns before asking
  // for its type.
  return "image/png";
}

std::expected<std::optional<std::string>, std::string> background_data_uri(const SettingsAccess& settings_access) {
  const settings::Settings s = settings_access.read();
  if (!s.background_image_url) return std::optional<std::string>{};
  if (!names_a_file(*s.background_image_url)) return std::optional<std::string>{};
  const fs::path path(*s.background_image_url);
  if (auto ext = extension_of(path); ext && text::ascii_lower(*ext) == "gif") return std::optional<std::string>{};
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return std::optional<std::string>{};
  // Checked again on reading, since the stored path may not come from store_background_image and
  // the file may have grown since.
  if (fs::is_regular_file(st) && fs::file_size(path, ec) > kMaxBackgroundBytes && !ec)
    return std::unexpected(std::string(background_too_large_error));
  auto bytes = data_uri::read_file_bytes(path);
  if (!bytes) return std::unexpected(text::fill("Не удалось прочитать файл изображения: {}", bytes.error()));
  return std::optional<std::string>(data_uri::from_bytes(background_mime_type(path), *bytes));
}

}  // namespace tarnwick::shell_files
