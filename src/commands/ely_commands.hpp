#pragma once
// Ely.by accounts: the browser and password sign-ins, logout and the session check.
#include <expected>
#include <string>
#include <string_view>

#include "commands/row.hpp"
#include "services/ely/client.hpp"
#include "services/ely/sessions.hpp"

namespace tarnwick::commands {

// The auth server, account service and platform addresses, read when a command runs.
template <>
struct Inject<ely::Endpoints> {
  static ely::Endpoints get(Env&, const Call&) { return ely::default_endpoints(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::ely_group {

// Starts the browser sign-in with the environment's folders and event sink; answers the address.
std::string start_ely_oauth(Env& env, const ely::Endpoints& endpoints);
// Completes a browser sign-in whose redirect the caller received itself.
std::expected<void, std::string> handle_oauth_callback(Env& env, const ely::Endpoints& endpoints,
                                                       std::string_view code, std::string_view state);

inline constexpr CommandDef commands[] = {
    row<"start_ely_oauth", Kind::async, &start_ely_oauth>(),
    row<"handle_oauth_callback", Kind::async, &handle_oauth_callback, "code", "state">(),
    row<"ely_login_with_password", Kind::async, &ely::ely_login_with_password, "username", "password", "totpToken?">(),
    row<"ely_logout", Kind::async, &ely::ely_logout>(),
    row<"refresh_ely_session", Kind::async, &ely::refresh_ely_session>(),
};

}  // namespace tarnwick::commands::ely_group
