/*
 * Connects the export service to the command layer. The preview passes its arguments straight on
 * and has no Env, so it sends no events. The real export also gives the service the user's
 * folders, the caller's time, a stop signal and two callbacks that turn progress and result into
 * window events. In both, the service's error text goes back to the caller unchanged.
 */
#include "commands/export_commands.hpp"

#include "platform/known_folders.hpp"

namespace tarnwick::commands::export_group {

std::expected<exporting::ExportPreview, std::string> preview_export(const Folders& folders, std::string_view build_id,
                                                                    std::vector<std::string> selected,
                                                                    std::vector<std::string> ignores,
                                                                    std::optional<std::string> format) {
  return exporting::preview_export(folders, exporting::default_modrinth_lookup(), build_id, selected, ignores, format);
}

std::expected<exporting::ExportResult, std::string> export_build(Env& env, std::string_view build_id,
                                                                 std::vector<std::string> selected,
                                                                 std::vector<std::string> ignores,
                                                                 std::string_view format,
                                                                 std::optional<std::string> out_path,
                                                                 std::chrono::system_clock::time_point now) {
  auto send = [&env](std::string_view event, const auto& payload) {
    // Without an event sink the payload is not serialized and the export runs on silently.
    if (env.send_event) env.send_event(event, json::to_compact(payload));
  };
  // Filled by position, so the order must match the fields of ExportHost. The callbacks refer to
  // this frame's `send`, so they must not be called after this function returns.
  exporting::ExportHost host{
      exporting::default_modrinth_lookup(),
      platform::user_folders(),
      now,
      [&](const exporting::ExportProgress& p) { send(export_progress_event, p); },
      [&](const exporting::ExportFinished& f) { send(export_finished_event, f); },
      env.stopping.get(),
  };
  return exporting::export_build(
      env.folders, host,
      exporting::ExportBuildRequest{std::string(build_id), std::move(selected), std::move(ignores), std::string(format),
                                    std::move(out_path)});
}

}  // namespace tarnwick::commands::export_group
