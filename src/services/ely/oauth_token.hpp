#pragma once
// The token exchange of an Ely.by sign-in through the platform service, which holds the client
// secret, and the account info that names the signed-in player.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/ely/client.hpp"

namespace tarnwick::ely {

inline constexpr std::string_view oauth_redirect_uri = "http://localhost:25568/callback";

struct OAuth2TokenResponse {
  std::string access_token;
  std::string token_type;
  std::uint64_t expires_in = 0;
  std::optional<std::string> refresh_token;
};
TW_RECORD(OAuth2TokenResponse, access_token, token_type, expires_in, refresh_token)
TW_RECORD_REQUIRED(OAuth2TokenResponse, "access_token", "token_type", "expires_in")

struct AccountInfo {
  std::uint64_t id = 0;
  std::string uuid;
  std::string username;
  std::optional<std::string> email;
  std::optional<std::string> preferredLanguage;
};
TW_RECORD(AccountInfo, id, uuid, username, email, preferredLanguage)
TW_RECORD_REQUIRED(AccountInfo, "id", "uuid", "username")

// POST "{platform}/integrations/ely/oauth/token" with grant_type, redirect_uri and whichever of
// code and refresh_token is given (keys in alphabetical order).
std::expected<OAuth2TokenResponse, std::string> exchange_ely_oauth_token(const Endpoints& at,
                                                                         std::string_view grant_type,
                                                                         std::optional<std::string_view> code,
                                                                         std::optional<std::string_view> refresh_token);

// GET "{account}/api/account/v1/info" with the Bearer token.
std::expected<AccountInfo, std::string> fetch_ely_account_info(const Endpoints& at, std::string_view access_token);

}  // namespace tarnwick::ely
