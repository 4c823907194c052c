#pragma once
// A Modrinth version with every version it requires, directly or through others: each once, every
// version after the versions it needs, the requested one last.
#include "core/text.hpp"
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "services/modrinth/client.hpp"

namespace tarnwick::modrinth {

// Version id (exact) to version, for one resolution.
using VersionCache = std::map<std::string, ModrinthVersion, std::less<>>;

// The cached version, or GET <base>/version/<id> stored under the requested id. The pointer stays
// valid until the cache is dropped.
std::expected<const ModrinthVersion*, std::string> fetch_modrinth_version(const http::Client& client,
                                                                          std::string_view api_base,
                                                                          VersionCache& cache, std::string_view id);

// True unless the loader, trimmed, is empty, "vanilla" or "any" (ASCII case ignored).
bool loader_filter_applies(std::string_view loader);

// <base>/project/<id>/version?game_versions=["<game>"] (percent-encoded), with &loaders=["<loader>"]
// when the loader filter applies.
std::string modrinth_project_versions_url(std::string_view api_base, std::string_view project_id,
                                          std::string_view game_version, std::string_view loader);

// One file to download.
struct ModrinthResolvedDownload {
  std::string versionId;
  std::string projectId;
  std::optional<std::string> fileId;  // the chosen file's `id`; left out when Modrinth sent none
  std::string url;
  std::string filename;
  std::optional<std::string> sha1;  // trimmed, lower case; left out of the JSON when absent
  bool skipped = false;
  // The SHA-512 Modrinth publishes, checked by the download; not part of the answer.
  std::optional<std::string> sha512;
};
TW_RECORD(ModrinthResolvedDownload, versionId, projectId, fileId, url, filename, sha1, skipped)
TW_RECORD_OMIT_NONE(ModrinthResolvedDownload)

// Fails with "version_id не может быть пустым" / "game_version не может быть пустым" before any
// request; otherwise with the first request's or listing's error.
std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_dependencies(
    const http::Client& client, std::string_view api_base, std::string_view version_id, std::string_view game_version,
    std::string_view loader);


// A published hash as the checks compare it: trimmed, ASCII lower case; none when blank.
std::optional<std::string> normalized_hash(const std::optional<std::string>& h);

}  // namespace tarnwick::modrinth
