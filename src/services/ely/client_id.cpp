// The Ely.by OAuth client id: a build setting (TARNWICK_ELY_OAUTH_CLIENT_ID, checked at configure
// time) that the variable of the same name replaces at run time.
#include "core/dotenv.hpp"
#include "core/text.hpp"
#include "services/ely/browser_sign_in.hpp"

#ifndef TARNWICK_ELY_OAUTH_CLIENT_ID
#error "TARNWICK_ELY_OAUTH_CLIENT_ID must be defined by the build"
#endif

namespace tarnwick::ely {

std::string ely_oauth_client_id() {
  if (auto value = dotenv::get_env("TARNWICK_ELY_OAUTH_CLIENT_ID")) {
    const std::string_view trimmed = text::trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return TARNWICK_ELY_OAUTH_CLIENT_ID;
}

}  // namespace tarnwick::ely
