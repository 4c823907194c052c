/*
 * Works out where the cache folders are, creates them, pulls caches from older locations into
 * them, and measures or empties the whole tree. The path helpers build on launcher_data_dir
 * through joined, so an unknown data folder surfaces as an error from each of them.
 * ensure_cache_dirs creates the folders and then runs the migration; the size command calls it
 * before measuring, and the clear command calls it after deleting, so the folders exist again when
 * either succeeds.
 */
#include "services/settings/cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

using Result = std::expected<void, std::string>;

std::optional<fsys::path> legacy_ely_avatar_dir(const Folders& folders) {
  // Joining onto an empty path would give a relative one, looked up in whatever the working folder
  // happens to be.
  if (folders.cache.empty()) return std::nullopt;
  return folders.cache / "mctarnwick" / "avatars" / "ely";
}

Result create(const fsys::path& dir, const char* message) {
  std::error_code ec;
  fsys::create_directories(dir, ec);
  if (ec) return std::unexpected(std::string(message) + ec.message());
  return {};
}

// Copies `source` in, then removes it; a failed copy leaves it for the next attempt.
Result move_legacy(const fsys::path& source, const fsys::path& target) {
  // A missing source counts as success, which lets the migration run again on every call.
  if (!fs::is_directory(source)) return {};
  if (auto r = copy_cache_dir(source, target); !r) return r;
  // A failed removal is not an error: the next run finds the source again, skips the files already
  // copied and retries the removal.
  std::error_code ignored;
  fsys::remove_all(source, ignored);
  return {};
}

// `trail` holds the device and inode of the folders between the root and the current one, not of
// every folder visited. A link to an ancestor is therefore cut, while two sibling links to the
// same folder are both copied. Error returns skip the pop because they end the whole copy.
Result copy_tree(const fsys::path& source, const fsys::path& target, std::vector<std::pair<dev_t, ino_t>>& trail) {
  if (!fs::is_directory(source)) return {};
  struct stat st {};
  // stat follows links, so a link and the folder it points to give the same pair, which is what
  // the check below relies on.
  if (::stat(source.c_str(), &st) != 0) return {};
  // A folder link back into a folder being copied would never end: such a link is left out.
  for (const auto& [dev, ino] : trail)
    if (dev == st.st_dev && ino == st.st_ino) return {};
  trail.emplace_back(st.st_dev, st.st_ino);
  std::error_code ec;
  fsys::create_directories(target, ec);
  if (ec) return std::unexpected("Не удалось создать папку кэша: " + ec.message());
  fsys::directory_iterator it(source, ec);
  if (ec) return std::unexpected("Не удалось прочитать папку кэша: " + ec.message());
  // A failed increment turns the iterator into the end iterator, so the loop just stops; the check
  // of `ec` after it tells an error from a normal end.
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    const fsys::path dest = target / it->path().filename();
    std::error_code type_ec;
    // This test follows links too, so a linked folder arrives in the target as a real folder with
    // its contents.
    if (it->is_directory(type_ec)) {
      if (auto r = copy_tree(it->path(), dest, trail); !r) return r;
      continue;
    }
    // symlink_status also sees a dangling link, so nothing is written through one. Without this
    // skip, copy_file with no options would report an existing file as an error and a repeated
    // migration would fail.
    if (fsys::exists(fsys::symlink_status(dest, type_ec))) continue;
    std::error_code cp;
    fsys::copy_file(it->path(), dest, fsys::copy_options::none, cp);
    if (cp) return std::unexpected("Не удалось скопировать файл кэша: " + cp.message());
  }
  if (ec) return std::unexpected("Не удалось прочитать элемент кэша: " + ec.message());
  trail.pop_back();
  return {};
}

template <class T>
T saturating_add(T a, T b) {
  // The test subtracts from the maximum so that it cannot overflow itself. For 32 bits, 4294967290
  // + 10: the maximum minus 10 is 4294967285, which is smaller than the first value, so the result
  // is 4294967295.
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : static_cast<T>(a + b);
}

}  // namespace

std::expected<fsys::path, std::string> launcher_cache_dir(const Folders& folders) {
  return joined(launcher_data_dir(folders), "cache");
}

std::expected<fsys::path, std::string> launcher_temp_dir(const Folders& folders) {
  return joined(launcher_cache_dir(folders), "tmp");
}

std::expected<fsys::path, std::string> mc_avatar_cache_dir(const Folders& folders) {
  return joined(launcher_cache_dir(folders), "avatars/mc");
}

