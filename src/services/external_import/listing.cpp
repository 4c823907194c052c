/*
 * Finds the instances in a launcher's instances folder and describes each for the import list,
 * without writing to disk. list_importable_instances resolves the launcher and picks the test for
 * what counts as an instance; the shared scan then walks the folder, has describe_instance fill a
 * record for each match and sorts the records by display name. A description joins metadata, an
 * icon and mods totals. An instances folder that cannot be resolved or opened is an error, whereas
 * an icon or mods folder that cannot be read just leaves its fields empty.
 */
#include "services/external_import/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include <utility>

#include "core/data_uri.hpp"
#include "core/text.hpp"
#include "services/external_import/files.hpp"
#include "services/external_import/metadata.hpp"

namespace tarnwick::external_import {
namespace stdfs = std::filesystem;

namespace {

using Listing = std::expected<std::vector<ExternalInstance>, std::string>;

// The order is the preference when one icon key has several files: "sky.png" is taken before
// "sky.jpg".
constexpr std::array<std::string_view, 5> icon_extensions = {"png", "jpg", "jpeg", "webp", "gif"};

// Mods folders nested deeper than this are not walked (each level holds one open folder).
constexpr int max_walk_depth = 128;

// ---- the mods walk ---------------------------------------------------------------------------------

struct FolderId {
  // Device and inode together identify a folder whatever path or link led to it; an inode number
  // alone is unique only within one file system.
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

struct ModsWalk {
  ModsStats stats;
  std::vector<FolderId> trail;  // the folders being walked, outermost first

  // Every file weighs in the size; a switched-off mod ("<name>.disabled") is not one of the mods.
  void add_file(const struct stat& st, std::string_view name) {
    // The length test keeps size() - 9 from wrapping for short names. "a.jar.disabled" has 14
    // characters, so the 9 from index 5 on are compared.
    const bool disabled = name.size() >= 9 && text::ascii_iequals(name.substr(name.size() - 9), ".disabled");
    if (!disabled && stats.count < std::numeric_limits<std::uint32_t>::max()) ++stats.count;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The sum stops at the maximum instead of wrapping: with 5 bytes of room left, an 8-byte file
    // adds 5.
    const auto room = std::numeric_limits<std::uint64_t>::max() - stats.size_bytes;
    stats.size_bytes += std::min(size, room);
  }

  // Walks the folder open as `fd` (taken over and closed here).
  void walk(int fd, const struct stat& self, int depth) {
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes the descriptor over only on success, so it is closed by hand here; otherwise
    // closedir releases it at the end.
    if (dir == nullptr) {
      ::close(fd);
      return;
    }
    trail.push_back({self.st_dev, self.st_ino});
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      // Without this the ".." entry of the outermost folder, which is not on the trail, would lead
      // the walk out of the mods folder.
      if (name == "." || name == "..") continue;
      struct stat st {};
      // Flag 0 follows links, so a linked mod weighs as much as its target and a linked folder is
      // walked too.
      if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) continue;  // unreadable or a dangling link
      if (S_ISREG(st.st_mode)) {
        add_file(st, name);
      } else if (S_ISDIR(st.st_mode)) {
        const FolderId id{st.st_dev, st.st_ino};
        // A folder already on the trail is an ancestor reached again through a link, and entering
        // it would loop. The outermost folder has depth 0, so folders down to depth 128 are read
        // and none below.
        if (depth >= max_walk_depth || std::find(trail.begin(), trail.end(), id) != trail.end()) continue;
        const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child >= 0) walk(child, st, depth + 1);
      }
    }
    trail.pop_back();
    ::closedir(dir);
  }
};

// ---- icons ------------------------------------------------------------------------------------------

std::string_view mime_for(const stdfs::path& file) {
  std::string ext = file.extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  // No extension counts as PNG, an unfamiliar one does not: "icon" gives "image/png", "icon.bmp"
  // gives "application/octet-stream".
  if (ext.empty() || !text::is_valid_utf8(ext)) return "image/png";
  ext = text::ascii_lower(ext);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "gif") return "image/gif";
  return "application/octet-stream";
}

