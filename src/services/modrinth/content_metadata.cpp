#include "services/modrinth/content_metadata.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <set>
#include <system_error>

#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/modrinth/curseforge.hpp"
#include "services/modrinth/installed.hpp"
#include "services/profiles/content.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::modrinth {

namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t identify_batch = 96;
constexpr std::size_t projects_batch = 100;
constexpr std::string_view log_prefix = "resolve_profile_item_metadata: ";

// What one run works with: the installed files, the values found so far and the names still to
// describe.
struct Run {
  const ContentContext& ctx;
  stdfs::path folder;
  InstalledHashes installed;
  std::map<std::string, CachedEntry> results;
  std::vector<std::string> lookup;               // SHA-1 per queued file, equal content twice
  std::map<std::string, std::string> hash_name;  // SHA-1 to the last queued name with it
  std::set<std::string> pending;
};

// POST /version_files for one batch: SHA-1 to the version each file is.
std::expected<std::map<std::string, ModrinthVersion>, std::string> identify(const ContentContext& ctx,
                                                                            std::vector<std::string> hashes) {
  return lookup_versions_by_sha1<ModrinthVersion>(ctx.client, ctx.api_base, modrinth_user_agent, std::move(hashes));
}

// The projects of one identify batch, 100 ids a request; any failure gives none of them.
std::expected<std::map<std::string, ModrinthProjectBrief>, std::string> fetch_projects(
    const ContentContext& ctx, const std::vector<std::string>& ids) {
  std::map<std::string, ModrinthProjectBrief> out;
  for (std::size_t at = 0; at < ids.size(); at += projects_batch) {
    const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + projects_batch)));
    auto projects = modrinth_get_json<std::vector<ModrinthProjectBrief>>(
        ctx.client, ctx.api_base + "/projects?ids=" + text::percent_encode_component(json::to_compact(batch)),
        "Modrinth projects");
    if (!projects) return std::unexpected(std::move(projects.error()));
    for (auto& p : *projects) out.insert_or_assign(p.id, std::move(p));
  }
  return out;
}

void describe_from_modrinth(Run& run) {
  for (std::size_t at = 0; at < run.lookup.size(); at += identify_batch) {
    auto versions = identify(run.ctx, std::vector<std::string>(
                                          run.lookup.begin() + static_cast<std::ptrdiff_t>(at),
                                          run.lookup.begin() + static_cast<std::ptrdiff_t>(std::min(run.lookup.size(), at + identify_batch))));
    if (!versions) {
      std::cerr << log_prefix << "Modrinth: " << versions.error() << "\n";
      continue;
    }
    std::vector<std::string> ids;
    for (const auto& [sha1, v] : *versions)
      if (std::find(ids.begin(), ids.end(), v.project_id) == ids.end()) ids.push_back(v.project_id);
    auto projects = fetch_projects(run.ctx, ids);
    if (!projects) {
      std::cerr << log_prefix << "Modrinth projects: " << projects.error() << "\n";
      continue;
    }
    for (const auto& [sha1, v] : *versions) {
      auto name = run.hash_name.find(sha1);
      auto project = projects->find(v.project_id);
      if (name == run.hash_name.end() || project == projects->end()) continue;
      run.results.insert_or_assign(name->second,
                                   CachedEntry{sha1, project->second.title, project->second.icon_url, std::nullopt, "modrinth"});
      run.pending.erase(name->second);
    }
  }
}

// Ends quietly on any failure (a file that cannot be read, a request that fails): the archives
// still get their turn.
void describe_from_curseforge(Run& run) {
  const std::vector<std::string> names(run.pending.begin(), run.pending.end());
  FingerprintMap prints;
  for (const auto& name : names) {
    auto file = profiles::find_content_file(run.folder, name);
    if (!file) continue;
    auto bytes = profiles::read_file_bytes(*file);
    if (!bytes) return;
    prints.put(name, curseforge_fingerprint(*bytes));
  }
  auto matches = fetch_cf_fingerprint_matches<content_metadata::CfFingerprintResponse>(run.ctx.client, prints);
  if (!matches || !*matches) return;
  std::map<std::string, std::uint32_t> mod_of;
  // A match is the installed file of its fingerprint; one whose fingerprint is no installed file's
  // is compared by name.
  for (const auto& match : (*matches)->data.exactMatches) {
    const std::optional<std::uint32_t> matched = matched_fingerprint(match.file.fileFingerprint);
    const auto by_print = std::find_if(prints.entries.begin(), prints.entries.end(),
                                       [&](const auto& e) { return matched && e.second == *matched; });
    if (by_print != prints.entries.end()) {
      mod_of.insert_or_assign(by_print->first, match.file.modId);
      continue;
    }
    const std::string_view file_name = text::trim(match.file.fileName);
    if (file_name.empty()) continue;
    for (const auto& [name, print] : prints.entries) {
      if (text::ascii_iequals(name, file_name)) {
        mod_of.insert_or_assign(name, match.file.modId);
        break;
      }
    }
  }
  std::vector<std::uint32_t> ids;
  for (const auto& [name, id] : mod_of)
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  auto briefs = fetch_cf_mod_briefs(run.ctx.client, ids);
  if (!briefs) return;
  std::map<std::uint32_t, const CfModBrief*> mods;
  for (const auto& brief : *briefs) mods.insert_or_assign(brief.id, &brief);
  for (const auto& name : names) {
    auto id = mod_of.find(name);
    if (id == mod_of.end()) continue;
    auto mod = mods.find(id->second);
    const std::string* sha1 = run.installed.find(name);
    if (mod == mods.end() || sha1 == nullptr) continue;
    std::optional<std::string> icon;
    if (const auto& logo = mod->second->logo) icon = logo->thumbnailUrl ? logo->thumbnailUrl : logo->url;
    run.results.insert_or_assign(name, CachedEntry{*sha1, mod->second->name, std::move(icon), std::nullopt, "curseforge"});
    run.pending.erase(name);
  }
}

