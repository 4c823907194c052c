#include "services/profiles/layout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/text.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

using Identity = std::pair<dev_t, ino_t>;

// The identity of the folder at `p`, links followed.
std::optional<Identity> folder_identity(const stdfs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

bool names_file(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

std::string create_error(const stdfs::path& folder, const std::error_code& ec) {
  return text::fill("Не удалось создать папку {}: {}", fs::display(folder), ec.message());
}

std::expected<void, std::string> copy_new_file(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::copy_file(from, to, stdfs::copy_options::none, ec);
  if (ec) return std::unexpected(text::fill("Не удалось скопировать {} → {}: {}", fs::display(from), fs::display(to), ec.message()));
  return {};
}

// Moves the file at `from` (not a link) to the free name `to`: a rename within one file system;
// where that fails (across two file systems, say) a copy and then the removal of the original, so
// the failures and their texts are the copy's.
std::expected<void, std::string> move_new_file(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec = fs::faults::check(fs::faults::Op::rename, from);
  if (!ec) stdfs::rename(from, to, ec);
  if (!ec) return {};
  if (auto copied = copy_new_file(from, to); !copied) return copied;
  stdfs::remove(from, ec);  // an original left behind loses nothing
  return {};
}

// The real path of `folder` lies inside `root` (a real path): only there are files moved, so a
// folder link never lets the move empty a folder elsewhere.
bool real_path_within(const stdfs::path& folder, const stdfs::path& root) {
  if (root.empty()) return false;
  std::error_code ec;
  const stdfs::path real = stdfs::canonical(folder, ec);
  if (ec) return false;
  auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return r == root.end();
}

// A plain file is moved where `move` holds; a link to a file is copied (its target stays).
std::expected<void, std::string> lift_file(const stdfs::path& from, const stdfs::path& to, bool move) {
  std::error_code ec;
  if (move && stdfs::is_regular_file(stdfs::symlink_status(from, ec))) return move_new_file(from, to);
  return copy_new_file(from, to);
}

// The folders on the way down, source and target side: a source folder that is one of them is a
// link back into the tree and is not entered again.
struct Walk {
  std::set<Identity> sources;
  std::set<Identity> targets;
  stdfs::path move_root;  // the real path of the folder whose files may be moved; empty: copy only
};

std::expected<void, std::string> merge(const stdfs::path& source, const stdfs::path& target, Walk& walk) {
  const std::optional<Identity> self = folder_identity(source);
  if (!self) return {};
  if (walk.sources.contains(*self) || walk.targets.contains(*self)) return {};
  std::error_code ec;
  stdfs::create_directories(target, ec);
  if (ec || !stdfs::is_directory(target, ec)) return std::unexpected(create_error(target, ec ? ec : std::make_error_code(std::errc::not_a_directory)));
  const std::optional<Identity> into = folder_identity(target);

  const auto read_error = [&](const std::error_code& e) {
    return std::unexpected(text::fill("Ошибка чтения {}: {}", fs::display(source), e.message()));
  };
  // The listing is taken whole before anything is copied, so files added to a target inside the
  // source are not met again.
  std::vector<stdfs::path> entries;
  stdfs::directory_iterator it(source, ec);
  if (ec) return read_error(ec);
  for (; it != stdfs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  if (ec) return read_error(ec);

  const bool move_here = real_path_within(source, walk.move_root);
  walk.sources.insert(*self);
  bool pushed_target = into && walk.targets.insert(*into).second;
  std::expected<void, std::string> result;
  for (const stdfs::path& entry : entries) {
    const stdfs::path to = target / entry.filename();
    std::error_code type_ec;
    const stdfs::file_status st = stdfs::status(entry, type_ec);
    if (stdfs::is_directory(st)) {
      result = merge(entry, to, walk);
    } else if (stdfs::is_regular_file(st)) {
      if (entry_exists(to)) continue;
      stdfs::create_directories(to.parent_path(), ec);
      if (ec) result = std::unexpected(create_error(to.parent_path(), ec));
      else result = lift_file(entry, to, move_here);
    }
    if (!result) break;
  }
  walk.sources.erase(*self);
  if (pushed_target) walk.targets.erase(*into);
  return result;
}

}  // namespace

std::expected<void, std::string> copy_dir_merge(const stdfs::path& source, const stdfs::path& target) {
  Walk walk;
  return merge(source, target, walk);
}

std::expected<void, std::string> normalize_instance_layout(const stdfs::path& instance_dir, std::string_view hint,
                                                           LayoutTransfer transfer) {
  for (std::string_view folder : content_folders) {
    const stdfs::path dir = instance_dir / folder;
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return std::unexpected(create_error(dir, ec));
  }

  stdfs::path move_root;
  if (transfer == LayoutTransfer::move) {
    std::error_code ec;
    move_root = stdfs::canonical(instance_dir, ec);
    if (ec) move_root.clear();
  }

  std::vector<stdfs::path> sources;
  const std::string h(text::trim(hint));
  if (!h.empty() && settings::is_plain_folder_name(h)) {
    for (const stdfs::path& base : {stdfs::path(), stdfs::path(".minecraft"), stdfs::path("minecraft")}) {
      sources.push_back(instance_dir / base / h);
      sources.push_back(instance_dir / base / "versions" / h);
    }
  }
  sources.push_back(instance_dir / ".minecraft");
  sources.push_back(instance_dir / "minecraft");

  for (const stdfs::path& source : sources) {
    if (!folder_identity(source)) continue;
    const bool move_loose = real_path_within(source, move_root);
    for (std::string_view folder : content_folders) {
      Walk walk{.move_root = move_root};
      if (auto merged = merge(source / folder, instance_dir / folder, walk); !merged) return merged;
    }
    for (std::string_view name : loose_files) {
      const stdfs::path from = source / name;
      const stdfs::path to = instance_dir / name;
      if (!names_file(from) || entry_exists(to)) continue;
      if (auto lifted = lift_file(from, to, move_loose); !lifted) return lifted;
    }
  }
  return {};
}

}  // namespace tarnwick::profiles
