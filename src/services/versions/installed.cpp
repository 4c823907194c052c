/*
 * Works out what is present in the game folder purely from directory listings and the profile.json
 * files in them. For Fabric and Quilt, loader_profiles gathers the readable profiles, a filter
 * keeps those of one loader and game by the profile's own id and inheritsFrom, and ranked puts
 * them in the order that both the launch's choice and the versions manager use. Forge and NeoForge
 * take another path: resolve_install_item turns the item id into a folder name, and only that
 * folder's description is looked for. Errors travel up as text in std::expected, while finding
 * nothing is a success with an empty answer.
 */
#include "services/versions/installed.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/settings/folders.hpp"
#include "services/versions/version_folders.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::versions {

namespace fsys = std::filesystem;

namespace {

using IdSet = std::set<std::string>;  // byte order, the shorter first on a common start

std::string_view prefix_of(ProfileLoader loader) {
  return loader == ProfileLoader::fabric ? kFabricLoaderPrefix : kQuiltLoaderPrefix;
}

// The folder name is kept beside the parsed profile because the two can disagree: profiles are
// matched by the id inside the file, but callers are answered with the folder.
struct FoundProfile {
  std::string folder;
  loaders::FabricProfile profile;
};

// Every version folder of `versions` whose profile.json reads, in listing order (a missing
// versions folder gives none). Unreadable profiles are passed over, and reported when `report`.
std::expected<std::vector<FoundProfile>, std::string> loader_profiles(const fsys::path& versions, bool report) {
  std::vector<FoundProfile> out;
  if (!fs::path_exists(versions)) return out;
  auto entries = list_versions_folder(versions);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const fsys::directory_entry& entry : *entries) {
    // Only a failed listing of the versions folder fails the whole call. Plain files, folders
    // without profile.json and unreadable profiles just drop out, so one damaged installation does
    // not hide the others.
    if (!is_folder(entry)) continue;
    const fsys::path file = entry.path() / "profile.json";
    if (!fs::path_exists(file)) continue;
    auto profile = loaders::read_profile_file(file);
    if (!profile) {
      if (report) std::cerr << "[Versions] Пропущен повреждённый profile.json: " << fs::display(file) << std::endl;
      continue;
    }
    // The name can be empty here. The filters in matching_profiles and scan_loader_profiles drop
    // such entries, since an empty folder name would be no usable answer.
    out.push_back({unicode_name(entry), std::move(*profile)});
  }
  return out;
}

// Decided by the start of the main class, so net.fabricmc.loader.launch.knot.KnotClient is legacy
// while net.fabricmc.loader.impl.launch.knot.KnotClient is not. Callers ask this for Fabric only.
bool is_legacy_fabric(const loaders::FabricProfile& p) { return p.mainClass.starts_with(kLegacyFabricMainClass); }

// The one order of a game version's loader profiles, for the launch's choice and the versions
// manager's list alike: profiles the launch can start before legacy Fabric ones, then by the loader
// version of the folder name, highest first; equal ones keep their listing order.
struct RankedProfile {
  // Points into the vector given to ranked, so that vector must outlive the ranking and must not
  // grow, shrink or be reordered while the ranking is in use.
  FoundProfile* found;
  std::string key;
  bool legacy;
};
// The version text that ranking compares. For Quilt the prefix and the "-<game>" ending are cut
// off: quilt-loader-0.26.0-1.20.1 with game 1.20.1 gives 0.26.0. A folder that lacks either part
// is compared by its whole name, so it still takes a place in the order instead of being lost.
std::string loader_key(std::string_view folder, std::string_view game, ProfileLoader loader) {
  if (loader == ProfileLoader::fabric) return fabric_loader_version_from_id(folder, game);
  const std::string ending = "-" + std::string(game);
  if (folder.starts_with(prefix_of(loader))) {
    const std::string_view rest = folder.substr(prefix_of(loader).size());
    if (rest.ends_with(ending)) return std::string(rest.substr(0, rest.size() - ending.size()));
  }
  return std::string(folder);
}

// Takes the profiles by mutable reference because callers move the folder names out through the
// pointers afterwards. The keys are separate strings, so such a move does not disturb them.
std::vector<RankedProfile> ranked(std::vector<FoundProfile>& found, std::string_view game, ProfileLoader loader) {
  std::vector<RankedProfile> out;
  for (FoundProfile& f : found)
    out.push_back({&f, loader_key(f.folder, game, loader), loader == ProfileLoader::fabric && is_legacy_fabric(f.profile)});
  std::stable_sort(out.begin(), out.end(), [](const RankedProfile& a, const RankedProfile& b) {
    // Legacy is compared before the version, so a legacy profile with a higher loader version
    // still comes after a startable one. get_installed_fabric_profile_id depends on this when it
    // looks at the first entry alone.
    if (a.legacy != b.legacy) return !a.legacy;
    return compare_version_strings(a.key, b.key) == std::strong_ordering::greater;
  });
  return out;
}

