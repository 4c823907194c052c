/*
 * Reads and changes the skins and capes of the signed-in Minecraft account. A command takes a
 * token from the active profile or a Microsoft sign-in, sends its request and hands back a list or
 * a picture as a data URL. A 401 travels as the bare text kTokenExpired from the request functions
 * to the helpers that renew the token and repeat the request once; the cape change does the same
 * in its own loop. After an accepted skin change the cached avatar is dropped first and the
 * picture to show is fetched afterwards.
 */
#include "services/skins/signed_in.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/data_uri.hpp"
#include "core/http.hpp"
#include "core/text.hpp"
#include "services/accounts/ms_session.hpp"
#include "services/accounts/store.hpp"
#include "services/skins/avatars.hpp"
#include "services/skins/public_textures.hpp"

namespace tarnwick::skins {
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kNoSession = "Нет активной сессии Minecraft. Войдите через Microsoft на вкладке «Аккаунты».";
constexpr std::string_view kSessionExpired = "Сессия Minecraft истекла. Войдите снова через Microsoft.";

// Starts from texture_get's request and changes only the method and the Authorization header;
// callers add a body afterwards.
http::Request authorised(const Context& ctx, std::string method, const std::string& url, const std::string& token) {
  http::Request r = texture_get(ctx, url);
  r.method = std::move(method);
  http::set_header(r, "Authorization", "Bearer " + token);
  return r;
}

// "<empty>" stands for a body that could not be read.
std::string body_or_empty(const http::Response& r) { return r.body_error ? std::string("<empty>") : http::body_text(r); }

// Runs `request` with the current token; on a first "MC_TOKEN_EXPIRED" renews once and runs it
// again, whose result is final.
template <class Request>
auto with_renewal(const SignedIn& s, Request request) -> decltype(request(std::string())) {
  // Token failures leave through the request's own result type, so `request` must return an
  // std::expected whose error is a string.
  auto token = current_mc_access_token(s);
  if (!token) return std::unexpected(token.error());
  auto first = request(*token);
  // The error is matched by its whole text, so a request that put a prefix before kTokenExpired
  // would never be renewed.
  if (first || first.error() != kTokenExpired) return first;
  auto renewed = renew_mc_access_token(s);
  if (!renewed) return std::unexpected(renewed.error());
  return request(*renewed);
}

// The own player id, as stored, when the active account has one that is not blank.
std::optional<std::string> own_mc_id(const SignedIn& s) {
  // A profile that fails to load also gives nullopt, so callers take their path for "no own id"
  // instead of failing.
  auto profile = accounts::load_active_profile(s.folders);
  if (!profile || !profile->mc_uuid || text::is_blank(*profile->mc_uuid)) return std::nullopt;
  return profile->mc_uuid;
}

// Best effort: an id without a cache path and a failed removal are both ignored, because the
// services have already accepted the skin change by then.
void remove_mc_avatar_cache_file(const SignedIn& s, std::string_view id) {
  auto path = mc_avatar_cache_path(s.folders, id);
  if (!path) return;
  std::error_code ignored;
  stdfs::remove(*path, ignored);
}

// After the services accepted a skin change: the own cached avatar is dropped, so the next head is
// drawn from the new skin.
std::optional<std::string> after_skin_change(const SignedIn& s) {
  auto own = own_mc_id(s);
  if (own) remove_mc_avatar_cache_file(s, *own);
  // The id is handed back so that the caller can fetch the player's new skin; without one,
  // set_mc_active_skin and upload_mc_skin fall back to the texture they chose or sent.
  return own;
}

// Folds any variant name into the two words sent to the services: "SLIM" from normalize_mc_skin
// becomes "slim", and an empty or unknown name becomes "classic".
std::string mc_skin_variant_param(std::string_view variant) { return text::ascii_iequals(variant, "slim") ? "slim" : "classic"; }

// A skin without metadata or without a model counts as classic; the order of the tests keeps an
// empty optional from being read.
std::string texture_skin_variant(const McTextureUrl& skin) {
  return skin.metadata && skin.metadata->model && text::ascii_iequals(*skin.metadata->model, "slim") ? "slim" : "classic";
}

// change_mc_skin with one renewal on "MC_TOKEN_EXPIRED".
std::expected<void, std::string> change_with_renewal(const SignedIn& s, const std::string& token, std::string_view url,
                                                     std::string_view variant) {
  // Follows the rule of with_renewal but begins with a token the caller already holds, so the
  // stored one is not read again.
  auto changed = change_mc_skin(s, token, url, variant);
  if (changed || changed.error() != kTokenExpired) return changed;
  auto renewed = renew_mc_access_token(s);
  if (!renewed) return std::unexpected(renewed.error());
  return change_mc_skin(s, *renewed, url, variant);
}

}  // namespace

