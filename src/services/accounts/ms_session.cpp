/*
 * Turns the Microsoft tokens stored in an account into a game session, one step at a time:
 * Microsoft token, Xbox Live token with its user hash, then the rest of the chain.
 * ensure_ms_minecraft_session drives this and reads the account first, because the same AccountRef
 * is passed by reference through each refresh and into the final save. A successful refresh
 * replaces the profile inside it, so a second refresh in the same run starts from the newly saved
 * tokens. Failures travel back as text in std::unexpected.
 */
#include "services/accounts/ms_session.hpp"

#include "core/http.hpp"
#include "core/text.hpp"

namespace tarnwick::accounts {

namespace {

// An empty string counts as missing, so a blank stored token takes the same path as an absent one.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

StepTexts renewal_texts(std::string_view request_label, std::string_view answer_label) {
  const std::string req(request_label), ans(answer_label);
  return {"Ошибка запроса " + req + ": {}", ans + " вернул ошибку {}: {}", "Ошибка разбора ответа " + req + ": {}",
          "<тело ответа недоступно>"};
}

// The active account, or, when the store cannot be read, the record of profile.json alone; an empty
// record when neither reads (it then holds no tokens to renew).
AccountRef active_account_or_empty(const Folders& folders) {
  if (auto account = load_active_account(folders)) return std::move(*account);
  if (auto profile = read_profile_file(folders)) return AccountRef{std::nullopt, std::move(*profile)};
  return {};
}

}  // namespace

std::expected<std::string, std::string> refresh_ms_token_of(const Folders& folders, const MsEndpoints& endpoints,
                                                            AccountRef& account) {
  const Profile& record = account.profile;
  if (!present(record.ms_refresh_token)) return std::unexpected(std::string(no_ms_refresh_token_error));
  const std::string refresh_token = *record.ms_refresh_token;
  const std::optional<std::string> secret = ms_client_secret();

  // The redirect_uri repeats the value of ms_redirect_uri in ms_oauth.hpp as a literal, so a
  // change to one has to be made in both.
  std::vector<std::pair<std::string, std::string>> form = {
      {"client_id", std::string(ms_oauth_client_id())},
      {"refresh_token", refresh_token},
      {"grant_type", "refresh_token"},
      {"redirect_uri", "http://localhost:1420"},
  };
  if (secret) form.emplace_back("client_secret", *secret);
  http::Request request = http::post(endpoints.ms_login + "/oauth20_token.srf");
  http::set_form_body(request, form);
  http::set_header(request, "Accept", "application/json");
  const StepTexts texts{"Ошибка обновления Microsoft токена: {}", "MS OAuth2 refresh error {}: {}",
                        "Parse error MS OAuth2 refresh: {}", "<no body>"};
  auto tokens = exchange_step<MsTokenResponse>(sign_in_http_client(), request, texts);
  if (!tokens) return std::unexpected(redact(std::move(tokens.error()), {refresh_token, secret.value_or("")}));

  // The access token is always replaced, but the refresh and id tokens change only when the answer
  // carries non-empty ones; otherwise the stored ones stay usable.
  auto saved = update_account(folders, account, [&](Profile& p) {
    p.ms_access_token = tokens->access_token;
    if (present(tokens->refresh_token)) p.ms_refresh_token = tokens->refresh_token;
    if (present(tokens->id_token)) p.ms_id_token = tokens->id_token;
  });
  // A failed save fails the whole refresh even though new tokens arrived, and account.profile
  // keeps its earlier contents.
  if (!saved) return std::unexpected(saved.error());
  account.profile = std::move(*saved);
  return tokens->access_token;
}

std::expected<std::string, std::string> refresh_ms_token(const Folders& folders, const MsEndpoints& endpoints) {
  AccountRef account = active_account_or_empty(folders);
  return refresh_ms_token_of(folders, endpoints, account);
}

// The pair holds the token first and the user hash second, the order in which the caller hands
// them to finish_xbox_chain.
std::expected<std::pair<std::string, std::string>, std::string> xbox_live_user_authenticate(
    const MsEndpoints& endpoints, std::string_view ms_access_token) {
  XblUserAuthRequest body;
  body.Properties.RpsTicket = "d=" + std::string(ms_access_token);
  auto answer = exchange_step<XblResp>(http::shared_http_client(),
                                       json_post(endpoints.xbox_auth + "/user/authenticate", body),
                                       renewal_texts("Xbox Live user/authenticate", "Xbox Live user/authenticate"));
  if (!answer) return std::unexpected(redact(std::move(answer.error()), {ms_access_token}));
  // front() on an empty vector is undefined behaviour, so this check must stay ahead of the return
  // below.
  if (answer->DisplayClaims.xui.empty())
    return std::unexpected(std::string("Xbox Live ответ не содержит DisplayClaims.xui[0].uhs"));
  return std::pair{std::move(answer->Token), std::move(answer->DisplayClaims.xui.front().uhs)};
}

std::expected<std::optional<McGameSession>, std::string> ensure_ms_minecraft_session(const Folders& folders,
                                                                                     const MsEndpoints& endpoints) {
  AccountRef account = active_account_or_empty(folders);
  const bool has_refresh = present(account.profile.ms_refresh_token);
  const std::optional<std::string> stored_access =
      present(account.profile.ms_access_token) ? account.profile.ms_access_token : std::nullopt;

  std::string ms_token;
  // Refreshing comes first even when an access token is stored; that token is the fallback if the
  // refresh fails. The refresh error is returned only when there is nothing to fall back on.
  if (has_refresh) {
    auto refreshed = refresh_ms_token_of(folders, endpoints, account);
    if (refreshed) ms_token = std::move(*refreshed);
    else if (stored_access) ms_token = *stored_access;
    else return std::unexpected(std::move(refreshed.error()));
  } else if (stored_access) {
    ms_token = *stored_access;
  } else {
    // This is a success holding no session, which callers must tell apart from an error.
    return std::optional<McGameSession>();
  }

  auto xbl = xbox_live_user_authenticate(endpoints, ms_token);
  if (!xbl) {
    const std::string first_error = std::move(xbl.error());
    // The status is visible here only as text, so the retry depends on the error wording of
    // renewal_texts keeping the code. An error without "401", or an account without a refresh
    // token, ends here.
    if (!has_refresh || first_error.find("401") == std::string::npos) return std::unexpected(first_error);
    auto again = refresh_ms_token_of(folders, endpoints, account);
    // Whichever part of the single retry fails, the caller gets the first Xbox Live error, which
    // is why it was moved out before xbl is reassigned.
    if (!again) return std::unexpected(first_error);
    ms_token = std::move(*again);
    xbl = xbox_live_user_authenticate(endpoints, ms_token);
    if (!xbl) return std::unexpected(first_error);
  }

  const ChainTexts texts{renewal_texts("XSTS authorize", "XSTS authorize"),
                         renewal_texts("Minecraft login_with_xbox", "Minecraft login_with_xbox"),
                         renewal_texts("Minecraft profile", "Minecraft profile")};
  auto chain = finish_xbox_chain(http::shared_http_client(), endpoints, xbl->first, xbl->second, texts);
  if (!chain) return std::unexpected(redact(std::move(chain.error()), {ms_token}));

  // Filed under the account this renewal started from; a failure here loses only the new fields.
  (void)update_account(folders, account, [&](Profile& p) {
    p.mc_username = chain->profile.name;
    p.mc_uuid = chain->profile.id;
    p.mc_access_token = chain->access_token;
  });
  // Built from the chain's answer and not from the saved record, so the session is returned even
  // when the save fails. All three fields are strings, so a swapped order would still compile.
  return std::optional<McGameSession>(McGameSession{chain->access_token, chain->profile.id, chain->profile.name});
}

}  // namespace tarnwick::accounts
