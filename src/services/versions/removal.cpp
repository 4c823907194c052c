/*
 * Reads and writes the delete scope as JSON text, and takes installed versions out of the game
 * folder. A deletion first resolves the item to a game id and perhaps a folder, then checks the
 * loader name and both ids, and only then removes anything. The helpers stop at the first failure
 * and pass its message up, so whatever went before stays removed. Folder trees go through
 * remove_dir_tree_if_exists, which counts a missing path as done; that is why a repeated call can
 * pick up where a failed one stopped.
 */
#include "services/versions/removal.hpp"

#include <array>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/text.hpp"
#include "services/settings/folders.hpp"
#include "services/versions/installed.hpp"
#include "services/versions/version_folders.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::json {

namespace {
// The order must match the enumerators game, loader, all: read casts an index to the enum and
// write indexes with the enum's value, so the two lists change together.
constexpr std::array<std::string_view, 3> scope_names = {"game", "loader", "all"};
}  // namespace

// The match is exact and case-sensitive, so "Loader" is refused. `out` is assigned only on a match
// and keeps its old value on failure.
Status Codec<versions::VersionDeleteScope>::read(const Document&, const Node& n, versions::VersionDeleteScope& out) {
  if (n.kind != Node::Kind::String) return invalid_type(n, "string or map");
  for (std::size_t i = 0; i < scope_names.size(); ++i) {
    if (n.text == scope_names[i]) {
      out = static_cast<versions::VersionDeleteScope>(i);
      return {};
    }
  }
  return Failure{"unknown variant `" + n.text + "`, expected one of `game`, `loader`, `all`", n.pos};
}

void Codec<versions::VersionDeleteScope>::write(Writer& w, versions::VersionDeleteScope v) {
  w.string(scope_names[static_cast<std::size_t>(v)]);
}

}  // namespace tarnwick::json

namespace tarnwick::versions {

namespace fsys = std::filesystem;

namespace {

using Done = std::expected<void, std::string>;

std::unexpected<std::string> removal_error(const fsys::path& path, const std::error_code& ec) {
  return std::unexpected(text::fill("Не удалось удалить {}: {}", fs::display(path), ec.message()));
}

// The version folder goes first, then the jar named after the game directly in the game folder. If
// the jar fails, a second call passes over the missing folder and tries the jar again.
Done remove_game_version_files(const Folders& folders, const std::string& game) {
  auto dirs = game_folders(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (auto done = remove_dir_tree_if_exists(dirs->versions / game); !done) return done;
  const fsys::path jar = dirs->game / (game + ".jar");
  if (fs::path_exists(jar)) {
    std::error_code ec;
    fsys::remove(jar, ec);
    if (ec) return removal_error(jar, ec);
  }
  return {};
}

Done remove_loader_profiles(const Folders& folders, const std::string& game, ProfileLoader loader) {
  auto versions = settings::game_versions_dir(folders);
  if (!versions) return std::unexpected(std::move(versions.error()));
  auto entries = scan_loader_profiles(*versions, game, loader);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const LoaderProfileEntry& e : *entries)
    if (auto done = remove_dir_tree_if_exists(*versions / e.folder); !done) return done;
  return {};
}

// The folder name is used twice: under versions/ and under forge_installers/ in the game folder.
// The second is reached only once the first is gone or was absent.
Done remove_forge_installation(const Folders& folders, const std::string& folder) {
  auto dirs = game_folders(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (auto done = remove_dir_tree_if_exists(dirs->versions / folder); !done) return done;
  return remove_dir_tree_if_exists(dirs->game / "forge_installers" / folder);
}

}  // namespace

Done remove_dir_tree_if_exists(const fsys::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and gets removed; status would follow it and report nothing there.
  const auto status = fsys::symlink_status(path, ec);
  if (ec || !fsys::exists(status)) return {};
  // Checked before remove_all, so an injected error leaves the tree whole and comes back with the
  // same text as a real one.
  if (auto injected = fs::faults::check(fs::faults::Op::remove, path)) return removal_error(path, injected);
  fsys::remove_all(path, ec);
  if (ec) return removal_error(path, ec);
  return {};
}

Done delete_minecraft_installation(const Folders& folders, std::string_view loader, std::string_view item_id,
                                   VersionDeleteScope scope) {
  auto item = resolve_install_item(loader, item_id);
  if (!item) return std::unexpected(std::move(item.error()));
  const bool fabric = loader == "fabric";
  const bool quilt = loader == "quilt";
  const bool forge_like = loader == "forge" || loader == "neoforge";
  if (!fabric && !quilt && !forge_like && loader != "vanilla")
    return std::unexpected(text::fill("Неизвестный загрузчик: {}", loader));
  // Both names are joined to paths that are then deleted recursively. A name such as ".." or one
  // with a slash would lead out of versions/, so this must stay ahead of every removal below.
  if (!is_plain_version_id(item->game) || (item->folder && !is_plain_version_id(*item->folder)))
    return std::unexpected(text::fill(bad_version_id_error, item_id));

  // A vanilla item has no loader part, so its game files go whatever the scope says.
  if (scope == VersionDeleteScope::game || loader == "vanilla") return remove_game_version_files(folders, item->game);
  // The last branch, for forge and neoforge, needs item->folder to be set.
  Done loader_done = fabric ? remove_loader_profiles(folders, item->game, ProfileLoader::fabric)
                     : quilt ? remove_loader_profiles(folders, item->game, ProfileLoader::quilt)
                             : remove_forge_installation(folders, *item->folder);
  // With scope all, a loader failure returns here before the game's files are touched.
  if (!loader_done || scope == VersionDeleteScope::loader) return loader_done;
  return remove_game_version_files(folders, item->game);
}

Done remove_fabric_profiles_for_game(const Folders& folders, std::string_view game_version, std::string_view keep) {
  // The game version is matched against folder names; an empty or path-like one would match folders
  // of other game versions.
  if (!is_plain_version_id(game_version)) return std::unexpected(text::fill(bad_version_id_error, game_version));
  auto versions = settings::game_versions_dir(folders);
  if (!versions) return std::unexpected(std::move(versions.error()));
  // A missing versions folder means there is nothing to remove; without this check, listing it
  // would be an error.
  if (!fs::path_exists(*versions)) return {};
  auto entries = list_versions_folder(*versions);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The leading dash and the match at the end separate close versions: for 1.21 the ending "-1.21"
  // fits "fabric-loader-0.16.0-1.21" but not "fabric-loader-0.16.0-1.21.1".
  const std::string ending = "-" + std::string(game_version);
  for (const fsys::directory_entry& entry : *entries) {
    if (!is_folder(entry)) continue;
    const std::string name = unicode_name(entry);
    // unicode_name gives an empty name for invalid UTF-8. Without the keep.empty() test, such a
    // folder would equal the default `keep` and be skipped before its profile.json is read.
    if (!keep.empty() && name == keep) continue;
    bool remove = !name.empty() && name.starts_with(kFabricLoaderPrefix) && name.ends_with(ending);
    // The file is read only when the name did not decide, which catches renamed folders. A profile
    // that can't be read leaves the folder in place.
    if (!remove) {
      auto profile = loaders::read_profile_file(entry.path() / "profile.json");
      remove = profile && profile->id.starts_with(kFabricLoaderPrefix) && profile->inheritsFrom == game_version;
    }
    if (remove)
      if (auto done = remove_dir_tree_if_exists(entry.path()); !done) return done;
  }
  return {};
}

}  // namespace tarnwick::versions
