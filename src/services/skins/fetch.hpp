#pragma once
// The fetches every skin, cape and avatar command shares: a byte fetch with retries and labelled
// error texts, a texture image fetch, the player-id normal form, a player's textures from the
// session server, and the data URL in which every texture reaches the page.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "services/skins/records.hpp"

namespace tarnwick::skins {

// The outside origins, read from the address table when a command runs.
struct Endpoints {
  std::string game_services;  // name lookup, signed-in profile, skins, capes
  std::string game_session;   // session server
  std::string legacy_api;     // Mojang's legacy name lookup
  std::string skin_render;    // full-body render service (the skin fallback)
  std::string ely_skins;      // Ely.by skin system
  std::string optifine_capes; // OptiFine cape server (plain http)
};
Endpoints default_endpoints();

// What a command's fetches need besides the addresses: the wait between attempts and the
// diagnostic line sink (standard error, one line each), both replaceable in tests.
struct Context {
  Endpoints at;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void(std::string_view)> log;
  // The launcher's stop flag: a request under way ends once it is set, and no further attempt starts.
  const std::atomic<bool>* stop = nullptr;
  // Each request's own time limit; none: the client's.
  std::optional<std::chrono::milliseconds> request_limit;
};
Context default_context();

// Writes one diagnostic line (a line break is added).
void log_line(const Context& ctx, std::string_view line);

inline constexpr std::string_view kGameUserAgent = "Tarnwick/1.0";
inline constexpr std::string_view kElyUserAgent = "mctarnwick/2.0";

// A client for one call with its own user agent and the launcher's usual time limits.
http::Client texture_client(std::string_view user_agent);
// A GET of `url` that heeds the context's stop flag and time limit.
http::Request texture_get(const Context& ctx, std::string url);
bool stopped(const Context& ctx);

// GET `url` up to `attempts` times: transport failures and 429/502/503/504 are retried after
// 450 ms, 900 ms, ...; 204 and 404 give "<label> unavailable: HTTP <status>" at once, any other
// non-2xx "<label> bad response: HTTP <status>" at once.
std::expected<std::string, std::string> fetch_texture_bytes(const Context& ctx, std::string_view url,
                                                            std::string_view label, std::uint32_t attempts);
// A texture image: label "Mojang <kind>", 3 attempts.
std::expected<std::string, std::string> fetch_mojang_texture(const Context& ctx, std::string_view url,
                                                             std::string_view kind);

// 32 lower-case hex digits from the hyphenated or plain form (case and surrounding white space
// ignored), or "Invalid Minecraft UUID".
std::expected<std::string, std::string> parse_mc_uuid(std::string_view text);

// The decoded "textures" property of a player's session profile.
std::expected<McTexturesPayload, std::string> fetch_session_textures(const Context& ctx, std::string_view uuid);

// "data:image/png;base64," followed by the bytes, whatever they are.
std::string texture_data_url(std::string_view bytes);

}  // namespace tarnwick::skins
