#include "services/modrinth/mod.hpp"

#include "core/text.hpp"
#include "services/downloads/download_file.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/profiles/content.hpp"

namespace tarnwick::modrinth {

namespace {

std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

}  // namespace

std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_required_dependencies(
    const ContentContext& ctx, std::string_view version_id, std::string_view game_version, std::string_view loader) {
  return resolve_modrinth_dependencies(ctx.client, ctx.api_base, version_id, game_version, loader);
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
  auto list = resolve_modrinth_dependencies(ctx.client, ctx.api_base, version_id, game_version, loader);
  if (!list) return list;
  for (const auto& d : *list)
    if (auto ok = check_content_file_name(d.filename); !ok) return std::unexpected(std::move(ok.error()));
  auto dir = modrinth_target_dir(ctx.folders, category, profile_id);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto installed = hash_content_folder(*dir);
  if (!installed) return std::unexpected(std::move(installed.error()));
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
