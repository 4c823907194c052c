#pragma once
// The Microsoft sign-in's exchanges: the token endpoint, Xbox Live user authentication, XSTS
// authorization, the game services' login with Xbox and the profile request; the sign-in completion
// that stores the new account, and the logout.
//
// No error text that leaves this module carries a token, a code, the verifier or the client secret:
// every such value is blanked out of the texts (a service may echo what it was sent).
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "services/accounts/records.hpp"

namespace tarnwick::accounts {

// The public client id of the launcher's registration with the Microsoft identity platform.
std::string_view ms_oauth_client_id();

inline constexpr std::string_view ms_login_complete_event = "ms-login-complete";
// Sent with the failure text when a sign-in that reached the listener does not end with an account.
inline constexpr std::string_view ms_login_failed_event = "ms-login-failed";

// The origins of the four services (no trailing slash).
struct MsEndpoints {
  std::string ms_login;
  std::string xbox_auth;
  std::string xsts;
  std::string game_services;
};
// From the address table.
MsEndpoints default_ms_endpoints();

// The client of the sign-in's requests: 60 s in all, 15 s to connect, user agent "Tarnwick/1.0".
http::Client sign_in_http_client();

// MS_CLIENT_SECRET, read now: its value untrimmed when it is set and not blank.
std::optional<std::string> ms_client_secret();

// ---- wire records ----

struct MsTokenResponse {
  std::string access_token;
  std::string token_type;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
  std::uint64_t expires_in = 0;
};
TW_RECORD(MsTokenResponse, access_token, token_type, refresh_token, id_token, expires_in)
TW_RECORD_REQUIRED(MsTokenResponse, "access_token")

struct XblUserAuthProperties {
  std::string AuthMethod = "RPS";
  std::string SiteName = "user.auth.xboxlive.com";
  std::string RpsTicket;
};
TW_RECORD(XblUserAuthProperties, AuthMethod, SiteName, RpsTicket)

struct XblUserAuthRequest {
  std::string RelyingParty = "http://auth.xboxlive.com";
  std::string TokenType = "JWT";
  XblUserAuthProperties Properties;
};
TW_RECORD(XblUserAuthRequest, RelyingParty, TokenType, Properties)

struct XstsAuthProperties {
  std::string SandboxId = "RETAIL";
  std::vector<std::string> UserTokens;
};
TW_RECORD(XstsAuthProperties, SandboxId, UserTokens)

struct XstsAuthRequest {
  std::string RelyingParty = "rp://api.minecraftservices.com/";
  std::string TokenType = "JWT";
  XstsAuthProperties Properties;
};
TW_RECORD(XstsAuthRequest, RelyingParty, TokenType, Properties)

struct McLoginWithXboxRequest {
  std::string identityToken;
};
TW_RECORD(McLoginWithXboxRequest, identityToken)

struct XblXui {
  std::string uhs;
};
TW_RECORD(XblXui, uhs)
TW_RECORD_REQUIRED(XblXui, "uhs")

struct XblClaims {
  std::vector<XblXui> xui;
};
TW_RECORD(XblClaims, xui)
TW_RECORD_REQUIRED(XblClaims, "xui")

// The answer of user authentication and of XSTS authorization.
struct XblResp {
  std::string Token;
  XblClaims DisplayClaims;
};
TW_RECORD(XblResp, Token, DisplayClaims)
TW_RECORD_REQUIRED(XblResp, "Token", "DisplayClaims")

struct McLoginResp {
  std::string access_token;
  std::uint64_t expires_in = 0;
};
TW_RECORD(McLoginResp, access_token, expires_in)
TW_RECORD_REQUIRED(McLoginResp, "access_token", "expires_in")

struct McProfile {
  std::string id;
  std::string name;
};
TW_RECORD(McProfile, id, name)
TW_RECORD_REQUIRED(McProfile, "id", "name")

// ---- one request ----

// The texts of one step: a failure to get an answer, an answer outside 2xx (status, then body), an
// answer that does not read, and the stand-in for a body that cannot be read.
struct StepTexts {
  std::string no_answer;
  std::string refused;
  std::string unreadable;
  std::string no_body;
};
// The sign-in's texts of the step with `label`: the client's text as it is, "<label> error {}: {}",
// "Parse error <label>: {}" and "<no body>".
StepTexts sign_in_step_texts(std::string_view label);

// Sends the request and reads a 2xx answer as T, with the step's texts on failure.
template <class T>
std::expected<T, std::string> exchange_step(const http::Client& client, const http::Request& request,
                                            const StepTexts& texts);

// A POST of a record as compact JSON, keys in declaration order.
template <class T>
http::Request json_post(std::string url, const T& body) {
  http::Request r = http::post(std::move(url));
  http::set_header(r, "Content-Type", "application/json");
  http::set_header(r, "Accept", "application/json");
  r.body = json::to_compact(body);
  return r;
}

// Replaces every occurrence of each non-empty secret in `text` by "***".
std::string redact(std::string text, std::initializer_list<std::string_view> secrets);

// The game session a complete chain gives.
struct McChainResult {
  std::string access_token;  // the game services' token
  McProfile profile;
};

// The chain after user authentication: XSTS, login with Xbox, profile.
struct ChainTexts {
  StepTexts xsts;
  StepTexts login;
  StepTexts profile;
};
std::expected<McChainResult, std::string> finish_xbox_chain(const http::Client& client, const MsEndpoints& endpoints,
                                                            std::string_view xbl_token, std::string_view user_hash,
                                                            const ChainTexts& texts);

// ---- the sign-in ----

// The form of the authorization-code grant, fields in order.
std::vector<std::pair<std::string, std::string>> ms_token_form(std::string_view code, std::string_view code_verifier,
                                                               const std::optional<std::string>& secret);

// Exchanges the code, runs the whole Xbox Live chain and stores the account. The new account's
// record holds only the active record's nickname besides what the sign-in gave, so the entry it
// lands in is chosen by its own game-services uuid and no other account's record is overwritten.
// Any failure stores nothing. Returns the saved record.
std::expected<Profile, std::string> complete_ms_sign_in(const Folders& folders, const MsEndpoints& endpoints,
                                                        std::string_view code, std::string_view code_verifier);

// Clears the Microsoft and game-services fields of the active account.
std::expected<void, std::string> ms_logout(const Folders& folders);

}  // namespace tarnwick::accounts