// Tests the stored token for blankness only, not for age. An outdated one is returned as it is and
// shows up later as kTokenExpired from the request that used it.
std::expected<std::string, std::string> current_mc_access_token(const SignedIn& s) {
  auto profile = accounts::load_active_profile(s.folders);
  if (!profile) return std::unexpected(profile.error());
  if (profile->mc_access_token && !text::is_blank(*profile->mc_access_token)) return *profile->mc_access_token;
  auto session = accounts::ensure_ms_minecraft_session(s.folders, s.ms);
  if (!session) return std::unexpected(session.error());
  // The result has two layers: the outer one carries a failure, the inner one is empty when there
  // is no session, which becomes a message asking the user to sign in.
  if (!*session) return std::unexpected(std::string(kNoSession));
  return (*session)->access_token;
}

// Passes over the stored token and goes straight to ensure_ms_minecraft_session, since callers
// come here after that token was refused. An empty session therefore reads as expired, not as
// never signed in.
std::expected<std::string, std::string> renew_mc_access_token(const SignedIn& s) {
  auto session = accounts::ensure_ms_minecraft_session(s.folders, s.ms);
  if (!session) return std::unexpected(session.error());
  if (!*session) return std::unexpected(std::string(kSessionExpired));
  const std::string token = (*session)->access_token;
  // The renewal has stored the token already; filing it once more under the account read now is best
  // effort, and its failure does not undo the renewal.
  if (auto account = accounts::load_active_account(s.folders))
    (void)accounts::update_account(s.folders, *account, [&](accounts::Profile& p) { p.mc_access_token = token; });
  return token;
}

std::expected<McAuthProfile, std::string> fetch_mc_auth_profile(const SignedIn& s, const std::string& token) {
  auto resp = http::send(texture_client(kGameUserAgent), authorised(s.ctx, "GET", s.ctx.at.game_services + "/minecraft/profile", token));
  if (!resp) return std::unexpected("Minecraft profile request failed: " + resp.error());
  // Tested before the general status check, which would turn a 401 into an ordinary HTTP error
  // text and keep the callers from renewing.
  if (resp->status == 401) return std::unexpected(std::string(kTokenExpired));
  if (!resp->success()) return std::unexpected("Minecraft profile bad response: HTTP " + http::status_text(resp->status));
  // A success status can still come with a body that could not be read, so this is checked before
  // parsing.
  if (resp->body_error) return std::unexpected("Failed to parse Minecraft profile: " + *resp->body_error);
  auto profile = json::from_text<McAuthProfile>(resp->body);
  if (!profile) return std::unexpected("Failed to parse Minecraft profile: " + profile.error());
  return std::move(*profile);
}

// Gives the lists a non-blank alias and fixed upper-case words. "Slim" becomes "SLIM" and any
// other variant "CLASSIC"; a state other than "active" in some letter case, an empty one included,
// becomes "INACTIVE". The id and url stay as received.
McAuthSkin normalize_mc_skin(McAuthSkin skin) {
  if (text::is_blank(skin.alias)) skin.alias = "Skin";
  skin.variant = text::ascii_iequals(skin.variant, "slim") ? "SLIM" : "CLASSIC";
  skin.state = text::ascii_iequals(skin.state, "active") ? "ACTIVE" : "INACTIVE";
  return skin;
}

// The alias and state follow the same rules as a skin's; a cape has no variant.
McAuthCape normalize_mc_cape(McAuthCape cape) {
  if (text::is_blank(cape.alias)) cape.alias = "Cape";
  cape.state = text::ascii_iequals(cape.state, "active") ? "ACTIVE" : "INACTIVE";
  return cape;
}

// The profile request brings skins and capes together, and only the skins are kept here. Its error
// is passed on untouched, as with_renewal needs the exact text.
std::expected<std::vector<McAuthSkin>, std::string> fetch_mc_skins(const SignedIn& s, const std::string& token) {
  auto profile = fetch_mc_auth_profile(s, token);
  if (!profile) return std::unexpected(profile.error());
  std::vector<McAuthSkin> out;
  for (McAuthSkin& skin : profile->skins) out.push_back(normalize_mc_skin(std::move(skin)));
  return out;
}

