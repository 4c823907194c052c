/*
 * Runs a profile backup and reports it as events while the caller waits for the result.
 */
#include "commands/profile_maintenance_commands.hpp"

#include "core/json.hpp"

namespace tarnwick::commands::profile_maintenance_group {

std::expected<profiles::BackupInfo, std::string> create_profile_backup(Env& env, std::string_view profile_id,
                                                                       std::chrono::system_clock::time_point now) {
  // Without a `send_event` callback the backup still runs, silently.
  auto send = [&env](std::string_view event, const auto& payload) {
    if (env.send_event) env.send_event(event, json::to_compact(payload));
  };
  auto info = profiles::create_profile_backup(
      env.folders, profile_id, now, [&](const profiles::BackupProgress& p) { send(backup_progress_event, p); });
  // A failed backup sends no finished event; its error reaches the caller only through the return
  // value.
  if (info) send(backup_finished_event, profiles::BackupFinished{std::string(profile_id), *info});
  return info;
}

}  // namespace tarnwick::commands::profile_maintenance_group
