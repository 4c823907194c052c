#pragma once
// Skins, capes and head avatars: public textures of any player, cached head avatars, Ely.by and
// OptiFine textures, and the signed-in player's skin library, uploads and capes.
#include "commands/row.hpp"
#include "services/skins/avatars.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/skins/public_textures.hpp"
#include "services/skins/signed_in.hpp"

namespace tarnwick::commands {

// The outside addresses, read when a command runs, with real waits and standard error for the lines.
template <>
struct Inject<skins::Context> {
  static skins::Context get(Env& env, const Call&) {
    skins::Context ctx = skins::default_context();
    ctx.stop = env.stopping.get();
    return ctx;
  }
};

// The signed-in commands also need the data folders (the active account) and the sign-in services.
template <>
struct Inject<skins::SignedIn> {
  static skins::SignedIn get(Env& env, const Call&) {
    skins::Context ctx = skins::default_context();
    ctx.stop = env.stopping.get();
    return {std::move(ctx), env.folders, accounts::default_ms_endpoints()};
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::skin_group {

// A head whose cache file is fresh answers where the call arrives; only the others queue for the
// pool behind the heads that wait for a request.
template <std::optional<std::string> (*Fresh)(const Folders&, std::string_view), Name Key>
bool fresh_head(Env& env, Call& call) {
  if (!call.args.is_object()) return false;
  const auto arg = call.args.find(std::string(Key.view()));
  if (arg == call.args.end() || !arg->is_string()) return false;  // the row itself refuses it
  std::optional<std::string> head = Fresh(env.folders, arg->get_ref<const std::string&>());
  if (!head) return false;
  call.respond.ok(json::to_compact(*head));
  return true;
}

template <Name Key, std::optional<std::string> (*Fresh)(const Folders&, std::string_view)>
constexpr CommandDef head_row(CommandDef def) {
  def.at_once = &fresh_head<Fresh, Key>;
  return def;
}

inline constexpr CommandDef commands[] = {
    row<"get_mc_skin", Kind::async, &skins::get_mc_skin, "uuid">(),
    row<"get_mc_skin_by_username", Kind::async, &skins::get_mc_skin_by_username, "username">(),
    row<"get_mc_cape", Kind::async, &skins::get_mc_cape, "uuid">(),
    row<"get_mc_texture_data_url", Kind::async, &skins::get_mc_texture_data_url, "url">(),
    head_row<"uuid", &skins::fresh_mc_avatar>(row<"get_mc_avatar", Kind::async, &skins::get_mc_avatar, "uuid">()),
    head_row<"username", &skins::fresh_ely_avatar>(
        row<"get_ely_avatar", Kind::async, &skins::get_ely_avatar, "username">()),
    row<"get_ely_skin", Kind::async, &skins::get_ely_skin, "username">(),
    row<"get_ely_cape", Kind::async, &skins::get_ely_cape, "username">(),
    row<"get_optifine_cape", Kind::async, &skins::get_optifine_cape, "username">(),
    row<"list_mc_skins", Kind::async, &skins::list_mc_skins>(),
    row<"list_mc_capes", Kind::async, &skins::list_mc_capes>(),
    row<"set_mc_active_skin", Kind::async, &skins::set_mc_active_skin, "skinId">(),
    row<"set_mc_active_cape", Kind::async, &skins::set_mc_active_cape, "capeId?">(),
    row<"upload_mc_skin", Kind::async, &skins::upload_mc_skin, "filePath", "variant">(),
    row<"apply_mc_skin_by_username", Kind::async, &skins::apply_mc_skin_by_username, "username">(),
};

}  // namespace tarnwick::commands::skin_group
