#pragma once
// Installing game versions and checking their files.
#include "commands/row.hpp"
#include "services/install/console_line.hpp"
#include "services/install/integrity.hpp"
#include "services/install/vanilla.hpp"

namespace tarnwick::commands {

// The install's folders, client, event hub and origins, read from the service table per call.
template <>
struct Inject<install::InstallContext> {
  static install::InstallContext get(Env& env, const Call& call) {
    auto ctx = install::default_install_context(env.folders, env.send_event);
    ctx.asked_at = call.cancels_seen;
    return ctx;
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::install_group {

inline constexpr CommandDef commands[] = {
    row<"install_version", Kind::async, &install::install_version, "versionId", "versionUrl">(),
    row<"install_local_version", Kind::async, &install::install_local_version, "versionId">(),
    row<"check_version_files_integrity", Kind::async, &install::check_version_files_integrity, "versionId",
        "versionUrl?">(),
};

}  // namespace tarnwick::commands::install_group
