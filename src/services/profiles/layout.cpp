#include "services/profiles/layout.hpp"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fs.hpp"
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

// The folders on the way down, source and target side: a source folder that is one of them is a
// link back into the tree and is not entered again.
struct Walk {
  std::set<Identity> sources;
  std::set<Identity> targets;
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
      else result = copy_new_file(entry, to);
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

std::expected<void, std::string> normalize_instance_layout(const stdfs::path& instance_dir, std::string_view hint) {
  for (std::string_view folder : content_folders) {
    const stdfs::path dir = instance_dir / folder;
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return std::unexpected(create_error(dir, ec));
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
    for (std::string_view folder : content_folders)
      if (auto merged = copy_dir_merge(source / folder, instance_dir / folder); !merged) return merged;
    for (std::string_view name : loose_files) {
      const stdfs::path from = source / name;
      const stdfs::path to = instance_dir / name;
      if (!names_file(from) || entry_exists(to)) continue;
      if (auto copied = copy_new_file(from, to); !copied) return copied;
    }
  }
  return {};
}

}  // namespace tarnwick::profiles
