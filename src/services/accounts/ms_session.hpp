#pragma once
// The Microsoft session renewal: a fresh game-services token from the tokens kept in the active
// account, for a launch or the skin services.
//
// A renewal reads the active account once, at its start, and files everything it obtains under that
// account (by its entry id), also when another account becomes active or renews meanwhile.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/folders.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/store.hpp"

namespace tarnwick::accounts {

struct McGameSession {
  std::string access_token;  // the game services' token
  std::string uuid;          // the player's id as the game services write it
  std::string name;
};

inline constexpr std::string_view no_ms_refresh_token_error =
    "Нет Microsoft refresh token. Войдите снова через Microsoft на вкладке Аккаунты.";

// Exchanges the active account's refresh token for new Microsoft tokens and saves them before
// answering the new access token.
std::expected<std::string, std::string> refresh_ms_token(const Folders& folders, const MsEndpoints& endpoints);
// The same for the account `account` was read from; `account.profile` becomes the saved record.
std::expected<std::string, std::string> refresh_ms_token_of(const Folders& folders, const MsEndpoints& endpoints,
                                                            AccountRef& account);

// The Xbox Live user token and the user hash for a Microsoft access token.
std::expected<std::pair<std::string, std::string>, std::string> xbox_live_user_authenticate(
    const MsEndpoints& endpoints, std::string_view ms_access_token);

// Renews the whole chain for the active account; nothing when it holds no Microsoft tokens.
std::expected<std::optional<McGameSession>, std::string> ensure_ms_minecraft_session(const Folders& folders,
                                                                                     const MsEndpoints& endpoints);

}  // namespace tarnwick::accounts
