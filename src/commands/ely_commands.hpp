#pragma once
// Ely.by accounts: password sign-in, logout and the session check.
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

inline constexpr CommandDef commands[] = {
    row<"ely_login_with_password", Kind::async, &ely::ely_login_with_password, "username", "password", "totpToken?">(),
    row<"ely_logout", Kind::async, &ely::ely_logout>(),
    row<"refresh_ely_session", Kind::async, &ely::refresh_ely_session>(),
};

}  // namespace tarnwick::commands::ely_group
