/*
 * Finds a profile's icon, hands it out as a data URI and sets a new one. The search tries the path
 * in the config, then icon.png in the profile folder, then a wider look through that folder, and
 * accepts only files that really lie inside the profile. Setting an icon copies the picture into
 * the profile first and stores its path in the config afterwards.
 */
#include "services/profiles/icons.hpp"

#include <fstream>
#include <system_error>
#include <vector>

#include "core/data_uri.hpp"
#include "core/fs.hpp"
#include "core/image.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {

namespace fsys = std::filesystem;

namespace {

constexpr std::string_view icon_file_name = "icon.png";

// The last component of a listed entry's path, without building another path.
std::string_view file_name_of(const std::string& native) {
  // "/p/icon.png" gives "icon.png", and a path without a slash is returned whole. The view points
  // into the caller's string, which must outlive it.
  const auto slash = native.rfind('/');
  return slash == std::string::npos ? std::string_view(native) : std::string_view(native).substr(slash + 1);
}

// System calls end a path at the first NUL, so such a path would be looked up as a shorter,
// different one.
bool has_nul(const fsys::path& p) { return p.native().find('\0') != std::string::npos; }

}  // namespace

// Looks in the folder and its direct subfolders, no deeper. The top folder is read to its end
// before a subfolder is opened, so an icon there wins. The name matches in any letter case, and a
// folder that cannot be read is passed over.
std::optional<std::string> find_icon_png(const fsys::path& folder) {
  std::vector<fsys::path> stack{folder};
  bool top = true;
  while (!stack.empty()) {
    const fsys::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    for (fsys::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fsys::directory_entry& entry = *it;
      std::error_code type_ec;
      // The listing's own type: no further look-up for plain files and folders.
      if (!entry.is_symlink(type_ec) && entry.is_directory(type_ec)) {
        // Subfolders are queued only while the top folder is being read, which is what limits the
        // depth to one.
        if (top) stack.push_back(entry.path());
        continue;
      }
      // A link named icon.png that leads out of the folder is no icon of it.
      if (text::ascii_iequals(file_name_of(entry.path().native()), icon_file_name) && contained_file(folder, entry.path()))
        return fs::utf8_text(entry.path());
    }
    top = false;
  }
  return std::nullopt;
}

// Compares real locations and not the paths as written, so neither ".." nor a link can lead out of
// the folder unnoticed. The path is returned as it was given, not in its resolved form.
std::optional<fsys::path> contained_file(const fsys::path& folder, const fsys::path& path) {
  if (has_nul(path) || !fs::is_regular_file(path)) return std::nullopt;
  std::error_code ec;
  const fsys::path real = fsys::canonical(path, ec);
  if (ec) return std::nullopt;
  // The folder is resolved too, since it may itself be reached through a link and would then never
  // match the resolved file.
  const fsys::path root = fsys::canonical(folder, ec);
  if (ec) return std::nullopt;
  // Compared component by component: as plain text "/data/pack2/icon.png" begins with
  // "/data/pack", but the components "pack2" and "pack" differ.
  auto r = root.begin();
  auto p = real.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == real.end() || *r != *p) return std::nullopt;
  // The file must lie below the folder; a path equal to it is refused.
  if (p == real.end()) return std::nullopt;
  return path;
}

// A configured path that is blank, gone or outside the profile is not an error: the search goes on
// with the files in the folder.
std::optional<fsys::path> find_profile_icon(const fsys::path& profile_dir, const InstanceConfig& config) {
  if (config.icon_path && !text::is_blank(*config.icon_path)) {
    const fsys::path t{std::string(text::trim(*config.icon_path))};
    std::vector<fsys::path> candidates;
    if (t.is_absolute()) candidates.push_back(t);
    // A relative path such as "art/a.png" is tried under the profile first and from the working
    // directory after that. Both results must still lie inside the profile.
    candidates.push_back(profile_dir / t);
    candidates.push_back(t);
    for (const fsys::path& candidate : candidates)
      if (auto file = contained_file(profile_dir, candidate)) return file;
  }
  if (auto own = contained_file(profile_dir, profile_dir / icon_file_name)) return own;
  if (auto found = find_icon_png(profile_dir)) return fsys::path(*found);
  return std::nullopt;
}

