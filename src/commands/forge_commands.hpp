#pragma once
// Forge and NeoForge: installing a build through its own installer.
#include "commands/row.hpp"
#include "services/loaders/forge_install.hpp"

namespace tarnwick::commands {

// The install's folders, HTTP/1.1 client, event hub, origins and process runner, read per call.
template <>
struct Inject<loaders::ForgeInstallContext> {
  static loaders::ForgeInstallContext get(Env& env, const Call&) {
    return loaders::default_forge_install_context(env.folders, env.send_event);
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::forge_group {

inline constexpr CommandDef commands[] = {
    row<"install_forge", Kind::async, &loaders::install_forge, "versionId", "installerUrl">(),
    row<"install_neoforge", Kind::async, &loaders::install_neoforge, "versionId">(),
};

}  // namespace tarnwick::commands::forge_group
