/*
 * Settles which account a game launch runs under and fills in the names, ids and tokens for it.
 * prepare_account_session first has the stored Ely.by token checked, which may rewrite the stored
 * account, and only then loads the profile. From it the launch data is filled for Ely.by or
 * offline play, and a Microsoft session overwrites that data when the profile has no usable Ely.by
 * identity. A Microsoft account whose session cannot be obtained stops the launch and does not
 * drop to offline play.
 */
#include "services/game/account_session.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdio>

#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/oauth_token.hpp"
#include "services/launch/diagnostics.hpp"

namespace tarnwick::game {
namespace {

bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

std::string without_dashes(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '-') out += c;
  return out;
}

// With no active account the launch goes on with an empty profile, which has no tokens and so ends
// up offline.
accounts::Profile active_or_empty(const Folders& folders) {
  auto p = accounts::load_active_profile(folders);
  return p ? std::move(*p) : accounts::Profile{};
}

// The sink may be empty, and calling an empty std::function-like sink would fail, so log lines go
// through here.
void say(const launch::LineSink& log, const std::string& line) {
  if (log) log(line);
}

void record(const SessionRequest& request, const launch::AccountMode& mode, std::string_view note,
            const launch::LineSink& log) {
  launch::write_launch_dump(request.record_targets,
                            launch::decision_record(request.version_id, request.server_address, mode, note), false,
                            log);
}

// Step one: a stored Ely.by token is checked and, when refused, renewed and stored.
std::expected<void, std::string> check_ely_token(const Folders& folders, const AccountServices& services) {
  auto ref = accounts::load_active_account(folders);
  accounts::AccountRef account = ref ? std::move(*ref) : accounts::AccountRef{};
  // Without an Ely.by token there is nothing to check, so Microsoft and offline profiles make no
  // request here.
  if (!present(account.profile.ely_access_token)) return {};
  http::Request req = http::post(services.ely_auth_origin + "/auth/validate");
  http::set_json_body(req, nlohmann::json{{"accessToken", *account.profile.ely_access_token}});
  auto res = http::send(services.client, req);
  if (!res) return std::unexpected(res.error());
  if (res->success()) return {};
  // Only 400 and 401 are read as a refused token. Any other failure, like a network error above,
  // stops the launch and leaves the stored tokens alone, so a server outage does not sign the
  // player out.
  if (res->status != 400 && res->status != 401) {
    const std::string body = res->body_error ? std::string("<no body>") : http::body_text(*res);
    return std::unexpected(text::fill("Ely.by validate error {}: {}", http::status_text(res->status), body));
  }
  // A failed renewal returns its error and keeps the stored tokens. Without a refresh token the
  // refused access token is removed, so this launch reports an expired session and the next one
  // finds no Ely.by token to check.
  if (present(account.profile.ely_refresh_token)) {
    auto tokens = services.renew_ely(*account.profile.ely_refresh_token);
    if (!tokens) return std::unexpected(tokens.error());
    auto saved = accounts::update_account(folders, account, [&](accounts::Profile& p) {
      p.ely_access_token = tokens->access_token;
      // The reply may carry no new refresh token; the stored one then stays, as clearing it would
      // make the next renewal impossible.
      if (tokens->refresh_token) p.ely_refresh_token = tokens->refresh_token;
    });
    if (!saved) return std::unexpected(saved.error());
    return {};
  }
  (void)accounts::update_account(folders, account, [](accounts::Profile& p) { p.ely_access_token.reset(); });
  return std::unexpected(std::string(kElySessionExpired));
}

// Asks the game services for the profile with this token and takes any success status as proof.
// Placeholders are turned down without a request, and a network error counts as not valid, so an
// unconfirmed token is not used.
bool cached_token_valid(const AccountServices& services, std::string_view stored, const launch::LineSink& log) {
  const std::string token(text::trim(stored));
  if (token.empty() || token == "0" || token == "offline") return false;
  http::Request req = http::get(services.game_services_origin + "/minecraft/profile");
  http::set_bearer(req, token);
  auto res = http::send(http::shared_http_client(), req);
  if (!res) {
    say(log, "[MSAuth] validate_mc_access_token network error: " + res.error());
    return false;
  }
  return res->success();
}

}  // namespace

