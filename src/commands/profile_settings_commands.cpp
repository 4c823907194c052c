/*
 * Reads the stored build presets and returns them sorted, passing a read error on unchanged.
 */
#include "commands/profile_settings_commands.hpp"

#include <algorithm>

namespace tarnwick::commands::profile_settings_group {

std::expected<std::vector<profiles::BuildPreset>, std::string> list_build_presets(const Folders& folders) {
  auto file = profiles::read_build_presets(folders);
  if (!file) return std::unexpected(file.error());
  std::stable_sort(file->presets.begin(), file->presets.end(),
                   [](const profiles::BuildPreset& a, const profiles::BuildPreset& b) { return a.created_at > b.created_at; });
  // The list is a member of a local, so without the move it would be copied.
  return std::move(file->presets);
}

}  // namespace tarnwick::commands::profile_settings_group