// Goes by the extension alone, in any letter case: "logo.JPG" gives "image/jpeg". A missing or
// unknown extension counts as PNG.
std::string_view icon_media_type(const fsys::path& path) {
  const std::string ext = path.extension().native();
  // The extension includes its dot, so a size below 2 means there is none or just the dot.
  if (ext.size() < 2 || !text::is_valid_utf8(ext)) return "image/png";
  const std::string_view bare = std::string_view(ext).substr(1);
  if (text::ascii_iequals(bare, "jpg") || text::ascii_iequals(bare, "jpeg")) return "image/jpeg";
  if (text::ascii_iequals(bare, "webp")) return "image/webp";
  if (text::ascii_iequals(bare, "gif")) return "image/gif";
  return "image/png";
}

std::expected<std::string, std::string> icon_data_uri(const fsys::path& file) {
  auto bytes = data_uri::read_file_bytes(file);
  if (!bytes) return std::unexpected(bytes.error());
  return data_uri::from_bytes(icon_media_type(file), *bytes);
}

bool names_regular_file(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos && fs::is_regular_file(fsys::path(std::string(path)));
}

// Stores the path without checking that it names a picture; no value clears the setting. A profile
// without a config is refused before the update is tried.
std::expected<void, std::string> set_instance_icon_path(const Folders& folders, std::string_view profile_id,
                                                        std::optional<std::string> icon_path) {
  auto folder = settings::resolve_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  if (!has_profile_config(*folder)) return std::unexpected(std::string("config.json сборки не найден"));
  // The value is moved out of the captured argument, so this edit can deliver it only once.
  auto updated = update_profile_config(*folder, [&](InstanceConfig& config) { config.icon_path = std::move(icon_path); });
  if (!updated) return std::unexpected(updated.error());
  return {};
}

// The folder, the source file and its first bytes are checked before anything is written, so a
// refused file leaves the old icon and the config alone.
std::expected<std::optional<std::string>, std::string> set_profile_icon_from_file(const Folders& folders,
                                                                                  std::string_view profile_id,
                                                                                  std::string_view icon_source_path) {
  auto folder = settings::resolve_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  if (!fsys::is_directory(*folder, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  if (!names_regular_file(icon_source_path)) return std::unexpected(std::string("Файл иконки не найден"));
  // A file that is no picture would show as a broken one: it is refused and the icon kept.
  {
    std::ifstream in(fsys::path(std::string(icon_source_path)), std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // gcount limits the view to the bytes really read: a file of 5 bytes is judged by those 5 and
    // not by the zeros after them.
    if (!image::image_media_type_of(std::string_view(head, static_cast<std::size_t>(in.gcount()))))
      return std::unexpected(std::string("Файл иконки не является изображением (PNG, JPG, WEBP или GIF)"));
  }

  // Made absolute so that the stored path does not depend on the working directory of a later run.
  const fsys::path target = fsys::absolute(*folder / icon_file_name, ec);
  if (ec) return std::unexpected(text::fill("Не удалось скопировать иконку сборки: {}", ec.message()));
  if (auto copy_ec = copy_file_replacing(fsys::path(std::string(icon_source_path)), target))
    return std::unexpected(text::fill("Не удалось скопировать иконку сборки: {}", copy_ec.message()));

  std::optional<std::string> stored = fs::utf8_text(target);
  // Comes after the copy, so the config is not pointed at an icon that could not be written.
  if (auto set = set_instance_icon_path(folders, profile_id, stored); !set) return std::unexpected(set.error());
  return stored;
}

std::expected<std::optional<std::string>, std::string> get_profile_icon_data_uri(const Folders& folders,
                                                                                 std::string_view profile_id) {
  auto folder = settings::resolve_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  // A missing folder or icon gives an empty value; an error is kept for an icon that was found but
  // could not be read.
  if (!fsys::is_directory(*folder, ec)) return std::optional<std::string>{};

  InstanceConfig config;
  if (has_profile_config(*folder)) {
    // A config that cannot be read is passed over, and the icon is then searched for with the
    // default settings.
    if (auto read = read_profile_config(*folder)) config = std::move(*read);
  }
  const auto icon = find_profile_icon(*folder, config);
  if (!icon || !fs::is_regular_file(*icon)) return std::optional<std::string>{};
  auto uri = icon_data_uri(*icon);
  if (!uri) return std::unexpected(text::fill("Не удалось прочитать иконку сборки: {}", uri.error()));
  return std::optional<std::string>(std::move(*uri));
}

}  // namespace tarnwick::profiles
