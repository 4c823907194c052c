/*
 * Builds the version lists of the Fabric, Quilt, Forge and NeoForge loaders from their web
 * services. A list function fetches JSON or Maven metadata, narrows it to usable versions, sorts
 * and deduplicates them and returns rows, or the first error text that stops it. Forge and
 * NeoForge come in two forms: one list over all game versions with ready installer addresses, and
 * one for a single game with a release channel where it can be told. The Forge lists share the
 * promotions file, which is vital to the first and optional to the second. The codecs at the end
 * write the rows as JSON.
 */
#include "services/loaders/version_lists.hpp"

#include <algorithm>
#include <set>

#include "core/cancel.hpp"
#include "core/service_urls.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/loaders/forge_install.hpp"
#include "services/settings/service.hpp"
#include "services/updater/semver.hpp"
#include "services/versions/manifest.hpp"

namespace tarnwick::loaders {

namespace {

using versions::LoaderVersionChannel;
using versions::LoaderVersionEntry;

// The body is kept beside the parse result so that its first characters can go into the error,
// which shows at once when a host answered with a web page instead of JSON.
template <class Entry>
std::expected<std::vector<Entry>, std::string> fetch_list(const http::Client& client, const http::SleepFn& sleep,
                                                          const std::string& url, std::string_view loader) {
  auto body = http::http_get_text(client, url, kListAttempts, sleep, CancelToken::never());
  if (!body) return std::unexpected(text::fill("Ошибка запроса списка {}: {}", loader, body.error()));
  auto rows = json::from_text<std::vector<Entry>>(*body);
  if (!rows)
    return std::unexpected(text::fill("Ошибка разбора списка {}: {}. Первые символы ответа: {}", loader, rows.error(),
                                      versions::first_chars(*body, kExcerptChars)));
  return rows;
}

std::string forge_mirror_base(const LoaderListSources& s) { return s.forge_mirror + std::string(kForgeGroupPath); }

// The two callers treat a failure differently: the list over all games passes it on, while the
// list for one game drops it and goes on without the marks.
std::expected<ForgePromotionsSlim, std::string> fetch_promotions(const LoaderListSources& s) {
  auto body = http::http_get_text(s.client, s.forge_files + std::string(kForgePromotionsPath), kListAttempts, s.sleep,
                                  CancelToken::never());
  if (!body) return std::unexpected(text::fill("Ошибка загрузки Forge promotions: {}", body.error()));
  auto promotions = json::from_text<ForgePromotionsSlim>(*body);
  if (!promotions) return std::unexpected(text::fill("Ошибка разбора Forge promotions JSON: {}", promotions.error()));
  return promotions;
}

// The game version and kind of a promotion key, split at its last "-".
std::optional<std::pair<std::string_view, std::string_view>> split_promotion_key(std::string_view key) {
  // Splitting at the last dash keeps a game version that has dashes itself in one piece:
  // "1.20.1-latest" gives "1.20.1" and "latest", "a-b-latest" gives "a-b" and "latest". Both views
  // point into the key, which has to outlive them.
  const std::size_t dash = key.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return std::pair{key.substr(0, dash), key.substr(dash + 1)};
}

// Newest first by `compare_versions_newest_first`, equal neighbours dropped.
std::vector<std::string> sorted_unique_newest_first(std::vector<std::string> versions) {
  std::stable_sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
    return versions::compare_versions_newest_first(a, b) == std::strong_ordering::less;
  });
  // Only neighbours are compared, so this relies on the sort above. Versions that rank equal but
  // are spelled differently both stay.
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  return versions;
}

}  // namespace

LoaderListSources default_loader_list_sources() {
  using services::Service;
  using services::service_url;
  // The values are positional and have to follow the order of the struct's fields; two swapped
  // service addresses would still compile.
  return LoaderListSources{http::shared_http_client(),       {},
                           service_url(Service::fabric_meta), service_url(Service::quilt_meta),
                           service_url(Service::forge_files), service_url(Service::forge_mirror),
                           service_url(Service::forge_maven), versions::default_neoforge_source()};
}

std::expected<std::vector<QuiltLoaderEntry>, std::string> fetch_quilt_loader_entries(const http::Client& client,
                                                                                     const http::SleepFn& sleep,
                                                                                     std::string_view quilt_meta,
                                                                                     std::string_view game_version) {
  return fetch_list<QuiltLoaderEntry>(client, sleep, str_cat(quilt_meta, kQuiltLoaderPath, game_version), "Quilt");
}

