#pragma once
// The account records: one `Profile` per saved account, the store of every saved account, and the
// list line the front end shows.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::accounts {

// One account's record. It holds the refresh and access tokens of the account's sign-ins.
struct Profile {
  std::string nickname;
  std::optional<std::string> ely_username;
  std::optional<std::string> ely_uuid;
  std::optional<std::string> ely_access_token;
  std::optional<std::string> ely_client_token;
  std::optional<std::string> ely_refresh_token;
  std::optional<std::string> ms_access_token;
  std::optional<std::string> ms_refresh_token;
  std::optional<std::string> ms_id_token;
  std::optional<std::string> mc_uuid;
  std::optional<std::string> mc_username;
  std::optional<std::string> mc_access_token;

  bool operator==(const Profile&) const = default;
};
TW_RECORD(Profile, nickname, ely_username, ely_uuid, ely_access_token, ely_client_token, ely_refresh_token,
          ms_access_token, ms_refresh_token, ms_id_token, mc_uuid, mc_username, mc_access_token)
TW_RECORD_REQUIRED(Profile, "nickname")

struct LauncherAccountEntry {
  std::string id;
  Profile profile;

  bool operator==(const LauncherAccountEntry&) const = default;
};
TW_RECORD(LauncherAccountEntry, id, profile)
TW_RECORD_REQUIRED(LauncherAccountEntry, "id", "profile")

// The content of accounts.json.
struct LauncherAccountsStore {
  std::optional<std::string> active_id;
  std::vector<LauncherAccountEntry> accounts;

  bool operator==(const LauncherAccountsStore&) const = default;
};
TW_RECORD(LauncherAccountsStore, active_id, accounts)

struct LauncherAccountListItem {
  std::string id;
  std::string label;
  std::string kind;  // "microsoft", "ely" or "offline"
  bool is_active = false;

  bool operator==(const LauncherAccountListItem&) const = default;
};
TW_RECORD(LauncherAccountListItem, id, label, kind, is_active)

}  // namespace tarnwick::accounts
