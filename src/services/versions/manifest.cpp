/*
 * Fetches the official version manifest, parses it, and serves it in two ways. For lists,
 * fetch_version_manifest turns the entries into rows sorted newest first; for one version,
 * find_manifest_version looks up the description's address, falling back on resolve_manifest_alias
 * when the exact id is not there. Each public fetch downloads the manifest anew, as nothing is
 * kept between calls.
 */
#include "services/versions/manifest.hpp"

#include <algorithm>

#include "core/cancel.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::versions {

namespace {

// The request gets a token that is never cancelled, so cancelling a download does not interrupt
// it.
std::expected<std::string, std::string> fetch_manifest_text(const ManifestSource& source,
                                                            std::uint64_t attempts = kManifestAttempts) {
  return http::http_get_text(source.client, source.origin + std::string(kManifestPath), attempts, source.sleep,
                             CancelToken::never());
}

}  // namespace

ManifestSource default_manifest_source() {
  return ManifestSource{http::shared_http_client(), services::service_url(services::Service::game_meta), {}};
}

// Counts characters, not bytes, so that an error message never ends in half a UTF-8 character.
// Bytes of the form 10xxxxxx continue a character and are not counted. For "Привет" and a count of
// 2, the loop stops at byte 4, where the third character begins, and returns "Пр". A shorter text
// comes back whole.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
  }
  return std::string(text.substr(0, i));
}

std::expected<VersionManifest, std::string> parse_version_manifest(std::string_view text) {
  return json::from_text<VersionManifest>(text);
}

std::vector<VersionListEntry> manifest_rows(const VersionManifest& manifest) {
  std::vector<VersionListEntry> rows;
  rows.reserve(manifest.versions.size());
  for (const ManifestVersion& v : manifest.versions) rows.push_back({v.id, v.type, v.url, v.releaseTime});
  std::stable_sort(rows.begin(), rows.end(), [](const VersionListEntry& a, const VersionListEntry& b) {
    // The release times are compared as text, and entries with equal times keep the manifest's
    // order.
    return a.release_time > b.release_time;
  });
  return rows;
}

std::expected<std::vector<VersionListEntry>, std::string> fetch_version_manifest(const ManifestSource& source) {
  auto body = fetch_manifest_text(source);
  if (!body) return std::unexpected(text::fill("Ошибка загрузки манифеста версий: {}", body.error()));
  auto manifest = parse_version_manifest(*body);
  if (!manifest)
    return std::unexpected(text::fill("Ошибка разбора манифеста версий: {}. Первые символы ответа: {}",
                                      manifest.error(), first_chars(*body, 200)));
  return manifest_rows(*manifest);
}

// Finds a listed id for a version name the manifest does not hold as such. An exact id wins;
// otherwise the newest release of the same first two numbers is taken, then the first entry that
// starts with them and a hyphen. Nothing is returned when none of these fits.
std::optional<std::string> resolve_manifest_alias(const std::vector<ManifestVersion>& entries,
                                                  std::string_view version_id) {
  for (const ManifestVersion& e : entries)
    if (e.id == version_id) return std::string(version_id);
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece, which has no dot after it, is read too.
  // Pieces that are not numbers are left out: 26.1.x yields 26 and 1.
  for (std::size_t i = 0; i <= version_id.size(); ++i) {
    if (i == version_id.size() || version_id[i] == '.') {
      if (auto n = read_u32_piece(version_id.substr(start, i - start))) numbers.push_back(*n);
      start = i + 1;
    }
  }
  // Aliases exist only for ids whose first number is above 25, so 1.21.4 is either listed exactly
  // or not found.
  if (numbers.size() < 2 || numbers[0] <= 25) return std::nullopt;
  const std::string prefix = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]);
  const ManifestVersion* best = nullptr;
  for (const ManifestVersion& e : entries) {
    // The dot after the prefix keeps 26.10.1 from matching 26.1, and the digits check leaves out
    // ids with a further dot or suffix, such as 26.1.2-rc-1.
    if (e.type != "release" || !e.id.starts_with(prefix + ".") || !text::is_ascii_digits(std::string_view(e.id).substr(prefix.size() + 1)))
      continue;
    // In this comparison "less" means newer, so the best entry is replaced only by a newer one.
    if (!best || compare_versions_newest_first(e.id, best->id) == std::strong_ordering::less) best = &e;
  }
  if (best) return best->id;
  // Reached only without a matching release. The first hit in the manifest's own order is taken,
  // with no comparison of versions: 26.1-snapshot-1 would fit the prefix 26.1.
  for (const ManifestVersion& e : entries)
    if (e.id.starts_with(prefix + "-")) return e.id;
  return std::nullopt;
}

// Returns the id together with the address because an alias can change it: callers that name files
// or folders need the id that was found, not the one they asked for.
std::expected<std::pair<std::string, std::string>, std::string> find_manifest_version(const ManifestSource& source,
                                                                                        std::string_view version_id,
                                                                                        std::uint64_t attempts) {
  auto body = fetch_manifest_text(source, attempts);
  if (!body) return std::unexpected(text::fill("Ошибка запроса манифеста: {}", body.error()));
  auto manifest = parse_version_manifest(*body);
  if (!manifest) return std::unexpected(text::fill("Ошибка разбора манифеста: {}", manifest.error()));
  const auto& entries = manifest->versions;
  for (const ManifestVersion& e : entries)
    if (e.id == version_id) return std::pair{e.id, e.url};
  // An alias is always the id of one of these entries, so the inner loop finds it; the error below
  // is reached only when there is no alias.
  if (auto alias = resolve_manifest_alias(entries, version_id))
    for (const ManifestVersion& e : entries)
      if (e.id == *alias) return std::pair{e.id, e.url};
  return std::unexpected(text::fill("Версия {} не найдена в манифесте Mojang", version_id));
}

std::expected<std::string, std::string> resolve_version_json_url(const ManifestSource& source,
                                                                 std::string_view version_id) {
  auto found = find_manifest_version(source, version_id);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(found->second);
}

std::expected<std::vector<VersionListEntry>, std::string> fetch_all_versions(const ManifestSource& source) {
  return fetch_version_manifest(source);
}

std::expected<std::vector<VersionListEntry>, std::string> fetch_vanilla_releases(const ManifestSource& source) {
  auto rows = fetch_version_manifest(source);
  if (!rows) return rows;
  // Selection is by the manifest's type alone, and erasing keeps the newest-first order.
  std::erase_if(*rows, [](const VersionListEntry& r) { return r.version_type != "release"; });
  return rows;
}

}  // namespace tarnwick::versions