std::expected<std::vector<LoaderVersionEntry>, std::string> fetch_fabric_loaders(const LoaderListSources& sources,
                                                                                 std::string_view game_version) {
  auto entries = fetch_list<FabricLoaderEntry>(sources.client, sources.sleep,
                                               str_cat(sources.fabric_meta, kFabricLoaderPath, game_version), "Fabric");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<LoaderVersionEntry> rows;
  rows.reserve(entries->size());
  // Fabric's meta marks only its newest loader stable; every release before it is just as released.
  // Only a version with a pre-release or build suffix ("0.16.0-beta.2", "0.7.2+build.174") is beta.
  const auto released = [](std::string_view v) {
    return v.find_first_of("-+") == std::string_view::npos && !versions::classify_version_channel(v);
  };
  // With no stable flag, "0.15.11" becomes stable through `released`, while "0.16.0-beta.2" stays
  // beta because of its dash. A version flagged stable is stable whatever its suffix.
  for (auto& e : *entries) {
    // This has to be worked out before the next line moves the version text away.
    const bool stable = e.loader.stable || released(e.loader.version);
    rows.push_back({std::move(e.loader.version), stable ? LoaderVersionChannel::stable : LoaderVersionChannel::beta});
  }
  return versions::sort_dedup_loader_versions(std::move(rows));
}

// Sorts before dropping duplicates, so the rows come out newest first and the first of several
// equal entries stays.
std::vector<LoaderVersionEntry> quilt_loader_rows(std::vector<QuiltLoaderEntry> entries) {
  const auto newer = [](const QuiltLoaderEntry& a, const QuiltLoaderEntry& b) {
    const auto sa = updater::parse_semver(a.loader.version);
    const auto sb = updater::parse_semver(b.loader.version);
    // Numbers are compared as numbers, so 0.10.0 comes before 0.9.0. When either side is no
    // semantic version, both go to the looser string comparison instead.
    if (sa && sb) return updater::compare_semver(*sa, *sb) == std::strong_ordering::greater;
    return versions::compare_version_strings(a.loader.version, b.loader.version) == std::strong_ordering::greater;
  };
  std::stable_sort(entries.begin(), entries.end(), newer);
  std::vector<LoaderVersionEntry> rows;
  std::set<std::string, std::less<>> seen;
  for (auto& e : entries) {
    // The set keeps its own copy of the text, so the move into the row below does not disturb it.
    if (!seen.insert(e.loader.version).second) continue;
    // A version without a channel marker counts as stable here, whereas the Forge and NeoForge
    // lists leave its channel empty.
    auto channel = versions::classify_version_channel(e.loader.version).value_or(LoaderVersionChannel::stable);
    rows.push_back({std::move(e.loader.version), channel});
  }
  return rows;
}

std::expected<std::vector<LoaderVersionEntry>, std::string> fetch_quilt_loaders(const LoaderListSources& sources,
                                                                                std::string_view game_version) {
  auto entries = fetch_quilt_loader_entries(sources.client, sources.sleep, sources.quilt_meta, game_version);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return quilt_loader_rows(std::move(*entries));
}

// Picks one build for each game version, the recommended one if there is one and the latest
// otherwise. With "1.20.1-latest" at 47.4.0 and "1.20.1-recommended" at 47.2.0 the result is
// 47.2.0. Keys of other kinds or without a dash are ignored.
std::map<std::string, std::string> choose_promoted_builds(const ForgePromotionsSlim& promotions) {
  std::map<std::string, std::string> builds;
  for (const auto& [key, build] : promotions.promos) {
    auto split = split_promotion_key(key);
    if (!split) continue;
    const auto [game, kind] = *split;
    if (kind == "recommended") {
      // A recommended build overwrites the slot and a latest one only fills an empty slot, so the
      // order of the keys does not matter.
      builds[std::string(game)] = build;
    } else if (kind == "latest") {
      auto& slot = builds[std::string(game)];
      if (slot.empty()) slot = build;
    }
  }
  return builds;
}

