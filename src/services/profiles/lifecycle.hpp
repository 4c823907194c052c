#pragma once
// Creating, renaming, deleting a profile and moving it to another game version.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/staged.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::profiles {

// Makes a new profile folder (named after `name`, with "-1", "-2", ... while taken) holding
// config.json, settings.json, mods, resourcepacks, shaderpacks and, when `icon_source_path` names
// something, icon.png. Nothing already written is removed when a later step fails.
std::expected<ProfileSummary, std::string> create_profile(const Folders& folders, std::string name,
                                                          std::string game_version, std::string loader,
                                                          std::optional<std::string> loader_version,
                                                          std::optional<std::string> icon_source_path,
                                                          std::optional<settings::InstanceSettings> initial_settings,
                                                          std::chrono::system_clock::time_point now);

// Stores the new display name and renames the folder after it when it can; a folder that cannot be
// renamed keeps its name.
std::expected<void, std::string> rename_profile(const Folders& folders, std::string_view id, std::string name);

// Removes the profile's folder, clearing the selection first when it names this profile.
std::expected<void, std::string> delete_profile(const Folders& folders, std::string_view id);
// The same, for the command: the profile leaves the list in the call's turn, its files are removed
// off the main thread.
std::expected<Staged<void>, std::string> stage_delete_profile(const Folders& folders, std::string_view id);

// Moves the profile to another game version (and loader version): lifts nested game data into the
// folder, clears the Fabric and Quilt cache of remapped jars and rewrites config.json.
std::expected<ProfileSummary, std::string> change_profile_version(const Folders& folders, std::string_view id,
                                                                  std::string_view game_version,
                                                                  std::optional<std::string_view> loader_version);

}  // namespace tarnwick::profiles
