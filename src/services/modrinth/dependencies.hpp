#pragma once
// A Modrinth version with every version it requires, directly or through others: each once, every
// version after the versions it needs, the requested one last.
#include "core/text.hpp"
#include <expected>
#include <functional>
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

// Loaders whose builds run another loader's mods beside their own (names as Modrinth and CurseForge
// write them). The page reads the same table, written into its generated types.
struct LoaderAlsoRuns {
  std::string_view loader;
  std::string_view also;
};
inline constexpr LoaderAlsoRuns loaders_also_run[] = {{"quilt", "fabric"}};

// The loaders whose mods a build with `loader` runs, as Modrinth and CurseForge name them: none when
// the loader filter does not apply; a Quilt build runs Fabric mods too, so ["quilt", "fabric"];
// otherwise the loader alone, trimmed. Every lookup and every file check asks this one list.
std::vector<std::string> loaders_of_build(std::string_view loader);

// <base>/project/<id>/version?game_versions=["<game>"] (percent-encoded), with
// &loaders=[the build's loaders] when the loader filter applies.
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

// A project that already has a file in the target folder: that file's key name and SHA-1, and the
// version Modrinth knows the file as.
struct InstalledProject {
  std::string filename;
  std::string sha1;
  ModrinthVersion version;
  std::vector<std::string> copies;  // every key name of the project's files there, `filename` first
};
using InstalledProjects = std::map<std::string, InstalledProject, std::less<>>;  // by project id
// The target folder's projects, learnt when the first dependency asks (the answer stays the
// resolution's), or the error that kept them from being learnt.
using InstalledProjectsSource = std::function<std::expected<InstalledProjects, std::string>()>;

// Fails with "version_id не может быть пустым" / "game_version не может быть пустым" before any
// request; otherwise with the first request's or listing's error.
//
// With `installed` (an install into a folder), a required dependency whose project already has a
// file there is that file: listed as present (skipped, its own name and version) and not followed
// further, since the loader loads one copy of a mod; updating it is the update check's job. A
// version that declares an installed project incompatible fails the resolution, naming the file.
std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_dependencies(
    const http::Client& client, std::string_view api_base, std::string_view version_id, std::string_view game_version,
    std::string_view loader, const InstalledProjectsSource* installed);


// A published hash as the checks compare it: trimmed, ASCII lower case; none when blank.
std::optional<std::string> normalized_hash(const std::optional<std::string>& h);

}  // namespace tarnwick::modrinth
