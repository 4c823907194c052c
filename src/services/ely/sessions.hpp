/*
 * Defines the JSON bodies exchanged with the auth server and the session operations that use them.
 * The field names are the JSON keys, which is why they are in camel case. Requests are written
 * with json::to_compact, while the sign-in answer and its refusals are read with json::from_text.
 * The operations report through std::expected, and two of their error texts are fixed constants
 * that a caller can compare against.
 */
#pragma once
// Ely.by sessions against the auth server (the Yggdrasil protocol): password sign-in with an
// optional two-factor code, logout, and the check-and-renew of the stored access token.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/ely/client.hpp"

namespace tarnwick::ely {

// Returned by ely_login_with_password as the whole error text, so it works as a code to compare
// and not as a message to show.
inline constexpr std::string_view two_factor_required = "ELYBY_2FA_REQUIRED";
// Returned by refresh_ely_session when the server rejects the access token and no refresh token is
// stored.
inline constexpr std::string_view session_expired_error = "Сессия истекла, войдите заново.";

struct YggdrasilAuthenticateRequest {
  std::string username;
  // Holds "password:code" when a two-factor code is given.
  std::string password;
  std::string clientToken;
  bool requestUser = true;
};
TW_RECORD(YggdrasilAuthenticateRequest, username, password, clientToken, requestUser)

struct YggdrasilValidateRequest {
  std::string accessToken;
};
TW_RECORD(YggdrasilValidateRequest, accessToken)

struct YggdrasilInvalidateRequest {
  std::string accessToken;
  std::string clientToken;
};
TW_RECORD(YggdrasilInvalidateRequest, accessToken, clientToken)

struct YggdrasilProfile {
  std::string id;
  std::string name;
};
TW_RECORD(YggdrasilProfile, id, name)
TW_RECORD_REQUIRED(YggdrasilProfile, "id", "name")

struct YggdrasilUserProperty {
  std::string name;
  std::string value;
};
TW_RECORD(YggdrasilUserProperty, name, value)
TW_RECORD_REQUIRED(YggdrasilUserProperty, "name", "value")

struct YggdrasilUser {
  std::string id;
  std::string username;
  std::vector<YggdrasilUserProperty> properties;
};
TW_RECORD(YggdrasilUser, id, username, properties)
TW_RECORD_REQUIRED(YggdrasilUser, "id", "username")

struct YggdrasilAuthResponse {
  std::string accessToken;
  std::string clientToken;
  // Not among the required keys; the sign-in takes the account's id and name from selectedProfile
  // alone.
  std::vector<YggdrasilProfile> availableProfiles;
  YggdrasilProfile selectedProfile;
  std::optional<YggdrasilUser> user;
};
TW_RECORD(YggdrasilAuthResponse, accessToken, clientToken, availableProfiles, selectedProfile, user)
TW_RECORD_REQUIRED(YggdrasilAuthResponse, "accessToken", "clientToken", "selectedProfile")

struct YggdrasilError {
  // Both fields are listed as required, so the sign-in reports a refusal of another shape by its
  // status and raw body.
  std::string error;
  std::string errorMessage;
};
TW_RECORD(YggdrasilError, error, errorMessage)
TW_RECORD_REQUIRED(YggdrasilError, "error", "errorMessage")

// True when the message contains "two factor" (case-sensitive).
bool is_two_factor_error(std::string_view message);

// Replaces the stored Ely.by session and clears the Microsoft sign-in of the same profile.
std::expected<void, std::string> ely_login_with_password(const Folders& folders, const Endpoints& at,
                                                         std::string_view username, std::string_view password,
                                                         std::optional<std::string_view> totp_token);
std::expected<void, std::string> ely_logout(const Folders& folders, const Endpoints& at);
// Succeeds at once when no access token is stored; otherwise it may replace or drop the token and
// save the profile.
std::expected<void, std::string> refresh_ely_session(const Folders& folders, const Endpoints& at);

}  // namespace tarnwick::ely