// The folders whose profile belongs to `game` (and, when asked, names the loader version).
std::expected<std::vector<FoundProfile>, std::string> matching_profiles(const Folders& folders, ProfileLoader loader,
                                                                        std::string_view game,
                                                                        std::optional<std::string_view> loader_version) {
  auto versions = settings::game_versions_dir(folders);
  if (!versions) return std::unexpected(std::move(versions.error()));
  auto found = loader_profiles(*versions, false);
  if (!found) return found;
  // All filtering happens before ranked is called, because erasing elements later would leave its
  // pointers aimed at the wrong profiles. The loader version is searched for inside the profile's
  // id, not in the folder name.
  std::erase_if(*found, [&](const FoundProfile& f) {
    return f.folder.empty() || !f.profile.id.starts_with(prefix_of(loader)) || f.profile.inheritsFrom != game ||
           (loader_version && f.profile.id.find(*loader_version) == std::string::npos);
  });
  return found;
}

std::expected<std::vector<std::string>, std::string> installed_game_versions(const Folders& folders,
                                                                             ProfileLoader loader) {
  auto versions = settings::game_versions_dir(folders);
  if (!versions) return std::unexpected(std::move(versions.error()));
  auto found = loader_profiles(*versions, false);
  if (!found) return std::unexpected(std::move(found.error()));
  // Several loader versions of one game collapse into a single entry here, and the answer comes
  // out in byte order, not version order: 1.20.1 stands before 1.8.9.
  IdSet games;
  for (const FoundProfile& f : *found) {
    const loaders::FabricProfile& p = f.profile;
    if (!p.id.starts_with(prefix_of(loader))) continue;
    // A game that has only legacy Fabric profiles stays out of the list, in agreement with
    // get_installed_fabric_profile_id, which gives no profile for such a game.
    if (loader == ProfileLoader::fabric && is_legacy_fabric(p)) continue;
    // A game version that could not be a folder name cannot be installed or started either.
    if (!is_plain_version_id(p.inheritsFrom)) continue;
    games.insert(p.inheritsFrom);
  }
  return std::vector<std::string>(games.begin(), games.end());
}

}  // namespace

// The loader name is matched exactly, case included. Nothing here checks that the parts can serve
// as folder names; get_version_install_details does that before it builds a path.
std::expected<InstallItem, std::string> resolve_install_item(std::string_view loader, std::string_view item_id) {
  const bool forge = loader == "forge";
  if (forge || loader == "neoforge") {
    auto split = forge ? split_forge_version_id(item_id) : split_neoforge_version_id(item_id);
    if (!split)
      return std::unexpected(text::fill(forge ? "Некорректный id Forge: {}" : "Некорректный id NeoForge: {}", item_id));
    // Halves 1.20.1 and 47.2.0 give 1.20.1-forge-47.2.0. The folder has to be put together before
    // the return, which moves both halves out of the split.
    std::string folder = split->first + (forge ? "-forge-" : "-neoforge-") + split->second;
    return InstallItem{std::move(split->first), std::move(folder), std::move(split->second)};
  }
  return InstallItem{std::string(item_id), std::nullopt, {}};
}

