// The file list, the category list and the version list of the catalog.
#include <algorithm>
#include <charconv>

#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/modrinth/dependencies.hpp"
#include "services/curseforge/api.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::curseforge {

std::vector<std::string> loaders_named_in_text(std::string_view text) {
  const std::string lower = text::to_lower(text);
  const auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  std::vector<std::string> loaders;
  if (has("neoforge")) loaders.emplace_back("neoforge");
  else if (has("forge")) loaders.emplace_back("forge");
  if (has("fabric")) loaders.emplace_back("fabric");
  if (has("quilt")) loaders.emplace_back("quilt");
  return loaders;
}

std::vector<std::string> loaders_labelled(const std::vector<std::string>& labels) {
  std::vector<std::string> loaders;
  for (const char* loader : {"neoforge", "forge", "fabric", "quilt"}) {
    const bool labelled = std::any_of(labels.begin(), labels.end(),
                                      [&](const std::string& l) { return text::ascii_lower(text::trim(l)) == loader; });
    if (labelled) loaders.emplace_back(loader);
  }
  return loaders;
}

bool is_dotted_number_version(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return false;
  for (std::string_view part : parts)
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const std::string_view first = parts.front();
  std::uint32_t major = 0;
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), major);
  if (first.empty() || ec != std::errc() || end != first.data() + first.size()) return false;
  return major == 1 || major >= 20;
}

std::expected<std::vector<CurseForgeFileItem>, std::string> curseforge_get_mod_files(std::uint32_t mod_id,
                                                                                     std::string_view game_version,
                                                                                     std::string_view loader) {
  std::string query = "pageSize=50";
  const std::string_view version = text::trim(game_version);
  if (!version.empty()) {
    query += str_cat("&gameVersion=", text::percent_encode_component(version));
    // CurseForge narrows a file list to one loader; a build that runs the mods of more than one
    // (Quilt runs Fabric's) asks for every file of the game version, and the page keeps those its
    // loaders run.
    if (modrinth::loaders_of_build(loader).size() == 1)
      if (auto type = curseforge_mod_loader_type(loader)) query += str_cat("&modLoaderType=", *type);
  }
  auto answer = cf_api_get<CfModFilesResponse>(str_cat("/mods/", mod_id, "/files?", query));
  if (!answer) return std::unexpected(std::move(answer.error()));

  std::vector<CurseForgeFileItem> items;
  items.reserve(answer->data.size());
  for (CfFile& file : answer->data) {
    CurseForgeFileItem item{.id = file.id,
                            .displayName = std::move(file.displayName),
                            .fileName = std::move(file.fileName),
                            .downloadUrl = std::move(file.downloadUrl),
                            .gameVersions = std::move(file.gameVersions),
                            .loaders = {},
                            .fileDate = std::move(file.fileDate)};
    // CurseForge lists a file's loaders among its game versions ("1.20.1", "Fabric"); the sortable
    // entries name them too, by `gameVersionName`. Only a file labelled with no loader (as old
    // files are) is read by its name.
    std::vector<std::string> labels = item.gameVersions;
    if (item.gameVersions.empty()) {
      for (auto& entry : file.sortableGameVersions) {
        if (entry.gameVersionName) labels.push_back(*entry.gameVersionName);
        if (entry.gameVersion) item.gameVersions.push_back(std::move(*entry.gameVersion));
      }
    }
    item.loaders = loaders_labelled(labels);
    if (item.loaders.empty()) item.loaders = loaders_named_in_text(item.fileName);
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const CurseForgeFileItem& a, const CurseForgeFileItem& b) { return a.fileDate > b.fileDate; });
  return items;
}

std::expected<std::vector<CurseForgeCategory>, std::string> curseforge_list_categories(std::string_view content_type) {
  auto class_id = curseforge_class_id(content_type);
  if (!class_id) return std::unexpected(std::move(class_id.error()));
  auto answer =
      cf_api_get_data<std::vector<CfCategory>>(str_cat("/categories?gameId=", kMinecraftGameId, "&classId=", *class_id));
  if (!answer) return std::unexpected(std::move(answer.error()));

  struct Keyed {
    std::string key;  // the lower-cased name
    CurseForgeCategory category;
  };
  std::vector<Keyed> kept;
  for (CfCategory& c : *answer) {
    if (c.isClass.value_or(false) || c.id == *class_id) continue;
    const bool belongs = c.classId == *class_id || !c.parentCategoryId || c.parentCategoryId == *class_id;
    if (!belongs) continue;
    kept.push_back(Keyed{text::to_lower(c.name),
                         CurseForgeCategory{.id = c.id, .name = std::move(c.name), .slug = std::move(c.slug),
                                            .iconUrl = std::move(c.iconUrl)}});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<CurseForgeCategory> out;
  for (Keyed& k : kept) {
    if (!out.empty() && out.back().id == k.category.id) continue;
    out.push_back(std::move(k.category));
  }
  return out;
}

std::expected<std::vector<std::string>, std::string> curseforge_list_minecraft_versions() {
  auto answer = cf_api_get_data<std::vector<CfMinecraftVersion>>("/minecraft/version");
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::vector<std::string> out;
  for (CfMinecraftVersion& v : *answer)
    if (is_dotted_number_version(v.versionString)) out.push_back(std::move(v.versionString));
  return out;
}

}  // namespace tarnwick::curseforge
