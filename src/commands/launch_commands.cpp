#include "commands/launch_commands.hpp"

#include "services/ely/authlib_injector.hpp"
#include "services/ely/oauth_token.hpp"

namespace tarnwick::commands {

game::MainWindow main_window_of(const Env& env) {
  auto lookup = env.window_of;
  if (!lookup) return {};
  return {[lookup] {
            if (WindowOps* w = lookup("main")) w->hide();
          },
          [lookup] {
            if (WindowOps* w = lookup("main")) w->show_and_focus();
          }};
}

game::LaunchServices launch_services_of(const Env& env) {
  game::LaunchServices s = game::default_launch_services(env.send_event, main_window_of(env));
  s.accounts.renew_ely = [](std::string_view refresh_token) -> std::expected<game::ElyTokens, std::string> {
    auto tokens = ely::exchange_ely_oauth_token(ely::default_endpoints(), "refresh_token", std::nullopt, refresh_token);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    return game::ElyTokens{std::move(tokens->access_token), std::move(tokens->refresh_token)};
  };
  s.authlib_agent = [folders = env.folders] { return ely::ensure_authlib_injector(folders); };
  return s;
}

}  // namespace tarnwick::commands
