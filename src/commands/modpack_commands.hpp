#pragma once
// Modrinth packs (".mrpack"): import as a new profile, download and import, import into a profile.
#include "commands/row.hpp"
#include "services/modpacks/mrpack_import.hpp"

namespace tarnwick::commands {

// The shared client and the event hub, per call.
template <>
struct Inject<modpacks::MrpackContext> {
  static modpacks::MrpackContext get(Env& env, const Call&) {
    return modpacks::default_mrpack_context(env.folders, env.send_event);
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::modpack_group {

inline constexpr CommandDef commands[] = {
    row<"import_mrpack_as_new_profile", Kind::async, &modpacks::import_mrpack_as_new_profile, "mrpackPath",
        "iconUrl?">(),
    row<"download_modrinth_modpack_and_import", Kind::async, &modpacks::download_modrinth_modpack_and_import, "url",
        "filename", "iconUrl?", "sha1?", "sha512?">(),
    row<"import_mrpack", Kind::async, &modpacks::import_mrpack, "profileId", "mrpackPath">(),
};

}  // namespace tarnwick::commands::modpack_group
