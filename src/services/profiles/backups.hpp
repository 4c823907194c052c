#pragma once
// Profile backups: one ZIP archive per backup in <game folder>/backups/<profile id>, its manifest
// "tarnwick-backup.json" as the first entry, the listing, removal and the restore as a new profile.
//
// An archive is written under a temporary name and gets its final name only when it is complete,
// claimed exclusively ("<stamp>.zip", else "<stamp>_<4 letters or digits>.zip"), so a failed or
// killed backup never shows in the listing and two backups of one second get two names.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "core/staged.hpp"
#include "platform/opener.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::profiles {

inline constexpr std::string_view backup_manifest_name = "tarnwick-backup.json";

struct BackupManifest {
  std::uint32_t version = 1;
  std::string profile_id;
  std::string profile_name;
  std::uint64_t created_at = 0;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;

  bool operator==(const BackupManifest&) const = default;
};
TW_RECORD(BackupManifest, version, profile_id, profile_name, created_at, game_version, loader, loader_version)
TW_RECORD_REQUIRED(BackupManifest, "version", "profile_id", "profile_name", "created_at", "game_version", "loader")

// One archive as the front end sees it.
struct BackupInfo {
  std::string id;          // the file name without ".zip"
  std::string profile_id;  // the id asked about
  std::uint64_t created_at = 0;
  std::uint64_t size_bytes = 0;
  std::string path;
  std::string profile_name;  // from the manifest; "" when it cannot be read

  bool operator==(const BackupInfo&) const = default;
};
TW_RECORD(BackupInfo, id, profile_id, created_at, size_bytes, path, profile_name)

// The payload of "profile-backup-progress".
struct BackupProgress {
  std::string profile_id;
  std::uint64_t bytes_written = 0;
  std::uint64_t total_bytes = 0;
  std::string current_file;

  bool operator==(const BackupProgress&) const = default;
};
TW_RECORD(BackupProgress, profile_id, bytes_written, total_bytes, current_file)

// The payload of "profile-backup-finished".
struct BackupFinished {
  std::string profile_id;
  BackupInfo backup;

  bool operator==(const BackupFinished&) const = default;
};
TW_RECORD(BackupFinished, profile_id, backup)

struct BackupSourceFile {
  std::string relative;  // '/' separated
  std::filesystem::path absolute;
  std::uint64_t size = 0;
};

// <game folder>/backups/<id>; "Папка сборки не найдена" for an id that is no plain folder name.
std::expected<std::filesystem::path, std::string> profile_backups_dir(const Folders& folders,
                                                                      std::string_view profile_id);

// "YYYY-MM-DD_HH-MM-SS" in UTC.
std::string backup_timestamp(std::uint64_t unix_seconds);

// True when the first component of the path is logs, cache, .cache or crash-reports (ASCII case
// ignored).
bool is_backup_excluded(std::string_view relative);

// Appends every regular file below `folder` (depth first, in listing order) to `out`. Links are
// never followed; excluded paths are left out.
std::expected<void, std::string> collect_backup_files(const std::filesystem::path& folder,
                                                      const std::filesystem::path& root,
                                                      std::vector<BackupSourceFile>& out);

// The profile folder's config.json, without the ".bak" fallback.
std::expected<InstanceConfig, std::string> read_plain_instance_config(const std::filesystem::path& profile_dir);

// The archive's description; nothing when the path is not a regular file.
std::optional<BackupInfo> read_backup_info(std::string_view profile_id, const std::filesystem::path& archive);

using BackupProgressSink = std::function<void(const BackupProgress&)>;

// Writes a new backup of the profile and describes it. `now` names the backup and its manifest.
std::expected<BackupInfo, std::string> create_profile_backup(const Folders& folders, std::string_view profile_id,
                                                             std::chrono::system_clock::time_point now,
                                                             const BackupProgressSink& progress);

std::expected<std::vector<BackupInfo>, std::string> list_profile_backups(const Folders& folders,
                                                                         std::string_view profile_id);
std::expected<std::filesystem::path, std::string> locate_backup_archive(const Folders& folders,
                                                                        std::string_view profile_id,
                                                                        std::string_view backup_id);
std::expected<void, std::string> delete_profile_backup(const Folders& folders, std::string_view profile_id,
                                                       std::string_view backup_id);
std::expected<void, std::string> open_profile_backups_folder(const Folders& folders, std::string_view profile_id,
                                                             const platform::Opener& opener);
// A new profile "<name> (бэкап)" with the archive's files. Only names that pass the containment
// check of safe_path are written; the archive's config.json never replaces the new identity.
std::expected<ProfileSummary, std::string> restore_profile_backup_as_new(const Folders& folders,
                                                                         std::string_view profile_id,
                                                                         std::string_view backup_id,
                                                                         std::chrono::system_clock::time_point now);
// The same, for the command: the archive is found in the call's turn, restored off the main thread.
std::expected<Staged<ProfileSummary>, std::string> stage_restore_profile_backup_as_new(
    const Folders& folders, std::string_view profile_id, std::string_view backup_id,
    std::chrono::system_clock::time_point now);

}  // namespace tarnwick::profiles
