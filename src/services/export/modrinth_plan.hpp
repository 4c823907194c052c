#pragma once
// Which chosen files of a ".mrpack" export Modrinth serves: each candidate below mods/,
// resourcepacks/ or shaderpacks/ is hashed with SHA-1, the hashes are looked up in batches of 96,
// and every recognised file becomes a download the index names instead of a file the archive
// carries. Nothing here fails: whatever goes wrong leaves those files as overrides.
#include "core/text.hpp"
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "services/export/selection.hpp"

namespace tarnwick::exporting {

struct ModrinthFileHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
};
TW_RECORD(ModrinthFileHashes, sha1, sha512)

struct ModrinthVersionFile {
  std::string url;
  bool primary = false;
  ModrinthFileHashes hashes;
};
TW_RECORD(ModrinthVersionFile, url, primary, hashes)

struct ModrinthVersion {
  std::vector<ModrinthVersionFile> files;
};
TW_RECORD(ModrinthVersion, files)

// Where the lookups go: the Modrinth API origin (the address table's row) and the user agent.
struct ModrinthLookup {
  http::Client client;
  std::string api_origin;
  std::string user_agent;
};
// The shared client, the address table's origin and "Tarnwick/2.0.0 (<contact>)".
ModrinthLookup default_modrinth_lookup();

// POST <origin>/v2/version_files for one batch of SHA-1 texts, through the Modrinth service's lookup
// with this lookup's client and user agent: each known hash with its version (only its files read).
std::expected<std::map<std::string, ModrinthVersion>, std::string> modrinth_versions_by_sha1(
    const ModrinthLookup& lookup, const std::vector<std::string>& hashes);

inline constexpr std::size_t modrinth_batch_size = 96;

struct ExportDownload {
  std::string index_path;
  std::string sha1;
  std::string sha512;
  std::vector<std::string> downloads;  // exactly one address
  std::uint64_t file_size = 0;

  bool operator==(const ExportDownload&) const = default;
};

struct ExportResolution {
  std::vector<ExportDownload> downloads;  // sorted by index path, each index path once
  std::set<std::string> resolved;         // relative paths the archive does not carry
};

// The payload of "export-progress".
struct ExportProgress {
  std::uint64_t bytes_written = 0;
  std::string current_file;
  std::uint64_t total_bytes = 0;

  bool operator==(const ExportProgress&) const = default;
};
TW_RECORD(ExportProgress, bytes_written, current_file, total_bytes)

// Receives progress; empty sends nothing.
using ProgressSink = std::function<void(const ExportProgress&)>;

inline constexpr std::string_view hashing_phase_text = "Хеширование модов…";
inline constexpr std::string_view lookup_phase_text = "Поиск на Modrinth…";

void emit_export_progress(const ProgressSink& sink, std::uint64_t total, std::string_view current,
                          std::uint64_t written);


bool is_modrinth_candidate_path(std::string_view relative);
// "\" to "/", a final ".disabled" (any case) removed.
std::string mrpack_index_path(std::string_view relative);
const ModrinthVersionFile* find_version_file_by_sha1(const ModrinthVersion& version, std::string_view hash);

// "SHA1 read {}: {}" / "SHA512 read {}: {}" on a read failure.
std::expected<std::string, std::string> sha1_file_hex(const std::filesystem::path& path);
std::expected<std::string, std::string> sha512_file_hex(const std::filesystem::path& path);

// A disabled file (".disabled") is never planned as a download: the installing launcher would
// enable it. It stays an override under its own name.
ExportResolution resolve_export_files(const std::vector<ExportFile>& files, const ModrinthLookup& lookup,
                                      const ProgressSink& progress);

}  // namespace tarnwick::exporting
