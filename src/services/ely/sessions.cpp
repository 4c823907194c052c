/*
 * Signs the active profile in and out of Ely.by and checks its stored access token. Each operation
 * loads the profile, talks to the auth server, changes the Ely.by fields in memory and saves the
 * whole profile at the end. Errors that come before the save leave the stored profile as it was. A
 * renewal goes through exchange_ely_oauth_token, so it needs a refresh token, which the password
 * sign-in here never obtains.
 */
#include "services/ely/sessions.hpp"

#include "core/ids.hpp"
#include "services/accounts/store.hpp"
#include "services/ely/oauth_token.hpp"

namespace tarnwick::ely {

namespace {

http::Request yggdrasil_post(const Endpoints& at, std::string_view path, std::string body) {
  http::Request req = http::post(at.auth + std::string(path));
  req.body = std::move(body);
  http::set_header(req, "Content-Type", "application/json");
  return req;
}

accounts::Profile active_or_empty(const Folders& folders) {
  auto profile = accounts::load_active_profile(folders);
  return profile ? std::move(*profile) : accounts::Profile{};
}

// A stored empty string counts as no token, so it is never sent to the server.
bool present_not_empty(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

bool is_two_factor_error(std::string_view message) { return message.find("two factor") != std::string_view::npos; }

std::expected<void, std::string> ely_login_with_password(const Folders& folders, const Endpoints& at,
                                                         std::string_view username, std::string_view password,
                                                         std::optional<std::string_view> totp_token) {
  accounts::Profile profile = active_or_empty(folders);

  YggdrasilAuthenticateRequest body;
  body.username = std::string(username);
  // The two-factor code travels inside the password field: password "pw" with code "123456" is
  // sent as "pw:123456". An empty code is treated like a missing one and adds no colon.
  body.password = totp_token && !totp_token->empty() ? std::string(password) + ":" + std::string(*totp_token)
                                                      : std::string(password);
  // A stored client token is used again; a random one of 32 characters is made only when the
  // profile has none. The token saved afterwards is the one in the answer.
  body.clientToken = profile.ely_client_token ? *profile.ely_client_token : ids::random_alphanumeric(32);

  auto sent = http::send(session_client(), yggdrasil_post(at, "/auth/authenticate", json::to_compact(body)));
  if (!sent) return std::unexpected(sent.error());
  if (!sent->success()) {
    const std::string text = quoted_body(*sent);
    // Starts out as a failure so that a body that broke off takes the same path as one that is not
    // a Yggdrasil error: both end in the generic text with status and body.
    std::expected<YggdrasilError, std::string> refusal = std::unexpected(std::string());
    if (!sent->body_error) refusal = json::from_text<YggdrasilError>(text);
    if (!refusal) return std::unexpected("Ely.by authenticate error " + http::status_text(sent->status) + ": " + text);
    // Both the error name and the message must match. The caller then gets the bare marker
    // two_factor_required instead of a readable text, and can ask for a code and call again.
    if (refusal->error == "ForbiddenOperationException" && is_two_factor_error(refusal->errorMessage))
      return std::unexpected(std::string(two_factor_required));
    return std::unexpected("Ошибка Ely.by: " + refusal->error + " \u2014 " + refusal->errorMessage);
  }
  if (sent->body_error) return std::unexpected("Ошибка парсинга Ely.by authenticate: " + *sent->body_error);
  auto answer = json::from_text<YggdrasilAuthResponse>(http::body_text(*sent));
  if (!answer) return std::unexpected("Ошибка парсинга Ely.by authenticate: " + answer.error());

  // Another Ely.by account than the one stored: nothing of the old account's session may carry over
  // into the new one's entry, its refresh token least of all.
  if (profile.ely_uuid &&
      accounts::normalize_account_uuid(*profile.ely_uuid) != accounts::normalize_account_uuid(answer->selectedProfile.id))
    profile.ely_refresh_token.reset();

  profile.ely_access_token = answer->accessToken;
  profile.ely_client_token = answer->clientToken;
  profile.ely_uuid = answer->selectedProfile.id;
  profile.ely_username = answer->selectedProfile.name;
  accounts::clear_microsoft_sign_in(profile);
  return accounts::save_active_profile(folders, profile);
}

std::expected<void, std::string> ely_logout(const Folders& folders, const Endpoints& at) {
  auto profile = accounts::load_active_profile(folders);
  if (!profile) return std::unexpected(profile.error());
  // The invalidate request carries both tokens, so it has to be built before the fields below are
  // reset; with either one missing, the sign-out is local only.
  if (profile->ely_access_token && profile->ely_client_token) {
    // Best effort: the local sign-out happens whatever the server says.
    const YggdrasilInvalidateRequest body{*profile->ely_access_token, *profile->ely_client_token};
    (void)http::send(session_client(), yggdrasil_post(at, "/auth/invalidate", json::to_compact(body)));
  }
  profile->ely_username.reset();
  profile->ely_uuid.reset();
  profile->ely_access_token.reset();
  profile->ely_client_token.reset();
  profile->ely_refresh_token.reset();
  return accounts::save_active_profile(folders, *profile);
}

std::expected<void, std::string> refresh_ely_session(const Folders& folders, const Endpoints& at) {
  accounts::Profile profile = active_or_empty(folders);
  // Nothing to check counts as success, without any request.
  if (!present_not_empty(profile.ely_access_token)) return {};

  const YggdrasilValidateRequest body{*profile.ely_access_token};
  auto sent = http::send(session_client(), yggdrasil_post(at, "/auth/validate", json::to_compact(body)));
  if (!sent) return std::unexpected(sent.error());
  if (sent->success()) return {};
  // Only 400 and 401 are taken to mean that the token is no longer valid. Another status, such as
  // 500, says nothing about the token, so the stored session stays untouched.
  if (sent->status != 400 && sent->status != 401)
    return std::unexpected("Ely.by validate error " + http::status_text(sent->status) + ": " + quoted_body(*sent));

  if (present_not_empty(profile.ely_refresh_token)) {
    auto tokens = exchange_ely_oauth_token(at, "refresh_token", std::nullopt, *profile.ely_refresh_token);
    if (!tokens) return std::unexpected(tokens.error());
    profile.ely_access_token = tokens->access_token;
    // The answer may leave out a new refresh token; the old one then stays in the profile for the
    // next renewal.
    if (tokens->refresh_token) profile.ely_refresh_token = tokens->refresh_token;
    return accounts::save_active_profile(folders, profile);
  }
  // Without a refresh token the rejected access token is dropped. The session error is returned
  // whether or not the save works, since the user has to sign in again either way.
  profile.ely_access_token.reset();
  (void)accounts::save_active_profile(folders, profile);
  return std::unexpected(std::string(session_expired_error));
}

}  // namespace tarnwick::ely