std::expected<std::vector<ForgeBuild>, std::string> fetch_forge_versions(const LoaderListSources& sources) {
  auto promotions = fetch_promotions(sources);
  if (!promotions) return std::unexpected(std::move(promotions.error()));
  const std::string base = forge_mirror_base(sources);
  std::vector<ForgeBuild> rows;
  for (auto& [game, build] : choose_promoted_builds(*promotions)) {
    const std::string pair = game + "-" + build;
    // Game 1.20.1 and build 47.2.0 give the id "1.20.1-forge-47.2.0" and an address ending in
    // /1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. The address is put together from the
    // pattern and not requested here.
    rows.push_back({game + "-forge-" + build, game, build, base + "/" + pair + "/forge-" + pair + "-installer.jar"});
  }
  // Byte order of the game version, descending (lexicographic: 1.9 before 1.20.1).
  std::sort(rows.begin(), rows.end(), [](const ForgeBuild& a, const ForgeBuild& b) { return a.mc_version > b.mc_version; });
  return rows;
}

// Takes the builds of one game from the Maven metadata and marks them with the promotions. Only
// the metadata is essential: without it the call fails, without promotions the builds are still
// listed.
std::expected<std::vector<LoaderVersionEntry>, std::string> fetch_forge_builds_for_game(
    const Folders& folders, const LoaderListSources& sources, std::string_view game_version) {
  const std::string prefix = std::string(game_version) + "-";
  const bool fallback = settings::get_settings(folders).forge_proxy_fallback;
  const std::string metadata_path = std::string(kForgeGroupPath) + "/maven-metadata.xml";
  auto xml = http::http_get_text(sources.client, sources.forge_mirror + metadata_path, kListAttempts, sources.sleep,
                                 CancelToken::never());
  if (!xml) {
    // With the fallback setting off, the official host is not asked and the mirror's error stands
    // alone. With it on, the error names both hosts' failures.
    if (!fallback) return std::unexpected(text::fill("Ошибка загрузки Forge metadata: {}", xml.error()));
    auto official = http::http_get_text(sources.client, sources.forge_maven + metadata_path, kListAttempts, sources.sleep,
                                        CancelToken::never());
    if (!official)
      return std::unexpected(text::fill("Ошибка загрузки Forge metadata с зеркала: {}; официальный Maven: {}",
                                        xml.error(), official.error()));
    // From here on it no longer matters which host answered.
    xml = std::move(official);
  }
  std::vector<std::string> builds;
  for (const std::string& v : versions::parse_maven_versions(*xml)) {
    // The dash in the prefix keeps game "1.20" from matching "1.20.1-47.2.0". The length test
    // drops an entry that is nothing but the prefix and would give an empty build.
    if (v.size() <= prefix.size() || !v.starts_with(prefix)) continue;
    std::string rest = v.substr(prefix.size());
    // For game 1.7.10 the entry "1.7.10-10.13.4.1614-1.7.10" leaves "10.13.4.1614-1.7.10", which
    // still holds a dash and is left out.
    if (rest.find('-') != std::string::npos) continue;
    builds.push_back(std::move(rest));
  }
  std::optional<std::string> recommended, latest;
  if (auto promotions = fetch_promotions(sources)) {
    for (const auto& [key, build] : promotions->promos) {
      auto split = split_promotion_key(key);
      if (!split || split->first != game_version) continue;
      if (split->second == "recommended") recommended = build;
      else if (split->second == "latest") latest = build;
    }
  }
  std::vector<LoaderVersionEntry> rows;
  for (std::string& b : sorted_unique_newest_first(std::move(builds))) {
    std::optional<LoaderVersionChannel> channel;
    // A build that is both recommended and latest is stable, because this test comes first. A
    // build that is neither gets its channel from its own text, possibly none.
    if (recommended && b == *recommended) channel = LoaderVersionChannel::stable;
    else if (latest && b == *latest) channel = LoaderVersionChannel::beta;
    else channel = versions::classify_version_channel(b);
    rows.push_back({std::move(b), channel});
  }
  return rows;
}

