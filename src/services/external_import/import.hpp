#pragma once
// Importing one instance of another launcher as a new profile: its metadata gives the profile's
// name, game version and loader, its files are copied into the new profile, and a nested game
// folder is lifted into the profile's own layout. The other launcher's files are only read.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/external_import/launchers.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::external_import {

inline constexpr std::string_view external_import_progress_event = "external-import-progress";

// Receives the import's phases: "start", "copy", "layout", "done" (current and total 1), or "error"
// with the failure's text once the new profile was removed.
using ImportProgressSink = std::function<void(const settings::ImportProgressPayload&)>;

struct ExternalImportRequest {
  ExternalLauncherType launcher_type = ExternalLauncherType::unknown;
  std::optional<std::string_view> base_path;
  std::string_view instance_path;
  std::optional<std::string_view> display_name;
  std::optional<std::string_view> loader;
  std::optional<std::string_view> game_version;
  std::optional<std::string_view> icon_path;
};

// Creates the profile and fills it; a failed copy or layout step removes the profile again.
std::expected<profiles::ProfileSummary, std::string> import_selected_external_instance(
    const Folders& folders, const LauncherHomes& homes, const ExternalImportRequest& request,
    const ImportProgressSink& progress, std::chrono::system_clock::time_point now);

// Copies the instance's top-level files and folders into the profile folder, leaving out the
// instance's own "config.json" and "settings.json" so the profile keeps its identity and settings.
std::expected<void, std::string> copy_external_instance(const std::filesystem::path& instance,
                                                        const std::filesystem::path& profile);

}  // namespace tarnwick::external_import
