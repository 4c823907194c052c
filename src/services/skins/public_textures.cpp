/*
 * Looks up players and fetches their public skins and capes from Mojang, Ely and OptiFine. The
 * get_ commands trim their input, answer none for a blank one, and turn bytes into a data URL or a
 * failure into a log line and none. Mojang requests go through the shared retrying fetch, Ely and
 * OptiFine ones through fetch_once. A Mojang skin has a second source in the render service and a
 * name lookup one in the legacy address; a cape has none.
 */
#include "services/skins/public_textures.hpp"

#include "core/http.hpp"
#include "core/text.hpp"

namespace tarnwick::skins {


std::string host_of(std::string_view origin) {
  if (auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  // The path is cut before the search for @, so an @ in the path is not taken for the end of a
  // user part. After the scheme, u@host:8080/x is reduced to u@host:8080, then host:8080, then
  // host.
  if (auto slash = origin.find_first_of("/?#"); slash != std::string_view::npos) origin = origin.substr(0, slash);
  if (auto at = origin.rfind('@'); at != std::string_view::npos) origin.remove_prefix(at + 1);
  if (origin.starts_with('[')) {
    // An IPv6 host holds colons itself, so it ends at its bracket, not at a colon: [::1]:8080 has
    // close at 4 and gives the 3 characters ::1. Without a closing bracket the whole rest is
    // returned.
    auto close = origin.find(']');
    return std::string(origin.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(origin.substr(0, origin.find(':')));
}

std::expected<std::string, std::string> fetch_mc_skin_png(const Context& ctx, std::string_view id) {
  std::string error;
  // Each step runs only if the one before it succeeded. Whichever fails leaves its reason in error
  // for the log line, and a texture that arrives returns at once.
  if (auto payload = fetch_session_textures(ctx, id); !payload) {
    error = payload.error();
  } else if (!payload->textures.SKIN) {
    error = "Mojang profile has no skin texture";
  } else if (auto bytes = fetch_mojang_texture(ctx, payload->textures.SKIN->url, "skin"); bytes) {
    return bytes;
  } else {
    error = bytes.error();
  }
  const std::string host = host_of(ctx.at.skin_render);
  log_line(ctx, text::fill("[skin] Mojang skin fetch failed for '{}': {}; trying ", id, error) + host);
  // An id that is not a UUID has already failed the session fetch and fails here again, so it
  // never reaches the render address.
  auto uuid = parse_mc_uuid(id);
  if (!uuid) return std::unexpected(uuid.error());
  // If this fails too, the caller gets the render service's error; the Mojang reason stands only
  // in the log line above.
  return fetch_texture_bytes(ctx, ctx.at.skin_render + "/full/512/" + *uuid + ".png", host + " skin", 2);
}

std::expected<std::string, LookupFailure> resolve_mc_username_outcome(const Context& ctx, std::string_view raw) {
  // Only the empty legacy list below sets not_found; every other failure carries just its text.
  auto fail = [](std::string text, bool not_found = false) { return std::unexpected(LookupFailure{std::move(text), not_found}); };
  const std::string_view name = text::trim(raw);
  if (name.empty()) return fail("Username is empty");
  // Encoding keeps the name one path segment: a space becomes %20 and a slash %2F.
  const std::string encoded = text::percent_encode_component(name);
  auto body = fetch_texture_bytes(ctx, ctx.at.game_services + "/minecraft/profile/lookup/name/" + encoded,
                                  "Mojang username lookup", 2);
  // The legacy lookup is tried only when this fetch failed. An answer that arrives but does not
  // parse ends the lookup here.
  if (body) {
    auto lookup = json::from_text<McUsernameLookup>(*body);
    if (!lookup) return fail("Failed to parse Mojang username lookup: " + lookup.error());
    return std::move(lookup->id);
  }
  log_line(ctx, text::fill("[skin] Mojang services username lookup failed for '{}': {}; trying legacy API", name, body.error()));
  auto legacy = fetch_texture_bytes(ctx, ctx.at.legacy_api + "/users/profiles/minecraft/" + encoded,
                                    "Mojang legacy username lookup", 2);
  if (!legacy) return fail(legacy.error());
  // Mojang answers one object; a list (as some other hosts of this lookup send) gives its first.
  const std::string_view answer = text::trim(*legacy);
  // The first character of the trimmed answer decides between one object and a list, so leading
  // white space cannot hide the bracket.
  if (!answer.starts_with('[')) {
    auto one = json::from_text<McUsernameLookup>(*legacy);
    if (!one) return fail("Failed to parse Mojang legacy username lookup: " + one.error());
    return std::move(one->id);
  }
  auto list = json::from_text<std::vector<McUsernameLookup>>(*legacy);
  if (!list) return fail("Failed to parse Mojang legacy username lookup: " + list.error());
  if (list->empty()) return fail(text::fill("Player '{}' was not found", name), true);
  return std::move(list->front().id);
}

std::expected<std::string, std::string> resolve_mc_username(const Context& ctx, std::string_view name) {
  auto id = resolve_mc_username_outcome(ctx, name);
  if (!id) return std::unexpected(std::move(id.error().text));
  return std::move(*id);
}

namespace {

// The answer of a public texture command: the image's data URL, or null after one log line made
// from `line` (the subject, then the error).
std::optional<std::string> data_url_or_log(const Context& ctx, const std::expected<std::string, std::string>& bytes,
                                           std::string_view line, std::string_view subject) {
  if (bytes) return texture_data_url(*bytes);
  log_line(ctx, text::fill(line, subject, bytes.error()));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> get_mc_skin(const Context& ctx, std::string_view raw) {
  const std::string_view uuid = text::trim(raw);
  if (uuid.empty()) return std::nullopt;
  return data_url_or_log(ctx, fetch_mc_skin_png(ctx, uuid), "[skin] failed to fetch Mojang skin for '{}': {}", uuid);
}

std::optional<std::string> get_mc_skin_by_username(const Context& ctx, std::string_view raw) {
  const std::string_view name = text::trim(raw);
  if (name.empty()) return std::nullopt;
  auto id = resolve_mc_username(ctx, name);
  if (!id) {
    log_line(ctx, text::fill("[skin] failed to resolve Mojang username '{}': {}", name, id.error()));
    return std::nullopt;
  }
  auto bytes = fetch_mc_skin_png(ctx, *id);
  if (!bytes) {
    // Logged here rather than through data_url_or_log, which fills in one subject and the error
    // and has no place for both name and id.
    log_line(ctx, text::fill("[skin] failed to fetch Mojang skin for username '{}' ({}): {}", name, *id, bytes.error()));
    return std::nullopt;
  }
  return texture_data_url(*bytes);
}

std::optional<std::string> get_mc_cape(const Context& ctx, std::string_view raw) {
  const std::string_view uuid = text::trim(raw);
  if (uuid.empty()) return std::nullopt;
  // Starts as an error, since a default value would be an empty string that passes for image
  // bytes; each branch below replaces it.
  std::expected<std::string, std::string> bytes = std::unexpected(std::string());
  if (auto payload = fetch_session_textures(ctx, uuid); !payload) {
    bytes = std::unexpected(payload.error());
  } else if (!payload->textures.CAPE) {
    bytes = std::unexpected(std::string("Mojang profile has no cape texture"));
  } else {
    bytes = fetch_mojang_texture(ctx, payload->textures.CAPE->url, "cape");
  }
  return data_url_or_log(ctx, bytes, "[cape] failed to fetch Mojang cape for '{}': {}", uuid);
}

std::optional<std::string> get_mc_texture_data_url(const Context& ctx, std::string_view raw) {
  const std::string_view url = text::trim(raw);
  if (url.empty()) return std::nullopt;
  return data_url_or_log(ctx, fetch_mojang_texture(ctx, url, "texture"), "[texture] failed to fetch Mojang texture '{}': {}",
                         url);
}

namespace {

// One GET with the Ely.by/OptiFine user agent; `subject` names the texture in the error texts
// ("Ely skins", "OptiFine cape"), `transport` the transport failure's own prefix.
std::expected<std::string, std::string> fetch_once(const Context& ctx, const std::string& url, std::string_view subject,
                                                   std::string_view transport) {
  // No retry here: even a 429 or 503 is final. The context's stop flag and time limit still apply
  // through texture_get.
  auto resp = http::send(texture_client(kElyUserAgent), texture_get(ctx, url));
  if (!resp) return std::unexpected(text::fill("{}: {}", transport, resp.error()));
  const int status = resp->status;
  if (status == 204 || status == 404) return std::unexpected(text::fill("{} unavailable: HTTP {}", subject, http::status_text(status)));
  if (!resp->success()) return std::unexpected(text::fill("{} bad response: HTTP {}", subject, http::status_text(status)));
  if (resp->body_error) return std::unexpected(text::fill("Failed to read {} body: {}", subject, *resp->body_error));
  return std::move(resp->body);
}

std::optional<std::string> ely_command(const Context& ctx, std::string_view raw, std::string_view folder,
                                       std::string_view line) {
  const std::string_view name = text::trim(raw);
  if (name.empty()) return std::nullopt;
  return data_url_or_log(ctx, fetch_ely_texture(ctx, folder, name), line, name);
}

}  // namespace

std::expected<std::string, std::string> fetch_ely_texture(const Context& ctx, std::string_view folder,
                                                          std::string_view name) {
  // The folder goes into the address as given, unlike the name, so it has to be a plain word such
  // as skins. It also labels the errors, as in "Ely skins unavailable".
  return fetch_once(ctx, text::fill("{}/{}/{}.png", ctx.at.ely_skins, folder, text::percent_encode_component(name)),
                    text::fill("Ely {}", folder), "Ely request failed");
}

std::optional<std::string> get_ely_skin(const Context& ctx, std::string_view username) {
  return ely_command(ctx, username, "skins", "[skin] failed to fetch Ely skin for '{}': {}");
}

std::optional<std::string> get_ely_cape(const Context& ctx, std::string_view username) {
  // Capes lie in the folder named cloaks, so status errors say "Ely cloaks" while the log line
  // around them says cape.
  return ely_command(ctx, username, "cloaks", "[cape] failed to fetch Ely cape for '{}': {}");
}

std::optional<std::string> get_optifine_cape(const Context& ctx, std::string_view raw) {
  const std::string_view name = text::trim(raw);
  if (name.empty()) return std::nullopt;
  // Takes the same single-attempt path as the Ely fetches, so both share status handling and user
  // agent.
  return data_url_or_log(ctx,
                         fetch_once(ctx, text::fill("{}/capes/{}.png", ctx.at.optifine_capes, text::percent_encode_component(name)),
                                    "OptiFine cape", "OptiFine cape request failed"),
                         "[cape] failed to fetch OptiFine cape for '{}': {}", name);
}

}  // namespace tarnwick::skins
