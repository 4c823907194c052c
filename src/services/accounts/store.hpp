#pragma once
// The accounts store: "profile.json" (the active account's record) and "accounts.json" (every saved
// account) in the launcher data folder.
//
// Both files hold tokens: they are created with mode 0600, written atomically with a ".bak" copy of
// the previous version, and read with that copy as the fallback, so a crash mid-write loses no
// account. Every public operation runs under one process-wide lock (re-entrant, so an operation may
// call another), so no read-change-write sequence loses another's change. Operations that wait for a
// network answer between reading and saving an account (sign-in, renewal) must not hold it across the
// wait: they read an `AccountRef` and later save through `update_account`, which files the change
// under the account it was read from even when another account has become active meanwhile.
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "services/accounts/records.hpp"

namespace tarnwick::accounts {

inline constexpr std::string_view profile_file_name = "profile.json";
inline constexpr std::string_view accounts_file_name = "accounts.json";
inline constexpr std::string_view account_not_found_error = "Аккаунт не найден.";
inline constexpr unsigned account_file_mode = 0600;

// The lock of the two files. Held only around file work, never across a network request.
std::recursive_mutex& accounts_lock();

std::expected<Profile, std::string> read_profile_file(const Folders& folders);
std::expected<void, std::string> write_profile_file(const Folders& folders, const Profile& profile);
std::expected<LauncherAccountsStore, std::string> load_accounts_store(const Folders& folders);
std::expected<void, std::string> save_accounts_store(const Folders& folders, const LauncherAccountsStore& store);

// The active account's record (always from "profile.json"); creates "accounts.json" when missing.
std::expected<Profile, std::string> load_active_profile(const Folders& folders);
// Writes "profile.json" and files the record into the store: the entry with the same mc_uuid, else
// the same ely_uuid, else the active entry; a new active entry when none matches.
std::expected<void, std::string> save_active_profile(const Folders& folders, const Profile& profile);

// The active account as read at one moment: its entry id (none when the store names no active entry)
// and its record.
struct AccountRef {
  std::optional<std::string> id;
  Profile profile;
};
std::expected<AccountRef, std::string> load_active_account(const Folders& folders);

// Applies `change` to the latest stored record of the account `ref` was read from and saves it: the
// entry is updated in accounts.json, and "profile.json" is rewritten only while that account is the
// active one. A ref without an id saves through `save_active_profile`. "Аккаунт не найден." when the
// entry was removed meanwhile. Returns the saved record.
std::expected<Profile, std::string> update_account(const Folders& folders, const AccountRef& ref,
                                                   const std::function<void(Profile&)>& change);

std::string new_account_id();
std::string normalize_account_uuid(std::string_view uuid);
std::string account_label(const Profile& profile);
// "microsoft", "ely" or "offline".
std::string account_kind(const Profile& profile);
// Forgets the record's Microsoft tokens and game-service identity (a sign-out, or another sign-in).
void clear_microsoft_sign_in(Profile& profile);
std::vector<LauncherAccountListItem> summarize_launcher_accounts(const std::vector<LauncherAccountEntry>& entries,
                                                                 const std::optional<std::string>& active_id);
// The list line of the active account, whose record was just saved as `saved`: what a sign-in
// tells the page, which never sees the record's tokens. Built from `saved` alone (without an id)
// when the store cannot be read.
LauncherAccountListItem active_account_summary(const Folders& folders, const Profile& saved);

// The account commands.
std::expected<std::vector<LauncherAccountListItem>, std::string> list_launcher_accounts(const Folders& folders);
std::expected<void, std::string> switch_launcher_account(const Folders& folders, std::string_view account_id);
std::expected<void, std::string> remove_launcher_account(const Folders& folders, std::string_view account_id);
std::expected<void, std::string> add_launcher_account(const Folders& folders, std::optional<std::string_view> nickname);
std::expected<void, std::string> set_profile(const Folders& folders, std::string_view nickname);
// The active profile for the page: both refresh tokens left out.
std::expected<Profile, std::string> get_profile(const Folders& folders);

}  // namespace tarnwick::accounts
