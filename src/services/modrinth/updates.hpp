#pragma once
// Newer versions of a profile's installed content, from Modrinth (by SHA-1) and CurseForge (by
// fingerprint), and the update of the files the player picks, keeping each one's on/off state.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "services/modrinth/client.hpp"
#include "services/modrinth/curseforge.hpp"
#include "services/modrinth/installed.hpp"

namespace tarnwick::modrinth {

// One item to update (the rows of the update check carry the same keys).
struct ApplyProfileContentUpdate {
  std::string filename;
  bool enabled = true;
  std::string latestUrl;
  std::string latestFilename;
  std::optional<std::string> latestSha1;
};
TW_RECORD(ApplyProfileContentUpdate, filename, enabled, latestUrl, latestFilename, latestSha1)
TW_RECORD_REQUIRED(ApplyProfileContentUpdate, "filename", "enabled", "latestUrl", "latestFilename")

// Answers how many updates were applied. Every name is checked before the content folder is made
// or anything is fetched; a failed download ends the command, the updates before it stay applied.
std::expected<std::uint64_t, std::string> apply_profile_content_updates(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category,
    const std::vector<ApplyProfileContentUpdate>& updates);

struct ProfileContentUpdate {
  std::string filename;
  bool enabled = true;
  std::string projectId;
  std::string title;
  std::string currentVersionId;
  std::string currentVersionNumber;
  std::string latestVersionId;
  std::string latestVersionNumber;
  std::string latestUrl;
  std::string latestFilename;
  std::optional<std::string> latestSha1;
};
TW_RECORD(ProfileContentUpdate, filename, enabled, projectId, title, currentVersionId, currentVersionNumber,
          latestVersionId, latestVersionNumber, latestUrl, latestFilename, latestSha1)

struct IncompatibleContentItem {
  std::string filename;
  bool enabled = true;
  std::string title;
  std::optional<std::string> projectId;
};
TW_RECORD(IncompatibleContentItem, filename, enabled, title, projectId)

struct ModrinthUpdateRequest {
  std::vector<std::string> hashes;
  std::string algorithm = "sha1";
  std::vector<std::string> loaders;
  std::vector<std::string> game_versions;
};
TW_RECORD(ModrinthUpdateRequest, hashes, algorithm, loaders, game_versions)

inline constexpr std::size_t modrinth_hash_batch = 96;

using VersionsByHash = std::map<std::string, ModrinthVersion>;

// The profile's game version (trimmed), loader (trimmed, lower case) and content folder; no folder
// when it does not exist.
struct ContentCheck {
  std::string game_version;
  std::string loader;
  std::optional<std::filesystem::path> folder;
};
std::expected<ContentCheck, std::string> prepare_content_check(const Folders& folders, std::string_view profile_id,
                                                               std::string_view category);

// Each installed file read once: its key name's SHA-1 and fingerprint.
struct ScannedContent {
  InstalledHashes hashes;
  FingerprintMap fingerprints;                          // key name to fingerprint
  std::map<std::uint32_t, std::string> names_by_print;  // fingerprint to key name (the later file's)
};
struct ScanFailure {
  std::string sha1_text;  // as the SHA-1 scan words it
  std::string read_text;  // as the CurseForge check words it
};
std::expected<ScannedContent, ScanFailure> scan_content_folder(const std::filesystem::path& dir);

// POST <base>/<path>; the label begins every error text, as modrinth_get_json words them.
std::expected<VersionsByHash, std::string> post_modrinth_version_files(const ContentContext& ctx, std::string_view path,
                                                                       const ModrinthUpdateRequest& body,
                                                                       std::string_view label);

struct ModrinthContentLookup {
  InstalledHashes hashes;
  EnabledStates enabled;
  VersionsByHash current;
  VersionsByHash latest;
};
// Both lookups per batch of at most 96 hashes; the loader only for mods and a loader that filters.
std::expected<ModrinthContentLookup, std::string> lookup_installed_modrinth_versions(
    const ContentContext& ctx, const std::filesystem::path& dir, const InstalledHashes& hashes,
    std::string_view category, std::string_view loader, std::string_view game_version);

std::string modrinth_version_title(const ModrinthVersion& v);
std::vector<ProfileContentUpdate> join_modrinth_updates(const InstalledHashes& hashes, const EnabledStates& enabled,
                                                        const VersionsByHash& current, const VersionsByHash& latest);

bool loader_accepts(const std::vector<std::string>& tags, std::string_view file_name, std::string_view loader);
bool list_contains_ignore_case(const std::vector<std::string>& texts, std::string_view needle);
std::optional<std::string> curseforge_file_sha1(const std::vector<updates::CfFileHash>& hashes);

struct CurseForgeFindings {
  std::vector<ProfileContentUpdate> updates;
  std::vector<IncompatibleContentItem> incompatible;
};
// Pairs the matches of the fingerprints lookup with the scanned files.
CurseForgeFindings pair_curseforge_matches(const updates::CfFingerprintResponse& answer, const ScannedContent& scan,
                                           std::string_view game_version, std::string_view loader,
                                           const EnabledStates& enabled);
std::expected<CurseForgeFindings, std::string> check_curseforge_installed_content(const ContentContext& ctx,
                                                                                  const ScannedContent& scan,
                                                                                  std::string_view game_version,
                                                                                  std::string_view loader,
                                                                                  const EnabledStates& enabled);

// The rows sorted by title (bytes, stable). A failed source is written to standard error; when no
// row remains the command fails with a text naming each failed source.
std::expected<std::vector<ProfileContentUpdate>, std::string> check_profile_content_updates(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category);

// The files Modrinth knows (a current version) for which no version fits the profile (no latest one).
std::vector<IncompatibleContentItem> join_modrinth_incompatible(const InstalledHashes& hashes,
                                                                const EnabledStates& enabled,
                                                                const VersionsByHash& current,
                                                                const VersionsByHash& latest);

// The installed files that do not fit the profile's game version or loader, by Modrinth, by
// CurseForge and, for mods neither source lists, by the jar's own metadata; a file either source
// can update is never listed. Sorted by title (bytes, stable). A failed source is written to
// standard error and left out; a file of the folder that cannot be read fails the check.
std::expected<std::vector<IncompatibleContentItem>, std::string> check_profile_incompatible_content(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category);

}  // namespace tarnwick::modrinth
