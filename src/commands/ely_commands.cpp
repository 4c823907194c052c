#include "commands/ely_commands.hpp"

#include "services/ely/browser_sign_in.hpp"

namespace tarnwick::commands::ely_group {

namespace {

// The listener outlives the call: the context holds copies, never the environment itself.
ely::ElySignInContext sign_in_context(Env& env, const ely::Endpoints& endpoints) {
  return {env.folders, endpoints, env.send_event};
}

}  // namespace

std::string start_ely_oauth(Env& env, const ely::Endpoints& endpoints) {
  return ely::start_ely_oauth(sign_in_context(env, endpoints));
}

std::expected<void, std::string> handle_oauth_callback(Env& env, const ely::Endpoints& endpoints,
                                                       std::string_view code, std::string_view state) {
  return ely::complete_ely_oauth_login(sign_in_context(env, endpoints), code, state);
}

}  // namespace tarnwick::commands::ely_group
