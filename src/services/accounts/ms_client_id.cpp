// The public client id, a build setting (TARNWICK_MS_OAUTH_CLIENT_ID, checked at configure time).
#include "services/accounts/ms_exchange.hpp"

#ifndef TARNWICK_MS_OAUTH_CLIENT_ID
#error "TARNWICK_MS_OAUTH_CLIENT_ID must be defined by the build"
#endif

namespace tarnwick::accounts {

std::string_view ms_oauth_client_id() { return TARNWICK_MS_OAUTH_CLIENT_ID; }

}  // namespace tarnwick::accounts
