/*
 * Turns an authorization code into a stored account and clears that sign-in again on logout. The
 * completion sends the code to the token endpoint, passes the token through Xbox Live user
 * authentication and then through the XSTS, game login and profile chain, each step feeding its
 * token to the next. One shared helper sends each request and sorts its failures, and the error
 * texts of the steps are redacted before they are returned. Only after the last exchange is the
 * accounts lock taken and the record saved, so slow network calls never hold it.
 */
#include "services/accounts/ms_exchange.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/dotenv.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/accounts/store.hpp"

namespace tarnwick::accounts {


MsEndpoints default_ms_endpoints() {
  using services::Service;
  using services::service_url;
  return {service_url(Service::ms_login), service_url(Service::xbox_auth), service_url(Service::xsts),
          service_url(Service::game_services)};
}

http::Client sign_in_http_client() {
  http::ClientConfig config;
  config.total_timeout = std::chrono::seconds(60);
  config.connect_timeout = std::chrono::seconds(15);
  config.user_agent = "Tarnwick/1.0";
  return http::Client(std::move(config));
}

std::optional<std::string> ms_client_secret() {
  auto value = dotenv::get_env("MS_CLIENT_SECRET");
  // A blank value counts as unset, so the token form then carries no client_secret field at all.
  if (!value || text::is_blank(*value)) return std::nullopt;
  return value;
}

// Failures are told apart by how far the exchange came: no answer, a status outside 2xx, a body
// that could not be read, or JSON that does not fit T. The texts quote the service's own body, so
// callers must redact them before passing them on.
template <class T>
std::expected<T, std::string> exchange_step(const http::Client& client, const http::Request& request,
                                            const StepTexts& texts) {
  auto response = http::send(client, request);
  if (!response) return std::unexpected(text::fill(texts.no_answer, response.error()));
  if (!response->success()) {
    const std::string body = response->body_error ? std::string(texts.no_body) : http::body_text(*response);
    return std::unexpected(text::fill(texts.refused, http::status_text(response->status), body));
  }
  if (response->body_error) return std::unexpected(text::fill(texts.unreadable, *response->body_error));
  auto record = json::from_text<T>(http::body_text(*response));
  if (!record) return std::unexpected(text::fill(texts.unreadable, record.error()));
  return std::move(*record);
}

// The template's body is visible only here, so each record type used with it from another source
// file needs its own instantiation in this list, or linking fails.
template std::expected<MsTokenResponse, std::string> exchange_step(const http::Client&, const http::Request&,
                                                                   const StepTexts&);
template std::expected<XblResp, std::string> exchange_step(const http::Client&, const http::Request&,
                                                           const StepTexts&);
template std::expected<McLoginResp, std::string> exchange_step(const http::Client&, const http::Request&,
                                                               const StepTexts&);
template std::expected<McProfile, std::string> exchange_step(const http::Client&, const http::Request&,
                                                             const StepTexts&);

// The search resumes three characters on, just behind the inserted stars, so it ends even for a
// secret made of stars. With the secret "xy", "a=xy;b=xy" is changed at 2 and then at 8 and
// becomes "a=***;b=***".
std::string redact(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    // An empty text is found at every position and would insert stars without end. Callers rely on
    // this skip when they pass "" for a token they do not have.
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

// Each step needs the token of the one before, so the first failure ends the chain. The list of
// secrets to blank out grows with the chain, from one token after XSTS to three after the profile
// request.
std::expected<McChainResult, std::string> finish_xbox_chain(const http::Client& client, const MsEndpoints& endpoints,
                                                            std::string_view xbl_token, std::string_view user_hash,
                                                            const ChainTexts& texts) {
  XstsAuthRequest xsts_request;
  xsts_request.Properties.UserTokens = {std::string(xbl_token)};
  auto xsts = exchange_step<XblResp>(client, json_post(endpoints.xsts + "/xsts/authorize", xsts_request), texts.xsts);
  if (!xsts) return std::unexpected(redact(std::move(xsts.error()), {xbl_token}));

  // The user hash of the user authentication, whatever the XSTS answer claims.
  McLoginWithXboxRequest login_request{text::fill("XBL3.0 x={};{}", user_hash, xsts->Token)};
  auto login = exchange_step<McLoginResp>(
      client, json_post(endpoints.game_services + "/authentication/login_with_xbox", login_request), texts.login);
  if (!login) return std::unexpected(redact(std::move(login.error()), {xbl_token, xsts->Token}));

  http::Request profile_request = http::get(endpoints.game_services + "/minecraft/profile");
  http::set_bearer(profile_request, login->access_token);
  auto profile = exchange_step<McProfile>(client, profile_request, texts.profile);
  if (!profile) return std::unexpected(redact(std::move(profile.error()), {xbl_token, xsts->Token, login->access_token}));
  return McChainResult{std::move(login->access_token), std::move(*profile)};
}

// By the OAuth rules the redirect address must equal the one in the authorize request, and the
// verifier must be the one whose challenge was sent there, or the code is refused.
std::vector<std::pair<std::string, std::string>> ms_token_form(std::string_view code, std::string_view code_verifier,
                                                               const std::optional<std::string>& secret) {
  std::vector<std::pair<std::string, std::string>> form = {
      {"client_id", std::string(ms_oauth_client_id())},
      {"redirect_uri", "http://localhost:1420"},
      {"grant_type", "authorization_code"},
      {"code", std::string(code)},
      {"code_verifier", std::string(code_verifier)},
  };
  if (secret) form.emplace_back("client_secret", *secret);
  return form;
}

namespace {

// A record a sign-in may take over: no identity of its own, and either no name (the first record of
// a fresh launcher) or the game name of this sign-in (the account this player signed out of).
bool stands_in_for(const Profile& old, const Profile& signed_in) {
  // One field that is set and not blank is enough to keep the record; a field holding only blanks
  // counts as unset.
  for (auto field : {&Profile::ely_uuid, &Profile::ely_access_token, &Profile::ms_access_token,
                     &Profile::ms_refresh_token, &Profile::ms_id_token, &Profile::mc_uuid, &Profile::mc_access_token})
    if (old.*field && !text::is_blank(*(old.*field))) return false;
  if (text::is_blank(old.nickname)) return true;
  // The comparison ignores surrounding blanks but not case: " Alex " matches "Alex", "alex" does
  // not. ms_logout leaves a nameless account under its game name, which is what makes this match
  // possible later.
  return signed_in.mc_username && text::trim(old.nickname) == text::trim(*signed_in.mc_username);
}

// Tells whether the store already has an entry with this game uuid, both sides normalized first.
// Taking over the active record in that case would leave two entries for one game account. A store
// that does not load, or a sign-in without a uuid, answers false.
bool has_game_account(const Folders& folders, const Profile& signed_in) {
  auto store = load_accounts_store(folders);
  if (!store || !signed_in.mc_uuid) return false;
  const std::string key = normalize_account_uuid(*signed_in.mc_uuid);
  return std::any_of(store->accounts.begin(), store->accounts.end(), [&](const LauncherAccountEntry& e) {
    return e.profile.mc_uuid && normalize_account_uuid(*e.profile.mc_uuid) == key;
  });
}

}  // namespace

StepTexts sign_in_step_texts(std::string_view label) {
  // In the second text the first gap takes the status and the second the body, in the order
  // exchange_step fills them.
  return {"{}", std::string(label) + " error {}: {}", "Parse error " + std::string(label) + ": {}", "<no body>"};
}

// Each network failure returns before the accounts store is touched. The lock taken further down
// is held until the return, so choosing the entry and saving it are one step for other holders of
// that lock.
std::expected<Profile, std::string> complete_ms_sign_in(const Folders& folders, const MsEndpoints& endpoints,
                                                        std::string_view code, std::string_view code_verifier) {
  const std::optional<std::string> secret = ms_client_secret();
  // Without a secret this is an empty view, which redact skips.
  const std::string_view secret_text = secret ? std::string_view(*secret) : std::string_view();

  const http::Client token_client = sign_in_http_client();
  http::Request token_request = http::post(endpoints.ms_login + "/oauth20_token.srf");
  http::set_form_body(token_request, ms_token_form(code, code_verifier, secret));
  http::set_header(token_request, "Accept", "application/json");
  auto tokens = exchange_step<MsTokenResponse>(token_client, token_request,
                                               sign_in_step_texts("MS OAuth2 token"));
  if (!tokens) return std::unexpected(redact(std::move(tokens.error()), {code, code_verifier, secret_text}));

  const std::string ms_token = tokens->access_token;
  auto scrub = [&](std::string text) {
    // The copies made by value_or live until this whole expression ends, so the views onto them
    // stay valid during the call. `tokens` must keep its values for as long as scrub is in use.
    return redact(std::move(text), {code, code_verifier, secret_text, ms_token,
                                    tokens->refresh_token.value_or(""), tokens->id_token.value_or("")});
  };

  const http::Client client = sign_in_http_client();
  XblUserAuthRequest xbl_request;
  xbl_request.Properties.RpsTicket = "d=" + ms_token;
  auto xbl = exchange_step<XblResp>(client, json_post(endpoints.xbox_auth + "/user/authenticate", xbl_request),
                                    sign_in_step_texts("XBL authenticate"));
  if (!xbl) return std::unexpected(scrub(std::move(xbl.error())));
  // The record check asks only that the list is present, so it can be empty; front() below needs
  // at least one entry.
  if (xbl->DisplayClaims.xui.empty()) return std::unexpected(std::string("No UHS in XBL response"));

  const ChainTexts texts{sign_in_step_texts("XSTS authorize"), sign_in_step_texts("MC login_with_xbox"),
                         sign_in_step_texts("MC profile")};
  auto chain = finish_xbox_chain(client, endpoints, xbl->Token, xbl->DisplayClaims.xui.front().uhs, texts);
  if (!chain) return std::unexpected(scrub(std::move(chain.error())));

  // A fresh record: the active account's nickname, and only what this sign-in gave. A blank nickname
  // becomes the game name, so that signing out later leaves an account that still has a name.
  std::lock_guard lock(accounts_lock());
  Profile profile;
  // A failed load is not an error here: the record then has no nickname yet and gets the game
  // name.
  auto active = load_active_account(folders);
  if (active) profile.nickname = active->profile.nickname;
  if (text::is_blank(profile.nickname)) profile.nickname = chain->profile.name;
  profile.ms_access_token = ms_token;
  profile.ms_refresh_token = tokens->refresh_token;
  profile.ms_id_token = tokens->id_token;
  profile.mc_uuid = chain->profile.id;
  profile.mc_username = chain->profile.name;
  profile.mc_access_token = chain->access_token;
  // Signing in from a nameless record, or again from the account this player signed out of, takes
  // that record over instead of leaving it beside a new one.
  if (active && active->id && stands_in_for(active->profile, profile) && !has_game_account(folders, profile)) {
    // Replaces the whole record of that entry, so nothing of the old one is mixed into the new
    // sign-in.
    if (auto saved = update_account(folders, *active, [&](Profile& p) { p = profile; }); !saved)
      return std::unexpected(saved.error());
    return profile;
  }
  if (auto saved = save_active_profile(folders, profile); !saved) return std::unexpected(saved.error());
  return profile;
}

std::expected<void, std::string> ms_logout(const Folders& folders) {
  std::lock_guard lock(accounts_lock());
  auto profile = load_active_profile(folders);
  if (!profile) return std::unexpected(profile.error());
  // The account stays, named by its game name when it has no nickname of its own.
  if (text::is_blank(profile->nickname) && profile->mc_username) profile->nickname = std::string(text::trim(*profile->mc_username));
  // Must come after the naming above, which still reads the game name from this record.
  clear_microsoft_sign_in(*profile);
  return save_active_profile(folders, *profile);
}

}  // namespace tarnwick::accounts