std::expected<fsys::path, std::string> ely_avatar_cache_dir(const Folders& folders) {
  return joined(launcher_cache_dir(folders), "avatars/ely");
}

Result copy_cache_dir(const fsys::path& source, const fsys::path& target) {
  std::vector<std::pair<dev_t, ino_t>> trail;
  return copy_tree(source, target, trail);
}

Result migrate_legacy_caches(const Folders& folders) {
  if (auto legacy = legacy_ely_avatar_dir(folders); legacy && fs::is_directory(*legacy)) {
    auto ely = ely_avatar_cache_dir(folders);
    if (!ely) return std::unexpected(ely.error());
    if (auto r = move_legacy(*legacy, *ely); !r) return r;
  }
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  auto temp = launcher_temp_dir(folders);
  if (!temp) return std::unexpected(temp.error());
  return move_legacy(*data / "tmp", *temp);
}

Result ensure_cache_dirs(const Folders& folders) {
  auto ely = ely_avatar_cache_dir(folders);
  if (!ely) return std::unexpected(ely.error());
  if (auto r = create(*ely, "Не удалось создать папку кэша аватаров: "); !r) return r;
  auto mc = mc_avatar_cache_dir(folders);
  if (!mc) return std::unexpected(mc.error());
  if (auto r = create(*mc, "Не удалось создать папку кэша аватаров Minecraft: "); !r) return r;
  auto temp = launcher_temp_dir(folders);
  if (!temp) return std::unexpected(temp.error());
  if (auto r = create(*temp, "Не удалось создать папку временных файлов: "); !r) return r;
  return migrate_legacy_caches(folders);
}

DirSize measure_dir_size(const fsys::path& folder) {
  struct stat root {};
  // stat follows a link here, so a cache folder that is itself a link is still measured. Its
  // device number is kept to recognise mount points further down.
  if (::stat(folder.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) return {};
  DirSize size;
  std::set<std::pair<dev_t, ino_t>> linked;  // files with several names, counted once
  // Paths rather than open folders wait on the work list, so a wide tree cannot run out of handles.
  std::vector<std::string> work{folder.native()};
  bool is_root = true;
  while (!work.empty()) {
    const std::string path = std::move(work.back());
    work.pop_back();
    // Only the root may be opened through a link. For the others O_NOFOLLOW makes the open fail if
    // a folder was replaced by a link after it was queued.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW);
    is_root = false;
    if (fs::faults::check(fs::faults::Op::read, path)) continue;
    const int fd = ::open(path.c_str(), flags);
    // A folder that cannot be opened is left out rather than failing the call, so the result can
    // be lower than the real size.
    if (fd < 0) continue;
    // On success the stream owns `fd` and closedir closes it; only when fdopendir fails must it be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      if (S_ISDIR(st.st_mode)) {
        if (st.st_dev != root.st_dev) continue;  // a mount point
        std::string child = path;
        // The separator is added only when needed, so a root of "/" gives "/name" and not
        // "//name".
        if (child.empty() || child.back() != '/') child += '/';
        child += name;
        work.push_back(std::move(child));
        continue;
      }
      // Only files with more than one name enter the set, which keeps it small. A 100-byte file
      // with two names in the tree adds 100 bytes and one file; the second name fails to insert
      // and is skipped.
      if (st.st_nlink > 1 && !linked.emplace(st.st_dev, st.st_ino).second) continue;
      size.bytes = saturating_add<std::uint64_t>(size.bytes, static_cast<std::uint64_t>(st.st_size));
      size.files = saturating_add<std::uint32_t>(size.files, 1);
    }
    ::closedir(dir);
  }
  return size;
}

std::expected<std::uint64_t, std::string> get_launcher_cache_size(const Folders& folders) {
  if (auto r = ensure_cache_dirs(folders); !r) return std::unexpected(r.error());
  auto cache = launcher_cache_dir(folders);
  if (!cache) return std::unexpected(cache.error());
  return measure_dir_size(*cache).bytes;
}

Result clear_launcher_cache(const Folders& folders) {
  auto cache = launcher_cache_dir(folders);
  if (!cache) return std::unexpected(cache.error());
  std::error_code ec;
  // symlink_status finds a dangling link as well, and remove_all deletes a link itself rather than
  // the folder it points to.
  if (fsys::exists(fsys::symlink_status(*cache, ec))) {
    fsys::remove_all(*cache, ec);
    if (ec) return std::unexpected("Не удалось удалить кэш лаунчера: " + ec.message());
  }
  return ensure_cache_dirs(folders);
}

}  // namespace tarnwick::settings