AccountServices default_account_services(const Folders& folders) {
  return AccountServices{
      .client = accounts::sign_in_http_client(),
      .ely_auth_origin = services::service_url(services::Service::ely_auth),
      .game_services_origin = services::service_url(services::Service::game_services),
      .renew_ely = [](std::string_view refresh_token) -> std::expected<ElyTokens, std::string> {
        // Only the two tokens are taken from the reply; storing them is left to check_ely_token.
        auto tokens = ely::exchange_ely_oauth_token(ely::default_endpoints(), "refresh_token", std::nullopt, refresh_token);
        if (!tokens) return std::unexpected(std::move(tokens.error()));
        return ElyTokens{std::move(tokens->access_token), std::move(tokens->refresh_token)};
      },
      // The same renewal the skin services run when their token is missing or refused.
      .renew_ms = [folders] { return accounts::ensure_ms_minecraft_session(folders, accounts::default_ms_endpoints()); },
  };
}

// Groups 32 characters as 8-4-4-4-12. Text that already has a dash or has another length is
// returned unchanged, and the characters are not checked to be hexadecimal.
std::string dashed_uuid(std::string_view uuid) {
  if (uuid.find('-') != std::string_view::npos || uuid.size() != 32) return std::string(uuid);
  return text::fill("{}-{}-{}-{}-{}", uuid.substr(0, 8), uuid.substr(8, 4), uuid.substr(12, 4), uuid.substr(16, 4),
                    uuid.substr(20, 12));
}

// Derives the id from the name alone, so the same name gives the same id on each launch, and names
// that differ only in case are hashed as different names. Changing the prefix, the end byte, the
// rounds or the layout would give a player a new id.
std::string offline_player_uuid(std::string_view name) {
  std::string message = "OfflinePlayer:";
  message += name;
  message += '\xFF';
  std::array<unsigned char, 8> out{};
  std::array<unsigned char, 16> key{};
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  size_t size = 8;
  unsigned int c_rounds = 1, d_rounds = 3;
  // The parameters hold pointers to size and the round counts, so those must live until
  // EVP_MAC_init has run. Both settings matter: OpenSSL's SipHash defaults to a 16-byte result,
  // which would not fit the 8-byte buffer, and to 2 and 4 rounds.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), OSSL_PARAM_construct_end()};
  size_t written = 0;
  if (ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) &&
      EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()))
    EVP_MAC_final(ctx, out.data(), &written, out.size());
  // Both free functions accept null, so a failed fetch or context needs no separate path.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  std::uint64_t h = 0;
  // Reads the bytes as a little-endian number, out[0] being the lowest, so the result does not
  // depend on the machine's byte order.
  for (int i = 7; i >= 0; --i) h = (h << 8) | out[static_cast<std::size_t>(i)];
  char buf[40];
  // Spreads 64 bits over the id, using some of them twice, with fixed version digit 4 and the
  // variant bits set by 0x8000. For h = 0x0123456789abcdef the result is
  // 01234567-09ab-4abc-8123-456789abcdef. It takes 36 characters and the ending zero, which fits
  // the buffer.
  std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-%04llx-%012llx",
                static_cast<unsigned long long>(h >> 32), static_cast<unsigned long long>((h >> 16) & 0xFFF),
                static_cast<unsigned long long>((h >> 12) & 0xFFF),
                static_cast<unsigned long long>(((h >> 48) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFULL));
  return buf;
}

// Replaces the Ely.by or offline values filled in earlier. The order matters: uuid_plain is made
// from the dashed uuid, and session from the token and uuid_plain. The microsoft_session flag set
// here is what prepare_account_session later tests to see whether a session was found.
void apply_ms_session_to_launch_auth(LaunchAuth& auth, std::string_view name, std::string_view uuid,
                                     std::string_view token) {
  auth.player_name = std::string(name);
  auth.uuid = dashed_uuid(uuid);
  auth.access_token = std::string(token);
  auth.user_type = "msa";
  auth.microsoft_session = true;
  auth.uuid_plain = without_dashes(auth.uuid);
  auth.session = "token:" + auth.access_token + ":" + auth.uuid_plain;
}

