#pragma once
// The signed-in Microsoft player's skins and capes at the Minecraft services: the access token and
// its one renewal, the profile's lists, and the skin and cape changes.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/skins/fetch.hpp"

namespace tarnwick::skins {

// The whole failure text of a services request answered 401; compared for equality only.
inline constexpr std::string_view kTokenExpired = "MC_TOKEN_EXPIRED";

// What the signed-in commands need: the skins context, the data folders and the sign-in services.
struct SignedIn {
  Context ctx;
  Folders folders;
  accounts::MsEndpoints ms;
};

// The stored token (used as stored) when it is not blank, else a fresh Microsoft sign-in's.
std::expected<std::string, std::string> current_mc_access_token(const SignedIn& s);
// A fresh token after the services refused the stored one; stored in the active account.
std::expected<std::string, std::string> renew_mc_access_token(const SignedIn& s);

std::expected<McAuthProfile, std::string> fetch_mc_auth_profile(const SignedIn& s, const std::string& token);
McAuthSkin normalize_mc_skin(McAuthSkin skin);
McAuthCape normalize_mc_cape(McAuthCape cape);
std::expected<std::vector<McAuthSkin>, std::string> fetch_mc_skins(const SignedIn& s, const std::string& token);
std::expected<std::vector<McAuthCape>, std::string> fetch_mc_capes(const SignedIn& s, const std::string& token);
std::expected<std::vector<McAuthCape>, std::string> fetch_mc_capes_with_refresh(const SignedIn& s);

// POST /minecraft/profile/skins {"url","variant"}.
std::expected<void, std::string> change_mc_skin(const SignedIn& s, const std::string& token, std::string_view url,
                                                std::string_view variant);

// Commands.
std::expected<std::vector<McAuthSkin>, std::string> list_mc_skins(const SignedIn& s);
std::expected<std::vector<McAuthCape>, std::string> list_mc_capes(const SignedIn& s);
std::expected<std::string, std::string> set_mc_active_skin(const SignedIn& s, std::string_view skin_id);
std::expected<std::vector<McAuthCape>, std::string> set_mc_active_cape(const SignedIn& s,
                                                                       std::optional<std::string_view> cape_id);
std::expected<std::string, std::string> upload_mc_skin(const SignedIn& s, std::string_view file_path,
                                                       std::string_view variant);
// Null for a blank name, a player who cannot be found and a player without a skin; every other
// failure stays a failure.
std::expected<std::optional<std::string>, std::string> apply_mc_skin_by_username(const SignedIn& s,
                                                                                 std::string_view username);

}  // namespace tarnwick::skins