// Joins two Maven artifacts into one list: the main one, where the game version is derived from
// the build number, and the first line, where it stands in front of the build. Both requests must
// succeed; a failure of the second discards the rows already gathered.
std::expected<std::vector<NeoForgeBuild>, std::string> fetch_neoforge_versions(const LoaderListSources& sources) {
  auto xml = versions::fetch_neoforge_maven_metadata(sources.neoforge);
  if (!xml) return std::unexpected(std::move(xml.error()));
  const std::string base = sources.neoforge.maven_origin + std::string(kNeoForgeGroupPath);
  std::vector<NeoForgeBuild> rows;
  for (std::string& v : versions::parse_maven_versions(*xml)) {
    // The emptiness test comes first because the others read the first character.
    if (v.empty() || v[0] < '0' || v[0] > '9') continue;
    auto game = versions::neoforge_game_version(v);
    if (!game) continue;
    std::string url = base + "/" + v + "/neoforge-" + v + "-installer.jar";
    // Braced values are evaluated from left to right, so the id is built from `v` before the third
    // value moves it away; the address was finished a line earlier for the same reason.
    rows.push_back({*game + "-neoforge-" + v, *game, std::move(v), std::move(url)});
  }
  // The first line's builds (for 1.20.1) live in their own artifact, named as packs name them.
  auto first = versions::fetch_neoforge_maven_metadata(sources.neoforge, versions::kNeoForgeFirstLineMetadataPath);
  if (!first) return std::unexpected(std::move(first.error()));
  const std::string prefix = str_cat(versions::kNeoForgeFirstLineGame, "-");
  for (const std::string& v : versions::parse_maven_versions(*first)) {
    // "1.20.1-47.1.106" gives build "47.1.106" and id "1.20.1-neoforge-47.1.106"; the bare prefix
    // is skipped, as it holds no build.
    if (!v.starts_with(prefix) || v.size() == prefix.size()) continue;
    std::string build = v.substr(prefix.size());
    std::string url = neoforge_installer_url(sources.neoforge.maven_origin, build);
    rows.push_back({str_cat(prefix, "neoforge-", build), std::string(versions::kNeoForgeFirstLineGame), std::move(build),
                    std::move(url)});
  }
  // Builds are ordered as plain text, descending, so "21.1.9" stands before "21.1.77". Equal
  // builds end up side by side, which the removal below needs, and the stable sort lets the row of
  // the main artifact win.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const NeoForgeBuild& a, const NeoForgeBuild& b) { return a.neoforge_build > b.neoforge_build; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const NeoForgeBuild& a, const NeoForgeBuild& b) { return a.neoforge_build == b.neoforge_build; }),
             rows.end());
  return rows;
}

// Lists the builds of one game, newest first. NeoForge has no promotions here, so the channel
// comes from the version text alone and may be empty.
std::expected<std::vector<LoaderVersionEntry>, std::string> fetch_neoforge_builds_for_game(
    const LoaderListSources& sources, std::string_view game_version) {
  auto xml = versions::fetch_neoforge_maven_metadata(sources.neoforge);
  if (!xml) return std::unexpected(std::move(xml.error()));
  std::vector<std::string> matching;
  for (std::string& v : versions::parse_maven_versions(*xml))
    if (versions::neoforge_build_matches_game(v, game_version)) matching.push_back(std::move(v));
  // The first line's builds, listed as packs name them ("47.1.106" for "1.20.1-47.1.106").
  if (text::trim(game_version) == versions::kNeoForgeFirstLineGame) {
    auto first = versions::fetch_neoforge_maven_metadata(sources.neoforge, versions::kNeoForgeFirstLineMetadataPath);
    if (!first) return std::unexpected(std::move(first.error()));
    const std::string prefix = str_cat(versions::kNeoForgeFirstLineGame, "-");
    for (const std::string& v : versions::parse_maven_versions(*first))
      if (v.starts_with(prefix) && v.size() > prefix.size()) matching.push_back(v.substr(prefix.size()));
  }
  std::vector<LoaderVersionEntry> rows;
  for (std::string& v : sorted_unique_newest_first(std::move(matching))) {
    auto channel = versions::classify_version_channel(v);
    rows.push_back({std::move(v), channel});
  }
  return rows;
}

}  // namespace tarnwick::loaders

namespace tarnwick::json {

// These words are the stored form of the channels, so readers of the JSON depend on their
// spelling.
void Codec<versions::LoaderVersionChannel>::write(Writer& w, versions::LoaderVersionChannel c) {
  switch (c) {
    case versions::LoaderVersionChannel::stable: w.string("stable"); return;
    case versions::LoaderVersionChannel::beta: w.string("beta"); return;
    case versions::LoaderVersionChannel::alpha: w.string("alpha"); return;
  }
}

// An unknown channel is left out instead of written as null: the row is {"version":"47.2.0"}, or
// {"version":"47.2.0","channel":"stable"} when it is known.
void Codec<versions::LoaderVersionEntry>::write(Writer& w, const versions::LoaderVersionEntry& e) {
  w.begin('{');
  bool first = true;
  // Called before each key with the shared `first` flag, so a separator comes only between
  // members.
  w.next(first);
  w.key("version");
  w.string(e.version);
  if (e.channel) {
    w.next(first);
    w.key("channel");
    write_value(w, *e.channel);
  }
  w.end('}');
}

}  // namespace tarnwick::json
