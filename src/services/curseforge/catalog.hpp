#pragma once
// The CurseForge side of the content catalog: one page of search hits, a project's details, its
// files, the categories of a content type and the game versions CurseForge knows. Every command is
// one request through cf_api_get and fails with its texts unchanged; nothing is kept between calls.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/curseforge/records.hpp"

namespace tarnwick::curseforge {

// CurseForge's id of the game.
inline constexpr std::uint32_t kMinecraftGameId = 432;
inline constexpr std::uint32_t kMaxPageSize = 50;

// "Неизвестный тип контента CurseForge: <type>. Ожидается mod, resourcepack, shader или modpack."
std::string unknown_content_type_text(std::string_view content_type);

// "mod" 6, "resourcepack" 12, "shader" 6552, "modpack" 4471, compared exactly; anything else fails
// with unknown_content_type_text.
std::expected<std::uint32_t, std::string> curseforge_class_id(std::string_view content_type);

// "forge" 1, "fabric" 4, "quilt" 5, "neoforge" 6, compared exactly; none for any other text.
std::optional<std::uint32_t> curseforge_mod_loader_type(std::string_view loader);

// The query of a search, without "/mods/search?".
std::expected<std::string, std::string> curseforge_search_query(std::string_view content_type,
                                                                 std::string_view search_filter,
                                                                 std::string_view game_version, std::string_view loader,
                                                                 std::uint32_t index, std::uint32_t page_size,
                                                                 std::optional<std::uint8_t> sort_field,
                                                                 std::optional<std::uint32_t> category_id);

// The hit of one project (also the details' logo and author).
CurseForgeSearchHit curseforge_search_hit(const CfMod& mod);

std::expected<CurseForgeSearchPage, std::string> curseforge_search_mods(
    std::string_view content_type, std::string_view search_filter, std::string_view game_version,
    std::string_view loader, std::uint32_t index, std::uint32_t page_size, std::optional<std::uint8_t> sort_field,
    std::optional<std::uint32_t> category_id);

std::expected<CurseForgeModDetails, std::string> curseforge_get_mod(std::uint32_t mod_id);

// The loaders a file name names: "neoforge" or else "forge", then "fabric", then "quilt", each once.
std::vector<std::string> loaders_named_in_text(std::string_view text);

// The loaders a file is labelled with ("Forge", "NeoForge", "Fabric", "Quilt" among its game
// versions, any ASCII case, trimmed): "neoforge", "forge", "fabric", "quilt", each once, in that order.
std::vector<std::string> loaders_labelled(const std::vector<std::string>& labels);

// A release-style version name: two or three parts of ASCII digits split at ".", the first not
// empty and 1 or at least 20 (as a 32-bit number), the others possibly empty.
bool is_dotted_number_version(std::string_view text);

// A project's files for a game version and loader (a blank version means no filter), newest first.
std::expected<std::vector<CurseForgeFileItem>, std::string> curseforge_get_mod_files(std::uint32_t mod_id,
                                                                                     std::string_view game_version,
                                                                                     std::string_view loader);

// The categories of a content type, sorted by lower-cased name.
std::expected<std::vector<CurseForgeCategory>, std::string> curseforge_list_categories(std::string_view content_type);

// The release-style game versions, in the answer's order.
std::expected<std::vector<std::string>, std::string> curseforge_list_minecraft_versions();

}  // namespace tarnwick::curseforge
