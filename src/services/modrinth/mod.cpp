/*
 * Turns a requested version into a list of downloads, required dependencies included, and brings
 * the target folder in line with it. The list is resolved and its names checked, then files
 * already present are marked skipped, and the rest are downloaded one by one in place of other
 * copies of the same project. The folder's hashes and the projects they belong to are worked out
 * on first use and shared by the resolver's callback and the later steps. The returned list is the
 * full one, with `skipped` set on what was not fetched.
 */
#include "services/modrinth/mod.hpp"

#include "core/text.hpp"
#include "services/downloads/download_file.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/modrinth/updates.hpp"
#include "services/profiles/content.hpp"

namespace tarnwick::modrinth {

namespace {

// The view points into the string held by `s`, so it must not outlive that optional or a change to
// it. An empty optional stays empty.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

}  // namespace

std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_required_dependencies(
    const ContentContext& ctx, std::string_view version_id, std::string_view game_version, std::string_view loader) {
  // No folder is named: the whole list, whatever a folder holds.
  return resolve_modrinth_dependencies(ctx.client, ctx.api_base, version_id, game_version, loader, nullptr);
}

std::expected<InstalledProjects, std::string> installed_modrinth_projects(const ContentContext& ctx,
                                                                          const InstalledHashes& installed) {
  InstalledProjects out;
  std::vector<std::string> all;
  for (const auto& [key, sha1] : installed.entries) all.push_back(sha1);
  VersionsByHash known;
  // Were the batch size 100, 250 files would go out as 100, 100 and 50; the min keeps the last
  // batch inside the list.
  for (std::size_t at = 0; at < all.size(); at += modrinth_hash_batch) {
    std::vector<std::string> batch(all.begin() + static_cast<std::ptrdiff_t>(at),
                                   all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + modrinth_hash_batch)));
    auto answer = post_modrinth_version_files(ctx, "version_files", {std::move(batch), "sha1", {}, {}},
                                              "идентификация файлов Modrinth");
    // One failed batch fails the whole lookup, and the answers gathered before it are dropped.
    if (!answer) return std::unexpected(std::move(answer.error()));
    for (auto& [h, v] : *answer) known.insert_or_assign(h, std::move(v));
  }
  for (const auto& [key, sha1] : installed.entries) {
    auto it = known.find(sha1);
    if (it == known.end() || it->second.project_id.empty()) continue;
    // try_emplace keeps the first file as the project's entry, and later files only add to
    // `copies`. With a.jar and b.jar of one project the entry holds a.jar's key and hash, and
    // copies {a.jar, b.jar}.
    auto at = out.try_emplace(it->second.project_id, InstalledProject{key, sha1, it->second, {}}).first;
    at->second.copies.push_back(key);
  }
  return out;
}

void mark_present_downloads(std::vector<ModrinthResolvedDownload>& list, const InstalledHashes& installed) {
  for (auto& d : list) {
    const std::string* have = installed.find(d.filename);
    if (have == nullptr) continue;
    // A file of the same name but another SHA-1 leaves the record unmarked, so it is fetched. The
    // flag is only set here, never cleared.
    if (!d.sha1 || text::ascii_iequals(*have, *d.sha1)) d.skipped = true;
  }
}

std::expected<std::vector<ModrinthResolvedDownload>, std::string> download_modrinth_with_dependencies(
    const ContentContext& ctx, std::string_view category, std::string_view version_id, std::string_view game_version,
    std::string_view loader, std::optional<std::string_view> profile_id) {
  // The profile is looked for before anything is fetched.
  if (profile_id)
    if (auto dir = profiles::existing_profile_dir(ctx.folders, *profile_id); !dir)
      return std::unexpected(std::move(dir.error()));
  // The folder's files, hashed once: by the first dependency that asks which projects are there
  // (Modrinth names each file's project), else after the resolution.
  std::optional<InstalledHashes> installed;
  // Fills `installed` once; a failure leaves it empty, so the next call tries again.
  const auto scan = [&]() -> std::expected<void, std::string> {
    if (installed) return {};
    auto target = modrinth_target_dir(ctx.folders, category, profile_id);
    if (!target) return std::unexpected(std::move(target.error()));
    auto hashes = hash_content_folder(*target);
    if (!hashes) return std::unexpected(std::move(hashes.error()));
    installed = std::move(*hashes);
    return {};
  };
  std::optional<InstalledProjects> learnt;
  // Captures locals by reference, so it is usable only while this call runs. A successful lookup
  // is kept in `learnt` and later calls get a copy. A folder without files is answered with no
  // request.
  const InstalledProjectsSource projects = [&]() -> std::expected<InstalledProjects, std::string> {
    if (learnt) return *learnt;
    if (auto ok = scan(); !ok) return std::unexpected(std::move(ok.error()));
    if (installed->empty()) return InstalledProjects{};
    auto got = installed_modrinth_projects(ctx, *installed);
    if (!got) return got;
    learnt = *got;
    return got;
  };
  auto list = resolve_modrinth_dependencies(ctx.client, ctx.api_base, version_id, game_version, loader, &projects);
  if (!list) return list;
  for (const auto& d : *list)
    if (auto ok = check_content_file_name(d.filename); !ok) return std::unexpected(std::move(ok.error()));
  // Does nothing if the resolver already asked for the projects; otherwise this is where the
  // folder gets hashed. `installed` holds a value from here on.
  if (auto ok = scan(); !ok) return std::unexpected(std::move(ok.error()));
  mark_present_downloads(*list, *installed);

  // A mod whose project already has a file in mods/ (another version, another name) takes that
  // file's place: the loader refuses two copies of one mod. The same bytes under another name are
  // that file.
  std::vector<std::vector<std::string>> replaces(list->size());
  auto folder = modrinth_target_dir(ctx.folders, category, profile_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // For other categories, or an empty folder, each entry of `replaces` stays empty and nothing is
  // removed after the download.
  if (modrinth_content_dir(category) == std::string_view("mods") && !installed->empty()) {
    auto known = projects();
    if (!known) return std::unexpected(std::move(known.error()));
    for (std::size_t i = 0; i < list->size(); ++i) {
      auto& d = (*list)[i];
      if (d.skipped) continue;
      auto it = known->find(d.projectId);
      if (it == known->end()) continue;
      const std::string* same = nullptr;
      for (const auto& key : it->second.copies)
        if (const std::string* sha1 = installed->find(key); sha1 && d.sha1 && text::ascii_iequals(*sha1, *d.sha1)) same = &key;
      if (same != nullptr) {
        // The record takes the name of the copy on disk, so the returned list points at the file
        // that holds these bytes.
        d.filename = *same;
        d.skipped = true;
        continue;
      }
      replaces[i] = it->second.copies;
    }
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& d = (*list)[i];
    if (d.skipped) continue;
    // The name to write may differ from d.filename, so the same `target` is handed to both the
    // download and the removal.
    const std::string target = replacement_name(*folder, replaces[i], d.filename);
    auto got = download_modrinth_file_into(ctx, category, {d.url, target, view_of(d.sha1), view_of(d.sha512)},
                                           profile_id);
    if (!got) return std::unexpected(std::move(got.error()));
    // Old copies go only after the download succeeded: a failure returns above, before this step
    // is reached.
    if (!replaces[i].empty())
      if (auto gone = remove_replaced_copies(*folder, replaces[i], target); !gone)
        return std::unexpected(std::move(gone.error()));
  }
  return list;
}

}  // namespace tarnwick::modrinth
