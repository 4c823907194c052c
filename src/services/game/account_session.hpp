#pragma once
// The identity a launch starts the game with: the active account's Ely.by session checked and
// renewed, a Microsoft account's game-services session renewed (a cached one as fallback), or an
// offline start under a name-derived uuid; accounts that cannot be used stop the launch with a
// fixed text after a decision record.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/required.hpp"
#include "services/accounts/ms_session.hpp"
#include "services/launch/arguments.hpp"
#include "services/launch/libraries.hpp"

namespace tarnwick::game {

using LaunchAuth = launch::LaunchAuthValues;

inline constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";
inline constexpr std::string_view kMsBlockedText =
    "Не удалось обновить сессию Microsoft ({}). Войдите снова через Microsoft на вкладке Аккаунты.";
inline constexpr std::string_view kMsSessionUnavailable = "сессия Microsoft недоступна";
inline constexpr std::string_view kOfflineJoinText =
    "Войти в мир друга нельзя в офлайн-режиме. Войдите через Microsoft или Ely на вкладке Аккаунты.";
inline constexpr std::string_view kElySessionExpired = "Сессия истекла, войдите заново.";

// Tokens of an Ely.by renewal.
struct ElyTokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
};

// The services the account step talks to.
struct AccountServices {
  http::Client client;         // the Ely.by check
  std::string ely_auth_origin;  // "/auth/validate" there
  std::string game_services_origin;  // "/minecraft/profile" there
  // The Ely.by OAuth exchange of a refresh token.
  Required<std::function<std::expected<ElyTokens, std::string>(std::string_view refresh_token)>> renew_ely;
  // The Microsoft chain for the active account: a session, nothing when it holds no tokens, or a text.
  Required<std::function<std::expected<std::optional<accounts::McGameSession>, std::string>()>> renew_ms;
};
// The launcher's own: the sign-in client, the address table's origins, the Ely.by exchange through
// the platform service and the Microsoft renewal against the address table's sign-in services, both
// on the accounts of `folders`.
AccountServices default_account_services(const Folders& folders);

// What the decision records and the join rule need of the launch.
struct SessionRequest {
  std::string version_id;
  std::optional<std::string> server_address;  // as given
  bool joining = false;
  std::vector<std::filesystem::path> record_targets;
};

struct AccountSession {
  LaunchAuth auth;
  std::string auth_mode;  // "microsoft", "ely", "offline"
  bool has_access_token = false;
  bool needs_agent = false;  // an Ely.by start: the authlib-injector agent is needed
};

std::expected<AccountSession, std::string> prepare_account_session(const Folders& folders,
                                                                   const AccountServices& services,
                                                                   const SessionRequest& request,
                                                                   const launch::LineSink& log);

// The uuid of an offline player name: SipHash-1-3 with a zero key over "OfflinePlayer:<name>" and a
// 0xFF byte, laid out as a version-4-looking uuid.
std::string offline_player_uuid(std::string_view name);
// A uuid of 32 characters without "-" written 8-4-4-4-12; any other value as it is.
std::string dashed_uuid(std::string_view uuid);
void apply_ms_session_to_launch_auth(LaunchAuth& auth, std::string_view name, std::string_view uuid,
                                     std::string_view token);

}  // namespace tarnwick::game
