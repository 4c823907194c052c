#pragma once
// The mod loaders: their version lists and their installs. One row a command; a loader's install
// joins the table as one more row.
#include "commands/install_commands.hpp"
#include "commands/row.hpp"
#include "services/loaders/fabric_install.hpp"
#include "services/loaders/version_lists.hpp"

namespace tarnwick::commands {

// The lists' client and origins, and the loader repositories, read from the service table per call.
template <>
struct Inject<loaders::LoaderListSources> {
  static loaders::LoaderListSources get(Env&, const Call&) { return loaders::default_loader_list_sources(); }
};
template <>
struct Inject<loaders::LoaderOrigins> {
  static loaders::LoaderOrigins get(Env&, const Call&) { return loaders::default_loader_origins(); }
};

template <>
struct ts::TsType<versions::LoaderVersionChannel> {
  static std::string name(Registry&) { return R"("stable" | "beta" | "alpha")"; }
};
// The channel key is left out of a row that has none.
template <>
struct ts::TsType<versions::LoaderVersionEntry> {
  static std::string name(Registry& r) {
    const std::string body = "  version: string;\n  channel?: " + type_of<versions::LoaderVersionChannel>(r) + ";\n";
    auto [it, inserted] = r.records.try_emplace("LoaderVersionEntry", body);
    if (!inserted && it->second != body) r.conflicts.push_back("LoaderVersionEntry");
    return "LoaderVersionEntry";
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::loader_group {

inline constexpr CommandDef commands[] = {
    row<"fetch_fabric_loaders", Kind::async, &loaders::fetch_fabric_loaders, "gameVersion">(),
    row<"fetch_quilt_loaders", Kind::async, &loaders::fetch_quilt_loaders, "gameVersion">(),
    row<"fetch_forge_versions", Kind::async, &loaders::fetch_forge_versions>(),
    row<"fetch_forge_builds_for_game", Kind::async, &loaders::fetch_forge_builds_for_game, "gameVersion">(),
    row<"fetch_neoforge_versions", Kind::async, &loaders::fetch_neoforge_versions>(),
    row<"fetch_neoforge_builds_for_game", Kind::async, &loaders::fetch_neoforge_builds_for_game, "gameVersion">(),
    row<"install_fabric", Kind::async, &loaders::install_fabric, "gameVersion", "loaderVersion">(),
    row<"install_quilt", Kind::async, &loaders::install_quilt, "gameVersion", "loaderVersion?">(),
};

}  // namespace tarnwick::commands::loader_group
