/*
 * Runs the two HTTP calls of an OAuth sign-in: trading a grant for tokens at the platform service,
 * and asking the account service whom an access token belongs to. Each call builds its request,
 * sends it through its own client and lets read_answer turn the reply into a record or a labelled
 * error text.
 */
#include "services/ely/oauth_token.hpp"

#include <nlohmann/json.hpp>

namespace tarnwick::ely {

std::expected<OAuth2TokenResponse, std::string> exchange_ely_oauth_token(const Endpoints& at,
                                                                         std::string_view grant_type,
                                                                         std::optional<std::string_view> code,
                                                                         std::optional<std::string_view> refresh_token) {
  // nlohmann's object keeps its keys sorted, which is the order the platform expects.
  nlohmann::json body = nlohmann::json::object();
  body["grant_type"] = std::string(grant_type);
  body["redirect_uri"] = std::string(oauth_redirect_uri);
  // Absent values leave no key at all: a renewal passes nullopt here, so its body holds just
  // grant_type, redirect_uri and refresh_token.
  if (code) body["code"] = std::string(*code);
  if (refresh_token) body["refresh_token"] = std::string(*refresh_token);
  http::Request req = http::post(at.platform + "/integrations/ely/oauth/token");
  http::set_json_body(req, body);
  return read_answer<OAuth2TokenResponse>(http::send(session_client(), req), "Ely.by OAuth2 token");
}

std::expected<AccountInfo, std::string> fetch_ely_account_info(const Endpoints& at, std::string_view access_token) {
  http::Request req = http::get(at.account + "/api/account/v1/info");
  http::set_bearer(req, access_token);
  return read_answer<AccountInfo>(http::send(session_client(), req), "Ely.by account info");
}

}  // namespace tarnwick::ely
