/*
 * Runs the import of one instance from another launcher by packing the command's arguments into a
 * request and passing the service's progress on as window events.
 */
#include "commands/external_import_commands.hpp"

#include "core/json.hpp"

namespace tarnwick::commands::external_import_group {

std::expected<profiles::ProfileSummary, std::string> import_selected_external_instance(
    Env& env, const external_import::LauncherHomes& homes, external_import::ExternalLauncherType launcher_type,
    std::optional<std::string_view> base_path, std::string_view instance_path,
    std::optional<std::string_view> display_name, std::optional<std::string_view> loader,
    std::optional<std::string_view> game_version, std::optional<std::string_view> icon_path,
    std::chrono::system_clock::time_point now) {
  // Filled by position: the last four values share one type, so swapping two of them would still
  // compile.
  const external_import::ExternalImportRequest request{launcher_type, base_path,    instance_path, display_name,
                                                       loader,        game_version, icon_path};
  auto progress = [&env](const settings::ImportProgressPayload& payload) {
    // With no event sink, progress is dropped and the import carries on.
    if (env.send_event) env.send_event(external_import::external_import_progress_event, json::to_compact(payload));
  };
  return external_import::import_selected_external_instance(env.folders, homes, request, progress, now);
}

}  // namespace tarnwick::commands::external_import_group
