#pragma once
// The loader version lists the front end offers before an install: Fabric and Quilt loader
// versions of one game version, Forge's promoted build per game version and every Forge build of
// one game version, and the NeoForge versions with their game versions. Nothing is cached; every
// call asks the service again.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/text_fetch.hpp"
#include "services/versions/loader_versions.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::loaders {

// ---- the services' answers -----------------------------------------------------------------------

struct FabricLoaderInfo {
  std::string version;
  std::uint32_t build = 0;
  bool stable = false;
};
TW_RECORD(FabricLoaderInfo, version, build, stable)
TW_RECORD_REQUIRED(FabricLoaderInfo, "version")

struct FabricLoaderEntry {
  FabricLoaderInfo loader;
};
TW_RECORD(FabricLoaderEntry, loader)
TW_RECORD_REQUIRED(FabricLoaderEntry, "loader")

struct QuiltLoaderInfo {
  std::string version;
  std::int32_t build = 0;
};
TW_RECORD(QuiltLoaderInfo, version, build)
TW_RECORD_REQUIRED(QuiltLoaderInfo, "version")

struct QuiltLoaderEntry {
  QuiltLoaderInfo loader;
};
TW_RECORD(QuiltLoaderEntry, loader)
TW_RECORD_REQUIRED(QuiltLoaderEntry, "loader")

// promotions_slim.json: "<game>-latest" and "<game>-recommended" to a build number.
struct ForgePromotionsSlim {
  std::map<std::string, std::string> promos;
};
TW_RECORD(ForgePromotionsSlim, promos)
TW_RECORD_REQUIRED(ForgePromotionsSlim, "promos")

// ---- the answers of the commands -----------------------------------------------------------------

struct ForgeBuild {
  std::string id;  // <game>-forge-<build>, the id install_forge expects
  std::string mc_version;
  std::string forge_build;
  std::string installer_url;
};
TW_RECORD(ForgeBuild, id, mc_version, forge_build, installer_url)

struct NeoForgeBuild {
  std::string id;  // <game>-neoforge-<version>
  std::string mc_version;
  std::string neoforge_build;
  std::string installer_url;
};
TW_RECORD(NeoForgeBuild, id, mc_version, neoforge_build, installer_url)

// ---- where the lists come from -------------------------------------------------------------------

inline constexpr std::string_view kFabricLoaderPath = "/v2/versions/loader/";
inline constexpr std::string_view kQuiltLoaderPath = "/v3/versions/loader/";
inline constexpr std::string_view kForgePromotionsPath = "/maven/net/minecraftforge/forge/promotions_slim.json";
inline constexpr std::string_view kForgeGroupPath = "/net/minecraftforge/forge";
inline constexpr std::string_view kNeoForgeGroupPath = "/net/neoforged/neoforge";
inline constexpr std::uint64_t kListAttempts = 6;
inline constexpr std::size_t kExcerptChars = 200;

struct LoaderListSources {
  http::Client client;
  http::SleepFn sleep;  // empty: the real wait
  std::string fabric_meta;
  std::string quilt_meta;
  std::string forge_files;
  std::string forge_mirror;
  std::string forge_maven;
  versions::NeoForgeSource neoforge;
};
// The shared client and the origins of the service table.
LoaderListSources default_loader_list_sources();

// The Quilt loader list of a game version as the service sends it ("Ошибка запроса списка Quilt:
// {}", "Ошибка разбора списка Quilt: {}. Первые символы ответа: {}").
std::expected<std::vector<QuiltLoaderEntry>, std::string> fetch_quilt_loader_entries(const http::Client& client,
                                                                                     const http::SleepFn& sleep,
                                                                                     std::string_view quilt_meta,
                                                                                     std::string_view game_version);

// The list's rows newest first by their versions, as the service itself lists them: semantic versions
// by precedence (a release above its betas), other texts by `compare_version_strings`; equal versions
// keep the answer's order and a repeated text is dropped. Quilt's `build` is only the number after the
// version's last dot (0.18.1-beta.79 has 79, 0.30.0 has 0), so it orders nothing.
std::vector<versions::LoaderVersionEntry> quilt_loader_rows(std::vector<QuiltLoaderEntry> entries);

// The build of a Forge promotion key's kind ("latest", "recommended") for each game version; a game
// version with both gets its recommended build.
std::map<std::string, std::string> choose_promoted_builds(const ForgePromotionsSlim& promotions);

// The commands' bodies.
std::expected<std::vector<versions::LoaderVersionEntry>, std::string> fetch_fabric_loaders(
    const LoaderListSources& sources, std::string_view game_version);
std::expected<std::vector<versions::LoaderVersionEntry>, std::string> fetch_quilt_loaders(
    const LoaderListSources& sources, std::string_view game_version);
// Like every list here, neither reads nor clears the download-cancel flag.
std::expected<std::vector<ForgeBuild>, std::string> fetch_forge_versions(const LoaderListSources& sources);
// The mirror first; the official maven only when the settings' forge_proxy_fallback allows it.
std::expected<std::vector<versions::LoaderVersionEntry>, std::string> fetch_forge_builds_for_game(
    const Folders& folders, const LoaderListSources& sources, std::string_view game_version);
std::expected<std::vector<NeoForgeBuild>, std::string> fetch_neoforge_versions(const LoaderListSources& sources);
std::expected<std::vector<versions::LoaderVersionEntry>, std::string> fetch_neoforge_builds_for_game(
    const LoaderListSources& sources, std::string_view game_version);

}  // namespace tarnwick::loaders

namespace tarnwick::json {

// "stable", "beta", "alpha".
template <>
struct Codec<versions::LoaderVersionChannel> {
  static void write(Writer& w, versions::LoaderVersionChannel c);
};

// {"version": ..., "channel": ...}, the channel left out when the row has none.
template <>
struct Codec<versions::LoaderVersionEntry> {
  static void write(Writer& w, const versions::LoaderVersionEntry& e);
};

}  // namespace tarnwick::json
