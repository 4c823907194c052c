#pragma once
// Skins and capes of any player from public data, no sign-in: the game services (session server,
// name lookups, the render service as the skin's second source), Ely.by's skin system and the
// OptiFine cape server. The commands answer a data URL or null; every problem is one log line.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/skins/fetch.hpp"

namespace tarnwick::skins {

// The skin PNG of a player id (hyphens and capitals allowed): the session server first, the
// render service's /full/512/<id>.png when that fails in any way.
std::expected<std::string, std::string> fetch_mc_skin_png(const Context& ctx, std::string_view id);
// The player's id as the services wrote it: the services lookup, then the legacy lookup when that
// fetch fails.
std::expected<std::string, std::string> resolve_mc_username(const Context& ctx, std::string_view name);
// The same, telling "the legacy lookup knows no such player" apart from every other failure.
struct LookupFailure {
  std::string text;
  bool not_found = false;
};
std::expected<std::string, LookupFailure> resolve_mc_username_outcome(const Context& ctx, std::string_view name);
// The host name of an origin ("https://host:port/..." gives "host").
std::string host_of(std::string_view origin);

std::optional<std::string> get_mc_skin(const Context& ctx, std::string_view uuid);
std::optional<std::string> get_mc_skin_by_username(const Context& ctx, std::string_view username);
std::optional<std::string> get_mc_cape(const Context& ctx, std::string_view uuid);
std::optional<std::string> get_mc_texture_data_url(const Context& ctx, std::string_view url);

// One Ely.by texture by name; `folder` is "skins" or "cloaks". One request, no retries.
std::expected<std::string, std::string> fetch_ely_texture(const Context& ctx, std::string_view folder,
                                                          std::string_view name);
std::optional<std::string> get_ely_skin(const Context& ctx, std::string_view username);
std::optional<std::string> get_ely_cape(const Context& ctx, std::string_view username);
std::optional<std::string> get_optifine_cape(const Context& ctx, std::string_view username);

}  // namespace tarnwick::skins