std::expected<std::vector<LoaderProfileEntry>, std::string> scan_loader_profiles(const fsys::path& versions,
                                                                                 std::string_view game,
                                                                                 ProfileLoader loader) {
  auto found = loader_profiles(versions, true);
  if (!found) return std::unexpected(std::move(found.error()));
  const std::string_view prefix = prefix_of(loader);
  const std::string ending = "-" + std::string(game);
  // This must come before ranked, which keeps pointers to the elements that remain.
  std::erase_if(*found, [&](const FoundProfile& f) {
    return f.folder.empty() || !f.profile.id.starts_with(prefix) || f.profile.inheritsFrom != game;
  });
  // The launch's order, so the first entry is the loader version that is started.
  std::vector<LoaderProfileEntry> out;
  for (const RankedProfile& r : ranked(*found, game, loader)) {
    const std::string& id = r.found->profile.id;
    std::string_view rest = std::string_view(id).substr(prefix.size());
    // The shown version is cut from the profile's id, unlike the sort key, which comes from the
    // folder name. With game 1.20.1, fabric-loader-0.15.11-1.20.1 becomes 0.15.11; an id without
    // the "-1.20.1" ending is shown whole.
    std::string version = rest.ends_with(ending) ? std::string(rest.substr(0, rest.size() - ending.size())) : id;
    out.push_back({std::move(r.found->folder), std::move(version)});
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> list_installed_versions(const Folders& folders) {
  auto dirs = game_folders(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  // Collects from two places, jars in the game folder and folders under versions. The set makes an
  // id found in both appear once and sorts the result by bytes.
  IdSet ids;
  if (fs::path_exists(dirs->game)) {
    auto entries = list_folder(dirs->game, "Ошибка чтения папки игры: {}");
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (const fsys::directory_entry& entry : *entries) {
      const std::string name = entry.path().filename().string();
      // The check comes before the suffix test, so a badly encoded name fails the whole listing
      // even when the file is not a jar.
      if (!text::is_valid_utf8(name)) return std::unexpected(std::string("Неверная кодировка имени файла"));
      if (name.ends_with(".jar")) ids.insert(name.substr(0, name.size() - 4));
    }
  }
  if (fs::path_exists(dirs->versions)) {
    auto entries = list_versions_folder(dirs->versions);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (const fsys::directory_entry& entry : *entries) {
      if (!is_folder(entry)) continue;
      const std::string name = unicode_name(entry);
      if (name.empty()) continue;
      // Either file is enough: profile.json for a loader profile, or <name>.json for a version
      // description. A folder holding only a jar is not counted from here.
      if (fs::path_exists(entry.path() / "profile.json") || fs::path_exists(entry.path() / (name + ".json"))) ids.insert(name);
    }
  }
  return std::vector<std::string>(ids.begin(), ids.end());
}

std::expected<std::optional<std::string>, std::string> get_installed_quilt_profile_id(
    const Folders& folders, std::string_view game_version, std::optional<std::string_view> loader_version) {
  auto found = matching_profiles(folders, ProfileLoader::quilt, game_version, loader_version);
  if (!found) return std::unexpected(std::move(found.error()));
  auto order = ranked(*found, game_version, ProfileLoader::quilt);
  // No match is not an error. The caller gets a success holding nothing and can tell it from a
  // failed read.
  if (order.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(order.front().found->folder));
}

std::expected<std::optional<std::string>, std::string> get_installed_fabric_profile_id(
    const Folders& folders, std::string_view game_version, std::optional<std::string_view> loader_version) {
  auto found = matching_profiles(folders, ProfileLoader::fabric, game_version, loader_version);
  if (!found) return std::unexpected(std::move(found.error()));
  auto order = ranked(*found, game_version, ProfileLoader::fabric);
  // Legacy profiles sort last, so a legacy one in front means there is no other kind, and the
  // answer is the same as for no profile at all.
  if (order.empty() || order.front().legacy) return std::optional<std::string>();
  return std::optional<std::string>(std::move(order.front().found->folder));
}

std::expected<std::vector<std::string>, std::string> list_installed_fabric_game_versions(const Folders& folders) {
  return installed_game_versions(folders, ProfileLoader::fabric);
}

std::expected<std::vector<std::string>, std::string> list_installed_quilt_game_versions(const Folders& folders) {
  return installed_game_versions(folders, ProfileLoader::quilt);
}

std::expected<VersionInstallDetails, std::string> get_version_install_details(const Folders& folders,
                                                                              std::string_view loader,
                                                                              std::string_view item_id) {
  auto item = resolve_install_item(loader, item_id);
  if (!item) return std::unexpected(std::move(item.error()));
  // Both names become path parts below, so they are checked first. The folder is checked
  // separately because it is joined from two pieces and exists only for Forge and NeoForge.
  if (!is_plain_version_id(item->game) || (item->folder && !is_plain_version_id(*item->folder)))
    return std::unexpected(text::fill(bad_version_id_error, item_id));
  auto dirs = game_folders(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  const fsys::path& versions = dirs->versions;

  VersionInstallDetails details;
  const std::string& g = item->game;
  // Any one of the three counts: the description in the version folder, the jar in the game
  // folder, or the jar beside the description.
  details.hasGameFiles = fs::path_exists(versions / g / (g + ".json")) || fs::path_exists(dirs->game / (g + ".jar")) ||
                         fs::path_exists(versions / g / (g + ".jar"));
  if (loader == "fabric" || loader == "quilt") {
    auto entries = scan_loader_profiles(versions, g, loader == "fabric" ? ProfileLoader::fabric : ProfileLoader::quilt);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (LoaderProfileEntry& e : *entries) {
      // The two lists are filled in step, so the same index in both means the same installation,
      // and the first entry is the one ranked highest.
      details.loaderVersions.push_back(std::move(e.loader_version));
      details.profileIds.push_back(std::move(e.folder));
    }
    details.hasLoader = !details.profileIds.empty();
  } else if (item->folder) {
    const std::string& f = *item->folder;
    details.hasLoader = fs::path_exists(versions / f / (f + ".json"));
    // The version is reported whether or not the folder exists, as it comes from the item id;
    // hasLoader alone tells whether it is installed.
    details.loaderVersions.push_back(item->loader_version);
  }
  // The moves come last because g refers to item->game, and every path above is built from it.
  details.gameVersion = std::move(item->game);
  details.loaderVersionId = std::move(item->folder);
  return details;
}

std::expected<std::string, std::string> get_game_root_dir(const Folders& folders) {
  auto game = settings::game_dir(folders);
  if (!game) return std::unexpected(std::move(game.error()));
  std::string text = game->string();
  // The path's bytes are passed on unchanged, so a path that is not valid UTF-8 is refused here
  // rather than handed out as broken text.
  if (!text::is_valid_utf8(text)) return std::unexpected(std::string("Не удалось преобразовать путь к строке"));
  return text;
}

}  // namespace tarnwick::versions
