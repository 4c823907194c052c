#include "commands/account_commands.hpp"

#include "services/accounts/ms_oauth.hpp"

namespace tarnwick::commands::account_group {

std::string start_ms_oauth(Env& env, const accounts::MsEndpoints& endpoints, std::optional<std::string_view> language) {
  // The listener outlives the call: it takes copies, never the environment itself.
  accounts::MsSignInContext context{env.folders, endpoints, env.send_event};
  return accounts::start_ms_oauth(context, language);
}

}  // namespace tarnwick::commands::account_group
