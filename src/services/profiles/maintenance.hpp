#pragma once
// Looking after a whole profile: the copy under a new id, its saved worlds, how its disk space is
// split over its folders, and the clean-up of scratch folders.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "core/staged.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::profiles {

// One saved world of a profile's "saves" folder.
struct WorldInfo {
  std::string name;
  std::string path;
  std::uint64_t sizeBytes = 0;
  std::optional<std::uint64_t> lastPlayed;  // Unix seconds

  bool operator==(const WorldInfo&) const = default;
};
TW_RECORD(WorldInfo, name, path, sizeBytes, lastPlayed)

struct DiskUsageFolder {
  std::string id;
  std::string name;
  std::uint64_t sizeBytes = 0;
  std::uint32_t fileCount = 0;
  bool cleanable = false;

  bool operator==(const DiskUsageFolder&) const = default;
};
TW_RECORD(DiskUsageFolder, id, name, sizeBytes, fileCount, cleanable)

struct DiskUsageReport {
  std::uint64_t totalBytes = 0;
  std::vector<DiskUsageFolder> folders;

  bool operator==(const DiskUsageReport&) const = default;
};
TW_RECORD(DiskUsageReport, totalBytes, folders)

struct CleanupResult {
  std::uint64_t freedBytes = 0;
  std::vector<std::string> removed;

  bool operator==(const CleanupResult&) const = default;
};
TW_RECORD(CleanupResult, freedBytes, removed)

// Copies the folder `source` into `target` (created with its parents). Names of `skip` are passed
// over at the top level only, compared without regard to ASCII case. Links are never followed, so a
// link loop cannot make the copy endless and nothing outside `source` is copied. Nothing is copied,
// and nothing created, when `source` is no folder. The first failure ends the copy. Errors:
// "Не удалось создать папку {}: {}", "Ошибка чтения {}: {}", "Не удалось скопировать {} → {}: {}".
std::expected<void, std::string> copy_profile_tree(const std::filesystem::path& source,
                                                   const std::filesystem::path& target,
                                                   std::span<const std::string_view> skip);

// A full copy of the profile, named "<name> (копия)", under a new id: its version and loader, its
// settings, icon and every file but the top-level logs, crash-reports, .cache and cache. The
// copy's config.json with the new id is written last, and a copy that fails is removed again, so
// no failure leaves two folders that claim one id.
std::expected<ProfileSummary, std::string> duplicate_profile(const Folders& folders, std::string_view profile_id,
                                                             std::chrono::system_clock::time_point now);

// The same, for the command: the source is checked in the call's turn, the copy is made off the
// main thread.
std::expected<Staged<ProfileSummary>, std::string> stage_duplicate_profile(const Folders& folders,
                                                                           std::string_view profile_id,
                                                                           std::chrono::system_clock::time_point now);

// The worlds of the profile's "saves" folder, last played first.
std::expected<std::vector<WorldInfo>, std::string> list_profile_worlds(const Folders& folders,
                                                                       std::string_view profile_id);

// The sizes of the profile's main folders, largest first, and "other" for the rest.
std::expected<DiskUsageReport, std::string> get_profile_disk_usage(const Folders& folders,
                                                                   std::string_view profile_id);

// The same, for the command: the folder is checked in the call's turn, measured off the main thread.
std::expected<Staged<DiskUsageReport>, std::string> stage_profile_disk_usage(const Folders& folders,
                                                                             std::string_view profile_id);

// Deletes the chosen scratch folders (the default list when `targets` is absent) and reports what
// was freed. Targets are matched against the folder's entries without regard to ASCII case.
std::expected<CleanupResult, std::string> cleanup_profile(const Folders& folders, std::string_view profile_id,
                                                          std::optional<std::vector<std::string>> targets);

}  // namespace tarnwick::profiles