std::expected<void, std::string> describe_from_archives(Run& run, std::string_view category) {
  std::vector<std::pair<std::string, stdfs::path>> files;
  for (const auto& name : run.pending)
    if (auto file = profiles::find_content_file(run.folder, name)) files.emplace_back(name, std::move(*file));
  std::map<std::string, ArchiveMetadata> found;
  try {
    found = read_archives_metadata(files, category);
  } catch (const std::exception& e) {
    return std::unexpected(str_cat("Ошибка извлечения метаданных из архивов: ", e.what()));
  }
  for (auto& [name, meta] : found) {
    const std::string* sha1 = run.installed.find(name);
    if (sha1 == nullptr) continue;
    run.results.insert_or_assign(name, CachedEntry{*sha1, std::move(meta.title), std::nullopt,
                                                   std::move(meta.icon_data_uri), std::nullopt});
  }
  return {};
}

}  // namespace

std::expected<std::vector<ProfileItemMetadata>, std::string> resolve_profile_item_metadata(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category) {
  auto folder_name = profiles::content_category_dir(category);
  if (!folder_name) return std::unexpected(std::move(folder_name.error()));
  auto profile = profiles::existing_profile_dir(ctx.folders, profile_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  Run run{ctx, *profile / std::string(*folder_name), {}, {}, {}, {}, {}};
  std::error_code ec;
  if (!stdfs::is_directory(run.folder, ec)) return std::vector<ProfileItemMetadata>{};
  auto installed = hash_content_folder(run.folder);
  if (!installed) return std::unexpected(std::move(installed.error()));
  if (installed->empty()) return std::vector<ProfileItemMetadata>{};
  run.installed = std::move(*installed);

  const stdfs::path cache_path = item_metadata_cache_path(*profile, category);
  MetadataCacheFile cache = load_item_metadata_cache(cache_path);
  for (const auto& [name, sha1] : run.installed.entries) {
    auto cached = cache.entries.find(name);
    if (cached != cache.entries.end() && cached->second.sha1 == sha1) {
      run.results.insert_or_assign(name, cached->second);
      if (cached->second.source) continue;
    }
    run.lookup.push_back(sha1);
    run.hash_name.insert_or_assign(sha1, name);
  }
  for (const auto& sha1 : run.lookup) run.pending.insert(run.hash_name.at(sha1));

  describe_from_modrinth(run);
  if (!run.pending.empty()) describe_from_curseforge(run);
  if (!run.pending.empty()) {
    if (auto ok = describe_from_archives(run, category); !ok) return std::unexpected(std::move(ok.error()));
  }

  std::erase_if(cache.entries, [&](const auto& entry) { return run.installed.find(entry.first) == nullptr; });
  for (const auto& [name, entry] : run.results) cache.entries.insert_or_assign(name, entry);
  if (auto saved = save_item_metadata_cache(cache_path, cache); !saved)
    std::cerr << log_prefix << "cache save: " << saved.error() << "\n";

  std::vector<ProfileItemMetadata> answer;
  for (const auto& [name, sha1] : run.installed.entries) {
    ProfileItemMetadata item{name, {}, {}, {}, {}};
    if (auto it = run.results.find(name); it != run.results.end()) {
      item.title = it->second.title;
      item.iconUrl = it->second.icon_url;
      item.iconDataUri = it->second.icon_data_uri;
      item.source = it->second.source;
    }
    answer.push_back(std::move(item));
  }
  std::sort(answer.begin(), answer.end(),
            [](const ProfileItemMetadata& a, const ProfileItemMetadata& b) { return a.filename < b.filename; });
  return answer;
}

}  // namespace tarnwick::modrinth
