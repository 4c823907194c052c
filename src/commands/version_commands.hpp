#pragma once
// The game version lists.
#include "commands/row.hpp"
#include "services/versions/manifest.hpp"

namespace tarnwick::commands {

// The manifest's origin and client, read from the service table when a command runs.
template <>
struct Inject<versions::ManifestSource> {
  static versions::ManifestSource get(Env&, const Call&) { return versions::default_manifest_source(); }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::version_group {

inline constexpr CommandDef commands[] = {
    row<"fetch_all_versions", Kind::async, &versions::fetch_all_versions>(),
    row<"fetch_vanilla_releases", Kind::async, &versions::fetch_vanilla_releases>(),
};

}  // namespace tarnwick::commands::version_group