// An icon key names a file in the launcher's "icons" folder only as a plain name: a key with a
// separator or ".." would reach pictures anywhere on the machine.
bool plain_icon_key(std::string_view key) {
  return key.find('/') == std::string_view::npos && key.find('\\') == std::string_view::npos &&
         key.find("..") == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

// Looks from the instance outwards and takes the first file that exists: its own icon files, then
// its profile image, then, when a launcher root is given, the picture its icon key names in the
// launcher's icons folder.
std::optional<stdfs::path> find_icon(const stdfs::path& folder, const stdfs::path* launcher_root) {
  for (const stdfs::path& candidate : {folder / "icon.png", folder / "minecraft" / "icon.png", folder / ".minecraft" / "icon.png"})
    if (is_plain_file(candidate)) return candidate;
  // The CurseForge app keeps the picture it shows in the instance's profileImage folder.
  if (auto name = curseforge_profile_image_name(folder))
    if (const stdfs::path picture = folder / "profileImage" / *name; is_plain_file(picture)) return picture;
  if (launcher_root == nullptr) return std::nullopt;

  auto cfg = read_metadata_text(folder / "instance.cfg");
  if (!cfg) return std::nullopt;
  const std::optional<std::string> key = instance_cfg_value(*cfg, "iconkey");
  if (!key || !plain_icon_key(*key)) return std::nullopt;
  const stdfs::path icons = *launcher_root / "icons";
  if (!is_folder(icons)) return std::nullopt;
  for (std::string_view ext : icon_extensions) {
    const stdfs::path file = icons / (*key + "." + std::string(ext));
    if (is_plain_file(file)) return file;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> modified_seconds(const stdfs::path& folder) {
  struct stat st {};
  // Times before 1970 are negative and would turn into huge values in the unsigned result, so they
  // count as unknown.
  if (::stat(folder.c_str(), &st) != 0 || st.st_mtime < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtime);
}

bool external_instance_folder(const stdfs::path& folder) {
  if (is_folder(folder / "mods") || is_folder(folder / ".minecraft")) return true;
  for (const char* name : {"minecraftinstance.json", "manifest.json", "instance.cfg", "mmc-pack.json", "instance.json",
                           "config.json"})
    if (is_plain_file(folder / name)) return true;
  return false;
}

// Stricter than external_instance_folder, where a "mods" folder alone is enough. The instance
// probe in launchers.cpp tests the same two files, so a change to one concerns the other.
bool multimc_instance_folder(const stdfs::path& folder) {
  return is_plain_file(folder / "instance.cfg") || is_plain_file(folder / "mmc-pack.json");
}

ExternalInstance describe_instance(ExternalLauncherType type, const stdfs::path& folder, const stdfs::path* launcher_root) {
  ExternalInstance out;
  out.id = text::decode_utf8_lossy(folder.filename().native());
  out.launcher_type = type;
  out.path = path_text(folder).value_or("");
  ExternalInstanceMeta meta = parse_external_instance_meta(type, folder);
  out.display_name = meta.name ? std::move(*meta.name) : out.id;
  out.loader = std::move(meta.loader);
  out.game_version = std::move(meta.game_version);
  if (auto icon = find_icon(folder, launcher_root)) {
    out.icon_path = path_text(*icon);
    if (auto uri = icon_data_uri_from_file(*icon)) out.icon_data_uri = std::move(*uri);
  }
  // No mods folder leaves both fields unset, which differs from an empty mods folder, where they
  // are 0.
  if (auto stats = external_game_dir_stats(folder)) {
    out.approx_size_bytes = stats->size_bytes;
    out.mods_count = stats->count;
  }
  out.last_modified = modified_seconds(folder);
  return out;
}

// The common scan: every folder entry that `is_instance` accepts, sorted by its lower-cased name.
template <class IsInstance>
Listing scan(ExternalLauncherType type, const stdfs::path& instances, const stdfs::path* launcher_root,
             IsInstance is_instance) {
  if (!is_folder(instances)) return std::unexpected(std::string("Папка instances не найдена"));
  std::error_code ec;
  stdfs::directory_iterator it(instances, ec);
  if (ec) return std::unexpected("Не удалось прочитать папку instances: " + ec.message());
  std::vector<std::pair<std::string, ExternalInstance>> found;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    // An error midway ends the loop and the instances found so far are still returned; a folder
    // that cannot be opened at all is an error.
    if (ec) break;
    const stdfs::path folder = it->path();
    if (!is_folder(folder) || !is_instance(folder)) continue;
    ExternalInstance instance = describe_instance(type, folder, launcher_root);
    std::string key = text::to_lower(instance.display_name);
    found.emplace_back(std::move(key), std::move(instance));
  }
  // Stable, so names equal after lower-casing, such as "Sky" and "sky", keep the order the
  // directory gave.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ExternalInstance> out;
  out.reserve(found.size());
  for (auto& [key, instance] : found) out.push_back(std::move(instance));
  return out;
}

}  // namespace

// Adds up the three places a mods folder may lie in one total; none comes back when not one of
// them could be opened.
std::optional<ModsStats> external_game_dir_stats(const stdfs::path& folder) {
  ModsWalk walk;
  bool any = false;
  for (const stdfs::path& mods : {folder / "mods", folder / ".minecraft" / "mods", folder / "minecraft" / "mods"}) {
    const int fd = ::open(mods.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      continue;
    }
    any = true;
    walk.walk(fd, st, 0);
  }
  if (!any) return std::nullopt;
  return walk.stats;
}

// Has three outcomes: the outer error is a failed read, an inner none is a file that is empty or
// over max_icon_bytes, and a text is the finished data URI.
std::expected<std::optional<std::string>, std::string> icon_data_uri_from_file(const stdfs::path& file) {
  auto bytes = read_bytes_limited(file, max_icon_bytes);
  if (!bytes) {
    if (bytes.error() == std::errc::file_too_large) return std::optional<std::string>();
    return std::unexpected(bytes.error().message());
  }
  if (bytes->empty()) return std::optional<std::string>();
  return std::optional<std::string>(data_uri::from_bytes(mime_for(file), *bytes));
}

Listing scan_external_instances(ExternalLauncherType type, const stdfs::path& instances) {
  return scan(type, instances, nullptr, external_instance_folder);
}

Listing scan_multimc_instances(ExternalLauncherType type, const stdfs::path& launcher_root, const stdfs::path& instances) {
  return scan(type, instances, &launcher_root, multimc_instance_folder);
}

Listing list_importable_instances(const LauncherHomes& homes, ExternalLauncherType launcher_type,
                                  std::optional<std::string_view> base_path) {
  auto resolved = resolve_external_instances_dir(homes, launcher_type, base_path);
  if (!resolved) return std::unexpected(resolved.error());
  const stdfs::path instances(resolved->instances_folder);
  // Goes by the resolved type, as the requested one may have been auto or unknown.
  switch (resolved->type) {
    case ExternalLauncherType::multimc:
    case ExternalLauncherType::prism_launcher:
      return scan_multimc_instances(resolved->type, stdfs::path(resolved->launcher_root), instances);
    case ExternalLauncherType::atlauncher:
    case ExternalLauncherType::gdlauncher:
    case ExternalLauncherType::curseforge: return scan_external_instances(resolved->type, instances);
    case ExternalLauncherType::auto_detect:
    case ExternalLauncherType::unknown: break;
  }
  return std::unexpected(std::string("Неподдерживаемый тип лаунчера"));
}

}  // namespace tarnwick::external_import
