/*
 * Declares the import commands together with the two specializations their table relies on. Inject
 * supplies the launcher homes from the system, so the page never passes them, and TsType gives the
 * page's type for a launcher. Both must stay above the table, because its rows are instantiated
 * there.
 */
#pragma once
// Importing from other launchers: their usual folders, the list of their instances and the import
// of one instance as a new profile.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/row.hpp"
#include "commands/seams.hpp"
#include "services/external_import/import.hpp"
#include "services/external_import/launchers.hpp"
#include "services/external_import/listing.hpp"

namespace tarnwick::commands {

template <>
struct Inject<external_import::LauncherHomes> {
  // Neither the environment nor the call matters here: the homes come from the system alone.
  static external_import::LauncherHomes get(Env&, const Call&) { return external_import::system_launcher_homes(); }
};

template <>
struct ts::TsType<external_import::ExternalLauncherType> {
  static std::string name(Registry&) {
    std::string out;
    // Builds a union of quoted texts. The first one opens with a bare quote, later ones with a
    // separator before it: texts a and b would give "a" | "b".
    for (std::string_view t : external_import::launcher_type_texts) out += (out.empty() ? "\"" : " | \"") + std::string(t) + "\"";
    return out;
  }
};

}  // namespace tarnwick::commands

namespace tarnwick::commands::external_import_group {

// Runs the import in its task, sending "external-import-progress" to every window.
std::expected<profiles::ProfileSummary, std::string> import_selected_external_instance(
    Env& env, const external_import::LauncherHomes& homes, external_import::ExternalLauncherType launcher_type,
    std::optional<std::string_view> base_path, std::string_view instance_path,
    std::optional<std::string_view> display_name, std::optional<std::string_view> loader,
    std::optional<std::string_view> game_version, std::optional<std::string_view> icon_path,
    std::chrono::system_clock::time_point now);

// The names follow the order of the parameters the page supplies. The import function has ten
// parameters but seven names, since env, homes and now are filled in by the command layer. A
// trailing "?" marks an optional one.
inline constexpr CommandDef commands[] = {
    row<"default_external_launcher_path", Kind::sync, &external_import::default_external_launcher_path,
        "launcherType">(),
    row<"list_importable_instances", Kind::sync, &external_import::list_importable_instances, "launcherType",
        "basePath?">(),
    row<"import_selected_external_instance", Kind::async, &import_selected_external_instance, "launcherType",
        "basePath?", "instancePath", "displayName?", "loader?", "gameVersion?", "iconPath?">(),
};

}  // namespace tarnwick::commands::external_import_group