std::expected<std::vector<McAuthCape>, std::string> fetch_mc_capes(const SignedIn& s, const std::string& token) {
  auto profile = fetch_mc_auth_profile(s, token);
  if (!profile) return std::unexpected(profile.error());
  std::vector<McAuthCape> out;
  for (McAuthCape& cape : profile->capes) out.push_back(normalize_mc_cape(std::move(cape)));
  return out;
}

// Takes no token and reads the current one itself, so set_mc_active_cape can call it after a
// renewal without handing the new token on.
std::expected<std::vector<McAuthCape>, std::string> fetch_mc_capes_with_refresh(const SignedIn& s) {
  return with_renewal(s, [&](const std::string& token) { return fetch_mc_capes(s, token); });
}

// Sends the texture's address, not the image; upload_mc_skin posts the image bytes to the same
// path.
std::expected<void, std::string> change_mc_skin(const SignedIn& s, const std::string& token, std::string_view url,
                                                std::string_view variant) {
  http::Request r = authorised(s.ctx, "POST", s.ctx.at.game_services + "/minecraft/profile/skins", token);
  http::set_json_body(r, nlohmann::json{{"url", std::string(url)}, {"variant", std::string(variant)}});
  auto resp = http::send(texture_client(kGameUserAgent), r);
  if (!resp) return std::unexpected("Minecraft skin change request failed: " + resp.error());
  if (resp->status == 401) return std::unexpected(std::string(kTokenExpired));
  if (resp->success()) return {};
  return std::unexpected(text::fill("Minecraft skin change failed: HTTP {}: {}", http::status_text(resp->status), body_or_empty(*resp)));
}

std::expected<std::vector<McAuthSkin>, std::string> list_mc_skins(const SignedIn& s) {
  return with_renewal(s, [&](const std::string& token) { return fetch_mc_skins(s, token); });
}

std::expected<std::vector<McAuthCape>, std::string> list_mc_capes(const SignedIn& s) { return fetch_mc_capes_with_refresh(s); }

// Switches to a skin of the account's own library. The change request wants an address and a
// variant, not an id, so the library is fetched first to look them up.
std::expected<std::string, std::string> set_mc_active_skin(const SignedIn& s, std::string_view raw) {
  const std::string_view id = text::trim(raw);
  if (id.empty()) return std::unexpected(std::string("Skin id is empty"));
  auto token = current_mc_access_token(s);
  if (!token) return std::unexpected(token.error());
  auto skins = fetch_mc_skins(s, *token);
  if (!skins) return std::unexpected(skins.error());
  // Points into *skins, so that list must stay alive and unchanged until the last use of
  // found->url below.
  const McAuthSkin* found = nullptr;
  for (const McAuthSkin& skin : *skins) {
    if (text::ascii_iequals(skin.id, id)) {
      found = &skin;
      break;
    }
  }
  if (!found) return std::unexpected(std::string("Skin not found in library"));
  if (auto changed = change_with_renewal(s, *token, found->url, mc_skin_variant_param(found->variant)); !changed)
    return std::unexpected(changed.error());
  auto own = after_skin_change(s);
  // With an own player id the picture is that player's skin, otherwise the chosen texture itself.
  // The change has been accepted by now, so an error from this download does not mean the old skin
  // is still set.
  auto bytes = own ? fetch_mc_skin_png(s.ctx, *own) : fetch_mojang_texture(s.ctx, found->url, "skin");
  if (!bytes) return std::unexpected(bytes.error());
  return texture_data_url(*bytes);
}

std::expected<std::vector<McAuthCape>, std::string> set_mc_active_cape(const SignedIn& s,
                                                                       std::optional<std::string_view> cape_id) {
  auto token = current_mc_access_token(s);
  if (!token) return std::unexpected(token.error());
  const http::Client client = texture_client(kGameUserAgent);
  const std::string url = s.ctx.at.game_services + "/minecraft/profile/capes/active";
  // A missing id and a blank one both end as an empty view, which selects DELETE and hides the
  // cape; any other id selects PUT.
  const std::string_view id = cape_id ? text::trim(*cape_id) : std::string_view();
  // Lets only the first 401 repeat the loop, so at most two requests are sent; a second 401 is
  // reported like any other bad status.
  bool renewed = false;
  for (;;) {
    const bool show = !id.empty();
    // Built anew on each pass because the Authorization header holds the token, which a renewal
    // replaces.
    http::Request r = authorised(s.ctx, show ? "PUT" : "DELETE", url, *token);
    if (show) http::set_json_body(r, nlohmann::json{{"capeId", std::string(id)}});
    auto resp = http::send(client, r);
    if (!resp)
      return std::unexpected(text::fill(show ? "Minecraft cape activate request failed: {}" : "Minecraft cape hide request failed: {}",
                                  resp.error()));
    if (resp->status == 401 && !renewed) {
      renewed = true;
      auto fresh = renew_mc_access_token(s);
      if (!fresh) return std::unexpected(fresh.error());
      token = std::move(fresh);
      continue;
    }
    if (resp->success()) return fetch_mc_capes_with_refresh(s);
    return std::unexpected(text::fill("Minecraft cape update failed: HTTP {}: {}", http::status_text(resp->status), body_or_empty(*resp)));
  }
}

