#include "services/modrinth/mod.hpp"

#include "core/text.hpp"
#include "services/downloads/download_file.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/modrinth/updates.hpp"
#include "services/profiles/content.hpp"

namespace tarnwick::modrinth {

namespace {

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
  for (std::size_t at = 0; at < all.size(); at += modrinth_hash_batch) {
    std::vector<std::string> batch(all.begin() + static_cast<std::ptrdiff_t>(at),
                                   all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + modrinth_hash_batch)));
    auto answer = post_modrinth_version_files(ctx, "version_files", {std::move(batch), "sha1", {}, {}},
                                              "идентификация файлов Modrinth");
    if (!answer) return std::unexpected(std::move(answer.error()));
    for (auto& [h, v] : *answer) known.insert_or_assign(h, std::move(v));
  }
  for (const auto& [key, sha1] : installed.entries) {
    auto it = known.find(sha1);
    if (it == known.end() || it->second.project_id.empty()) continue;
    out.try_emplace(it->second.project_id, InstalledProject{key, sha1, it->second});
  }
  return out;
}

void mark_present_downloads(std::vector<ModrinthResolvedDownload>& list, const InstalledHashes& installed) {
  for (auto& d : list) {
    const std::string* have = installed.find(d.filename);
    if (have == nullptr) continue;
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
  const auto scan = [&]() -> std::expected<void, std::string> {
    if (installed) return {};
    auto target = modrinth_target_dir(ctx.folders, category, profile_id);
    if (!target) return std::unexpected(std::move(target.error()));
    auto hashes = hash_content_folder(*target);
    if (!hashes) return std::unexpected(std::move(hashes.error()));
    installed = std::move(*hashes);
    return {};
  };
  const InstalledProjectsSource projects = [&]() -> std::expected<InstalledProjects, std::string> {
    if (auto ok = scan(); !ok) return std::unexpected(std::move(ok.error()));
    if (installed->empty()) return InstalledProjects{};
    return installed_modrinth_projects(ctx, *installed);
  };
  auto list = resolve_modrinth_dependencies(ctx.client, ctx.api_base, version_id, game_version, loader, &projects);
  if (!list) return list;
  for (const auto& d : *list)
    if (auto ok = check_content_file_name(d.filename); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = scan(); !ok) return std::unexpected(std::move(ok.error()));
  mark_present_downloads(*list, *installed);
  for (const auto& d : *list) {
    if (d.skipped) continue;
    auto got = download_modrinth_file_into(ctx, category, {d.url, d.filename, view_of(d.sha1), view_of(d.sha512)},
                                           profile_id);
    if (!got) return std::unexpected(std::move(got.error()));
  }
  return list;
}

}  // namespace tarnwick::modrinth
