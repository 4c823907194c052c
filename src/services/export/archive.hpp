#pragma once
// Exporting a profile: the dry run (`preview_export`) and the archive itself (`export_build`), a
// plain ZIP of the chosen files or a ".mrpack" whose "modrinth.index.json" names the files Modrinth
// serves and whose "overrides/" carries the rest.
//
// The archive is written under a temporary name beside the output path and renamed over it only
// when it is complete, so a failed export leaves an existing file at that path as it was. That name
// (".<file name>.<process id>-<8 letters and digits>.part") is removed when the export fails or
// stops; one a killed launcher left behind is removed by the next export into the same folder.
#include <atomic>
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
#include "platform/known_folders.hpp"
#include "services/export/modrinth_plan.hpp"
#include "services/export/selection.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::exporting {

struct ExportPreviewFile {
  std::string path;
  std::uint64_t size = 0;
  std::string source;  // "modrinth" or "override"

  bool operator==(const ExportPreviewFile&) const = default;
};
TW_RECORD(ExportPreviewFile, path, size, source)

struct ExportPreview {
  std::vector<ExportPreviewFile> files;
  std::uint64_t total_bytes = 0;
  std::uint64_t download_bytes = 0;
  std::uint32_t resolved_count = 0;
  std::uint32_t override_count = 0;

  bool operator==(const ExportPreview&) const = default;
};
TW_RECORD(ExportPreview, files, total_bytes, download_bytes, resolved_count, override_count)

struct ExportResult {
  std::string path;
  std::vector<std::string> skipped_files;
  std::uint32_t resolved_count = 0;
  std::uint32_t override_count = 0;

  bool operator==(const ExportResult&) const = default;
};
TW_RECORD(ExportResult, path, skipped_files, resolved_count, override_count)

// The payload of "export-finished": the result's keys in alphabetical order.
struct ExportFinished {
  std::uint32_t override_count = 0;
  std::string path;
  std::uint32_t resolved_count = 0;
  std::vector<std::string> skipped_files;

  bool operator==(const ExportFinished&) const = default;
};
TW_RECORD(ExportFinished, override_count, path, resolved_count, skipped_files)

inline constexpr std::string_view disk_full_error = "Недостаточно места";
inline constexpr std::string_view no_output_dir_error = "No download/desktop dir";
inline constexpr std::string_view invalid_path_error = "Invalid path";
inline constexpr std::string_view export_stopped_error = "Экспорт прерван: лаунчер закрывается";
inline constexpr std::size_t export_copy_buffer_size = 131072;

// The preview: "zip" in any case (trimmed) is a ZIP, anything else or nothing a ".mrpack".
ExportFormat preview_format(const std::optional<std::string>& format);
// The export: "mrpack" in any case (trimmed) is a ".mrpack", anything else a ZIP.
ExportFormat build_format(std::string_view format);

// config.json of the folder; none when it cannot be read.
std::optional<profiles::InstanceConfig> read_build_config(const std::filesystem::path& folder);

// The given path as it stands, else "<name>-<id>.<mrpack|zip>" in Downloads (else Desktop).
std::expected<std::filesystem::path, std::string> export_output_path(ExportFormat format,
                                                                     const std::optional<std::string>& out_path,
                                                                     std::string_view id,
                                                                     const std::optional<profiles::InstanceConfig>& config,
                                                                     const platform::UserFolders& user_folders);

// "modrinth.index.json": sorted keys, two-space indent, no final line break.
std::expected<std::string, std::string> build_mrpack_index(std::string_view id,
                                                           const std::optional<profiles::InstanceConfig>& config,
                                                           const std::vector<ExportDownload>& downloads);

std::expected<ExportPreview, std::string> preview_export(const Folders& folders, const ModrinthLookup& lookup,
                                                         std::string_view build_id,
                                                         const std::vector<std::string>& selected,
                                                         const std::vector<std::string>& ignores,
                                                         const std::optional<std::string>& format);

struct ExportBuildRequest {
  std::string build_id;
  std::vector<std::string> selected;
  std::vector<std::string> ignores;
  std::string format;
  std::optional<std::string> out_path;
};

struct ExportHost {
  ModrinthLookup lookup;
  platform::UserFolders user_folders;
  std::chrono::system_clock::time_point start;  // the time of every entry
  ProgressSink progress;
  std::function<void(const ExportFinished&)> finished;
  // The launcher's stop flag, read between chunks: once set, the export ends and removes its archive.
  const std::atomic<bool>* stop = nullptr;
};

// Removes the temporary archives in `folder` that no export running now owns: those of this process
// that no export holds, those of a process that has ended, and those of the form without a process id.
void sweep_stale_parts(const std::filesystem::path& folder);

std::expected<ExportResult, std::string> export_build(const Folders& folders, const ExportHost& host,
                                                      const ExportBuildRequest& request);

}  // namespace tarnwick::exporting
