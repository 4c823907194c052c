#pragma once
// The game versions offered per loader: the official rows filtered by the snapshot and alpha
// switches, narrowed to what the Fabric or Quilt metadata service lists, or joined with the custom
// versions of the versions folder for the plain game. And NeoForge's build list document, fetched
// directly or through the platform service's fetch proxy.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/versions/manifest.hpp"

namespace tarnwick::versions {

// One entry of a Fabric or Quilt metadata service's game-version list; other keys are skipped.
struct LoaderMetaGameVersion {
  std::string version;
};
TW_RECORD(LoaderMetaGameVersion, version)
TW_RECORD_REQUIRED(LoaderMetaGameVersion, "version")

inline constexpr std::string_view kFabricGamePath = "/v2/versions/game";
inline constexpr std::string_view kQuiltGamePath = "/v3/versions/game";

// Where the lists come from: the manifest's source (its client and retry wait serve the loader
// lists too) and the two metadata origins.
struct LoaderListSource {
  ManifestSource manifest;
  std::string fabric_origin;
  std::string quilt_origin;
};
LoaderListSource default_loader_list_source();

// The rows for `loader` (matched without regard to case): "vanilla", "fabric" or "quilt". Forge and
// NeoForge are refused before anything is fetched; every other name after the manifest.
std::expected<std::vector<VersionListEntry>, std::string> fetch_versions_for_loader(const Folders& folders,
                                                                                    const LoaderListSource& source,
                                                                                    std::string_view loader,
                                                                                    bool show_snapshots,
                                                                                    bool show_alpha);

// The custom rows of the versions folder, by id descending: folders holding <name>.json that are no
// loader installation, and either carry the ".custom" marker or are not named by an official id.
std::expected<std::vector<VersionListEntry>, std::string> list_custom_version_rows(
    const Folders& folders, const std::set<std::string, std::less<>>& known_ids);

// A custom row's release time: the file time in the manifest's own form ("2024-06-13T08:24:03+00:00",
// UTC, whole seconds), so custom and official rows sort together by their real times; nothing for a
// time before 1970.
std::optional<std::string> release_time_text(std::filesystem::file_time_type time);

// ---- NeoForge's build list -----------------------------------------------------------------------

// Below the repository origin (which already names the "releases" repository).
inline constexpr std::string_view kNeoForgeMetadataPath = "/net/neoforged/neoforge/maven-metadata.xml";
// NeoForge's first line (47.1.x, for 1.20.1 only) is its own artifact, versions "1.20.1-47.1.106".
inline constexpr std::string_view kNeoForgeFirstLineGame = "1.20.1";
inline constexpr std::string_view kNeoForgeFirstLineMetadataPath = "/net/neoforged/forge/maven-metadata.xml";

struct NeoForgeSource {
  http::Client client;
  std::string maven_origin;
  http::SleepFn sleep;  // empty: the real wait
};
NeoForgeSource default_neoforge_source();

// The metadata text as received (any 2xx body). When the direct fetch fails, the same address goes
// through the platform proxy; both failing gives "Ошибка загрузки NeoForge metadata: {}; через
// серверный прокси: {}". The download-cancel flag is neither read nor cleared.
std::expected<std::string, std::string> fetch_neoforge_maven_metadata(const NeoForgeSource& source,
                                                                      std::string_view path = kNeoForgeMetadataPath);

}  // namespace tarnwick::versions