std::expected<AccountSession, std::string> prepare_account_session(const Folders& folders,
                                                                   const AccountServices& services,
                                                                   const SessionRequest& request,
                                                                   const launch::LineSink& log) {
  if (auto checked = check_ely_token(folders, services); !checked) return std::unexpected(checked.error());

  // Loaded after the check, so a renewed or removed Ely.by token is seen here. The copy is not
  // refreshed later: after a Microsoft renewal it still holds the earlier cached session.
  const accounts::Profile profile = active_or_empty(folders);
  const auto& ely_token = profile.ely_access_token;
  // A stored token of "0" counts as no token, just like an absent or empty one.
  const bool offline = !present(ely_token) || *ely_token == "0";
  LaunchAuth auth;
  auth.player_name = present(profile.ely_username) ? *profile.ely_username
                     : !profile.nickname.empty()   ? profile.nickname
                                                   : std::string("Player");
  if (profile.ely_uuid) auth.uuid = dashed_uuid(*profile.ely_uuid);
  else auth.uuid = offline ? offline_player_uuid(auth.player_name) : std::string(kNilUuid);
  auth.access_token = offline ? std::string("offline") : *ely_token;
  auth.user_type = offline ? "legacy" : "mojang";
  auth.uuid_plain = without_dashes(auth.uuid);
  auth.session = offline ? std::string("offline") : "token:" + auth.access_token + ":" + auth.uuid_plain;

  // An Ely.by token together with a non-blank id takes precedence over Microsoft tokens. If the id
  // is missing, a profile that also has Microsoft tokens is treated as a Microsoft one.
  const bool ely_path = !offline && profile.ely_uuid && !text::is_blank(*profile.ely_uuid);
  const bool microsoft = !ely_path && (present(profile.ms_access_token) || present(profile.ms_refresh_token));
  std::optional<std::string> ms_error;
  if (microsoft) {
    // There are three outcomes: an error, which lets the cached token be tried below; no session,
    // which leaves ms_error unset and leads to the block; or a session, which is stored and
    // applied.
    auto session = services.renew_ms();
    if (!session) {
      say(log, "[Launch] ensure_ms_minecraft_session: " + session.error());
      ms_error = session.error();
      record(request, {"microsoft", "msa", false, false}, "ms_refresh_failed_try_validate_cache", log);
    } else if (*session) {
      const auto& s = **session;
      // The outcome of storing is ignored, since the session in hand is enough for this launch.
      if (auto ref = accounts::load_active_account(folders)) {
        (void)accounts::update_account(folders, *ref, [&](accounts::Profile& p) {
          p.mc_username = s.name;
          p.mc_uuid = s.uuid;
          p.mc_access_token = s.access_token;
        });
      }
      apply_ms_session_to_launch_auth(auth, s.name, s.uuid, s.access_token);
    }
  }
  if (!ely_path && !auth.microsoft_session && profile.mc_username && profile.mc_uuid && present(profile.mc_access_token)) {
    // Without a renewal error the cached session is applied only to a profile that has no
    // Microsoft access or refresh token. After a renewal error it must first pass
    // cached_token_valid.
    if (!ms_error) {
      if (!microsoft) apply_ms_session_to_launch_auth(auth, *profile.mc_username, *profile.mc_uuid, *profile.mc_access_token);
    } else if (cached_token_valid(services, *profile.mc_access_token, log)) {
      apply_ms_session_to_launch_auth(auth, *profile.mc_username, *profile.mc_uuid, *profile.mc_access_token);
    } else {
      say(log, "[Launch] cached mc_access_token is invalid");
    }
  }

  // The request's joining flag changes only the recorded note here; the launch is refused either
  // way.
  if (microsoft && !auth.microsoft_session) {
    record(request, {"microsoft", "msa", false, false},
           request.joining ? "blocked_friend_world_ms_refresh_failed" : "blocked_ms_session_unavailable", log);
    return std::unexpected(text::fill(kMsBlockedText, ms_error.value_or(std::string(kMsSessionUnavailable))));
  }
  AccountSession out;
  out.auth_mode = auth.microsoft_session ? "microsoft"
                  : (auth.access_token.empty() || auth.access_token == "offline") ? "offline"
                                                                                  : "ely";
  out.has_access_token = !auth.access_token.empty() && auth.access_token != "offline";
  // Offline play is refused only when joining a friend's world; otherwise it goes on without a
  // token.
  if (out.auth_mode == "offline" && request.joining) {
    record(request, {"offline", auth.user_type, out.has_access_token, false}, "blocked_friend_world_offline", log);
    return std::unexpected(std::string(kOfflineJoinText));
  }
  // True just for the "ely" mode: Microsoft sessions and offline play leave it false.
  out.needs_agent = !auth.microsoft_session && out.has_access_token;
  // Moved last because the mode, the token flag and the record above still read auth.
  out.auth = std::move(auth);
  return out;
}

}  // namespace tarnwick::game