// Checks the file before asking for a token, so a missing, unreadable or empty file fails without
// a network request.
std::expected<std::string, std::string> upload_mc_skin(const SignedIn& s, std::string_view file_path,
                                                       std::string_view variant) {
  const stdfs::path path(std::string(text::trim(file_path)));
  std::error_code ec;
  if (!stdfs::is_regular_file(path, ec) || ec) return std::unexpected(std::string("Файл скина не найден"));
  auto bytes = data_uri::read_file_bytes(path);
  if (!bytes) return std::unexpected("Не удалось прочитать файл скина: " + bytes.error());
  if (bytes->empty()) return std::unexpected(std::string("Файл скина пуст"));
  std::string wanted(text::trim(variant));
  // " Slim " is sent as "slim", while "" or an unknown name is sent as "classic".
  const std::string sent = text::ascii_iequals(wanted, "slim") ? "slim" : "classic";

  auto upload = [&](const std::string& token) -> std::expected<void, std::string> {
    // The text field `variant`, then the file field `file`.
    http::Request r = authorised(s.ctx, "POST", s.ctx.at.game_services + "/minecraft/profile/skins", token);
    // The bytes are copied, not moved: with_renewal may run this lambda twice, and they may be
    // returned as the picture below. The part carries a fixed file name instead of the user's own.
    r.form_parts = {{"variant", sent, std::nullopt, std::nullopt}, {"file", *bytes, "skin.png", "image/png"}};
    auto resp = http::send(texture_client(kGameUserAgent), r);
    if (!resp) return std::unexpected("Minecraft skin upload request failed: " + resp.error());
    if (resp->status == 401) return std::unexpected(std::string(kTokenExpired));
    if (resp->success()) return {};
    return std::unexpected(text::fill("Minecraft skin upload failed: HTTP {}: {}", http::status_text(resp->status), body_or_empty(*resp)));
  };
  if (auto done = with_renewal(s, upload); !done) return std::unexpected(done.error());
  auto own = after_skin_change(s);
  // Without an own id there is no player to look up, so the uploaded bytes serve as the picture.
  if (!own) return texture_data_url(*bytes);
  auto image = fetch_mc_skin_png(s.ctx, *own);
  if (!image) return std::unexpected(image.error());
  return texture_data_url(*image);
}

// Puts another player's current skin on the signed-in account: name to id, id to public textures,
// texture address to a skin change. The public lookups come before the token, so an unknown player
// or one without a skin ends the command without needing a sign-in.
std::expected<std::optional<std::string>, std::string> apply_mc_skin_by_username(const SignedIn& s,
                                                                                 std::string_view raw) {
  const std::string_view name = text::trim(raw);
  if (name.empty()) return std::optional<std::string>();
  // The two outcomes of this command's own that answer null, told apart by kind, never by wording.
  auto resolved = resolve_mc_username_outcome(s.ctx, name);
  if (!resolved) {
    if (resolved.error().not_found) return std::optional<std::string>();
    return std::unexpected(resolved.error().text);
  }
  auto textures = fetch_session_textures(s.ctx, *resolved);
  if (!textures) return std::unexpected(textures.error());
  if (!textures->textures.SKIN) return std::optional<std::string>();
  const McTextureUrl& skin = *textures->textures.SKIN;
  auto token = current_mc_access_token(s);
  if (!token) return std::unexpected(token.error());
  if (auto changed = change_with_renewal(s, *token, skin.url, texture_skin_variant(skin)); !changed)
    return std::unexpected(changed.error());
  after_skin_change(s);
  // Fetched by the id of the player whose skin was copied, so the own id from after_skin_change is
  // not needed.
  auto bytes = fetch_mc_skin_png(s.ctx, *resolved);
  if (!bytes) return std::unexpected(bytes.error());
  return std::optional<std::string>(texture_data_url(*bytes));
}

}  // namespace tarnwick::skins
