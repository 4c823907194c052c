#include "services/curseforge/catalog.hpp"

#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/curseforge/api.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::curseforge {

std::string unknown_content_type_text(std::string_view content_type) {
  return str_cat("Неизвестный тип контента CurseForge: ", content_type,
                 ". Ожидается mod, resourcepack, shader или modpack.");
}

std::expected<std::uint32_t, std::string> curseforge_class_id(std::string_view content_type) {
  if (content_type == "mod") return 6;
  if (content_type == "resourcepack") return 12;
  if (content_type == "shader") return 6552;
  if (content_type == "modpack") return 4471;
  return std::unexpected(unknown_content_type_text(content_type));
}

std::optional<std::uint32_t> curseforge_mod_loader_type(std::string_view loader) {
  if (loader == "forge") return 1;
  if (loader == "fabric") return 4;
  if (loader == "quilt") return 5;
  if (loader == "neoforge") return 6;
  return std::nullopt;
}

namespace {

// CurseForge's sort-field numbers the catalog uses; everything else asks for 6.
std::uint32_t sort_value(std::optional<std::uint8_t> sort_field) {
  if (sort_field && (*sort_field == 1 || *sort_field == 2 || *sort_field == 3 || *sort_field == 11)) return *sort_field;
  return 6;
}

}  // namespace

std::expected<std::string, std::string> curseforge_search_query(std::string_view content_type,
                                                                 std::string_view search_filter,
                                                                 std::string_view game_version, std::string_view loader,
                                                                 std::uint32_t index, std::uint32_t page_size,
                                                                 std::optional<std::uint8_t> sort_field,
                                                                 std::optional<std::uint32_t> category_id) {
  auto class_id = curseforge_class_id(content_type);
  if (!class_id) return std::unexpected(std::move(class_id.error()));
  const std::uint32_t size = page_size == 0 ? 1 : std::min(page_size, kMaxPageSize);
  std::string query = str_cat("gameId=", kMinecraftGameId, "&classId=", *class_id, "&index=", index,
                              "&pageSize=", size, "&sortField=", sort_value(sort_field), "&sortOrder=desc");
  const std::string_view filter = text::trim(search_filter);
  if (!filter.empty()) query += str_cat("&searchFilter=", text::percent_encode_component(filter));
  const std::string_view version = text::trim(game_version);
  if (!version.empty()) query += str_cat("&gameVersion=", text::percent_encode_component(version));
  if (category_id && *category_id != 0) query += str_cat("&categoryId=", *category_id);
  if (content_type == "mod" && !version.empty()) {
    if (auto type = curseforge_mod_loader_type(loader)) query += str_cat("&modLoaderType=", *type);
  }
  return query;
}

CurseForgeSearchHit curseforge_search_hit(const CfMod& mod) {
  CurseForgeSearchHit hit{.id = mod.id,
                          .slug = mod.slug,
                          .name = mod.name,
                          .summary = mod.summary,
                          .downloadCount = mod.downloadCount,
                          .thumbnailUrl = std::nullopt,
                          .author = mod.authors.empty() ? std::string("Unknown") : mod.authors.front().name,
                          .classId = mod.classId};
  if (mod.logo) hit.thumbnailUrl = mod.logo->thumbnailUrl ? mod.logo->thumbnailUrl : mod.logo->url;
  return hit;
}

std::expected<CurseForgeSearchPage, std::string> curseforge_search_mods(
    std::string_view content_type, std::string_view search_filter, std::string_view game_version,
    std::string_view loader, std::uint32_t index, std::uint32_t page_size, std::optional<std::uint8_t> sort_field,
    std::optional<std::uint32_t> category_id) {
  auto query = curseforge_search_query(content_type, search_filter, game_version, loader, index, page_size,
                                       sort_field, category_id);
  if (!query) return std::unexpected(std::move(query.error()));
  auto answer = cf_api_get<CfSearchModsResponse>(str_cat("/mods/search?", *query));
  if (!answer) return std::unexpected(std::move(answer.error()));
  CurseForgeSearchPage page{.hits = {},
                            .index = answer->pagination.index,
                            .pageSize = answer->pagination.pageSize,
                            .totalCount = answer->pagination.totalCount};
  page.hits.reserve(answer->data.size());
  for (const CfMod& mod : answer->data) page.hits.push_back(curseforge_search_hit(mod));
  return page;
}

namespace {

CurseForgeCategory front_category(const CfCategory& c) {
  return CurseForgeCategory{.id = c.id, .name = c.name, .slug = c.slug, .iconUrl = c.iconUrl};
}

}  // namespace

std::expected<CurseForgeModDetails, std::string> curseforge_get_mod(std::uint32_t mod_id) {
  auto mod = cf_api_get_data<CfMod>(str_cat("/mods/", mod_id));
  if (!mod) return std::unexpected(std::move(mod.error()));
  // CurseForge's project record carries no description: it has a route of its own. Without it the
  // details still come (the page then shows the summary).
  if (auto description = cf_api_get_data<std::string>(str_cat("/mods/", mod_id, "/description")))
    mod->description = std::move(*description);
  const CurseForgeSearchHit hit = curseforge_search_hit(*mod);
  CurseForgeModDetails details{.id = mod->id,
                               .name = std::move(mod->name),
                               .summary = std::move(mod->summary),
                               .description = std::move(mod->description),
                               .downloadCount = mod->downloadCount,
                               .thumbnailUrl = hit.thumbnailUrl,
                               .author = hit.author};
  if (mod->links) {
    details.websiteUrl = mod->links->websiteUrl;
    details.wikiUrl = mod->links->wikiUrl;
    details.issuesUrl = mod->links->issuesUrl;
    details.sourceUrl = mod->links->sourceUrl;
  }
  for (const CfCategory& c : mod->categories) details.categories.push_back(front_category(c));
  for (const CfScreenshot& shot : mod->screenshots) {
    // The full image when the key is there (a blank one drops the screenshot), else the small one.
    const std::optional<std::string>& address = shot.url ? shot.url : shot.thumbnailUrl;
    if (!address) continue;
    const std::string_view trimmed = text::trim(*address);
    if (trimmed.empty()) continue;
    details.screenshots.push_back(CurseForgeScreenshot{.url = std::string(trimmed), .title = shot.title});
  }
  return details;
}

}  // namespace tarnwick::curseforge
