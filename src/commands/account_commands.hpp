#pragma once
// The saved accounts and the Microsoft sign-in.
#include "commands/row.hpp"
#include "services/accounts/store.hpp"

namespace tarnwick::commands::account_group {

inline constexpr CommandDef commands[] = {
    row<"list_launcher_accounts", Kind::sync, &accounts::list_launcher_accounts>(),
    row<"switch_launcher_account", Kind::sync, &accounts::switch_launcher_account, "accountId">(),
    row<"remove_launcher_account", Kind::sync, &accounts::remove_launcher_account, "accountId">(),
    row<"add_launcher_account", Kind::sync, &accounts::add_launcher_account, "nickname?">(),
    row<"set_profile", Kind::sync, &accounts::set_profile, "nickname">(),
    row<"get_profile", Kind::sync, &accounts::get_profile>(),
};

}  // namespace tarnwick::commands::account_group
