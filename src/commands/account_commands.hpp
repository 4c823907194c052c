#pragma once
// The saved accounts and the Microsoft sign-in.
#include <optional>
#include <string>
#include <string_view>

#include "commands/row.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/store.hpp"

namespace tarnwick::commands {

// The sign-in services' origins, read from the address table when a command runs.
template <>
struct Inject<accounts::MsEndpoints> {
  static accounts::MsEndpoints get(Env&, const Call&) { return accounts::default_ms_endpoints(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::account_group {

// Starts the sign-in listener with the environment's folders and event sink; answers the address.
std::string start_ms_oauth(Env& env, const accounts::MsEndpoints& endpoints, std::optional<std::string_view> language);

inline constexpr CommandDef commands[] = {
    row<"list_launcher_accounts", Kind::sync, &accounts::list_launcher_accounts>(),
    row<"switch_launcher_account", Kind::sync, &accounts::switch_launcher_account, "accountId">(),
    row<"remove_launcher_account", Kind::sync, &accounts::remove_launcher_account, "accountId">(),
    row<"add_launcher_account", Kind::sync, &accounts::add_launcher_account, "nickname?">(),
    row<"set_profile", Kind::sync, &accounts::set_profile, "nickname">(),
    row<"get_profile", Kind::sync, &accounts::get_profile>(),
    row<"start_ms_oauth", Kind::async, &start_ms_oauth, "language?">(),
    row<"ms_logout", Kind::async, &accounts::ms_logout>(),
};

}  // namespace tarnwick::commands::account_group
