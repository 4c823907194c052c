#pragma once
// The game's official version list: fetched from the metadata service, read, sorted newest first,
// and looked up by version id (with the alias of short year-numbered ids such as 26.1).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "core/text_fetch.hpp"

namespace tarnwick::versions {

struct ManifestVersion {
  std::string id;
  std::string type;         // "release", "snapshot", "old_beta", ... verbatim
  std::string url;          // the version description
  std::string releaseTime;  // verbatim, never parsed
};
TW_RECORD(ManifestVersion, id, type, url, releaseTime)
TW_RECORD_REQUIRED(ManifestVersion, "id", "type", "url", "releaseTime")

struct VersionManifest {
  std::vector<ManifestVersion> versions;
};
TW_RECORD(VersionManifest, versions)
TW_RECORD_REQUIRED(VersionManifest, "versions")

// One row of a version list as the front end gets it.
struct VersionListEntry {
  std::string id;
  std::string version_type;
  std::string url;
  std::string release_time;
};
TW_RECORD(VersionListEntry, id, version_type, url, release_time)

inline constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";
inline constexpr std::uint64_t kManifestAttempts = 6;

// Where the manifest comes from and how a retry waits.
struct ManifestSource {
  http::Client client;
  std::string origin;   // the metadata service, no trailing slash
  http::SleepFn sleep;  // empty: the real wait
};
// The shared client and the configured game-meta origin.
ManifestSource default_manifest_source();

std::expected<VersionManifest, std::string> parse_version_manifest(std::string_view text);
// Document order mapped to rows, then sorted by release time descending (byte order, stable).
std::vector<VersionListEntry> manifest_rows(const VersionManifest& manifest);

// The whole list, newest first. Installs carry their own cancel tokens: the download-cancel flag is
// neither read nor cleared, so a cancelled or paused install never fails a list, and a list never
// revives a cancelled install.
std::expected<std::vector<VersionListEntry>, std::string> fetch_version_manifest(const ManifestSource& source);

// The listed id a version id stands for: itself when listed, else for ids from 26 on the newest
// "<a>.<b>.<digits>" release, else the first "<a>.<b>-..." entry.
std::optional<std::string> resolve_manifest_alias(const std::vector<ManifestVersion>& entries,
                                                  std::string_view version_id);

// (listed id, description url) of a version id, alias included.
std::expected<std::pair<std::string, std::string>, std::string> find_manifest_version(
    const ManifestSource& source, std::string_view version_id, std::uint64_t attempts = kManifestAttempts);
std::expected<std::string, std::string> resolve_version_json_url(const ManifestSource& source,
                                                                 std::string_view version_id);

// The commands' bodies.
std::expected<std::vector<VersionListEntry>, std::string> fetch_all_versions(const ManifestSource& source);
std::expected<std::vector<VersionListEntry>, std::string> fetch_vanilla_releases(const ManifestSource& source);

// The first `count` characters (code points) of a UTF-8 text, the whole text when shorter.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace tarnwick::versions
