/*
 * Builds the list of game versions a user can pick for a loader. fetch_versions_for_loader gets
 * the official manifest and filters it by the switches, then either joins in the custom folders
 * for the plain game or lets loader_rows keep only what the Fabric or Quilt service supports.
 * Custom rows get their time from release_time_text in the manifest's form, which is what lets one
 * text comparison sort both kinds. NeoForge's build list is a separate fetch with a second route
 * through the platform proxy.
 */
#include "services/versions/loader_versions.hpp"

#include <algorithm>
#include <ctime>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/platform_address.hpp"
#include "services/versions/version_folders.hpp"

namespace tarnwick::versions {

namespace fsys = std::filesystem;

namespace {

// Beta and alpha versions share one switch. A type not named here is hidden whatever the switches
// say, so a new manifest type stays invisible until it is added.
bool kept_by_switches(std::string_view type, bool show_snapshots, bool show_alpha) {
  if (type == "release" || type == "custom") return true;
  if (type == "snapshot") return show_snapshots;
  if (type == "old_beta" || type == "old_alpha" || type == "alpha") return show_alpha;
  return false;
}

void sort_newest_first(std::vector<VersionListEntry>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const VersionListEntry& a, const VersionListEntry& b) {
    // Times are compared as text, which gives real time order because the form has fixed width and
    // one offset: 2024-06-13 sorts above 2023-12-07. An empty time is the smallest text and goes
    // last.
    return a.release_time > b.release_time;
  });
}

// Expects the name already in lower case and equal to "fabric" or "quilt"; anything but "fabric"
// is sent to the Quilt address.
std::expected<std::vector<VersionListEntry>, std::string> loader_rows(const LoaderListSource& source,
                                                                      const std::string& name,
                                                                      std::vector<VersionListEntry> rows) {
  const std::string url = (name == "fabric" ? source.fabric_origin + std::string(kFabricGamePath)
                                            : source.quilt_origin + std::string(kQuiltGamePath));
  auto body = http::http_get_text(source.manifest.client, url, kManifestAttempts, source.manifest.sleep,
                                  CancelToken::never());
  if (!body) return std::unexpected(text::fill("Ошибка загрузки списка версий для {}: {}", name, body.error()));
  auto listed = json::from_text<std::vector<LoaderMetaGameVersion>>(*body);
  if (!listed)
    return std::unexpected(text::fill("Ошибка разбора списка версий для {}: {}. Первые символы: {}", name,
                                      listed.error(), first_chars(*body, 200)));
  std::set<std::string, std::less<>> supported;
  for (auto& v : *listed) supported.insert(std::move(v.version));
  // Rows are only removed, so the manifest's order and the switches' choice both survive. A
  // version known to the loader service but absent from the rows is not added.
  std::erase_if(rows, [&](const VersionListEntry& r) { return !supported.contains(r.id); });
  return rows;
}

}  // namespace

LoaderListSource default_loader_list_source() {
  return LoaderListSource{default_manifest_source(), services::service_url(services::Service::fabric_meta),
                          services::service_url(services::Service::quilt_meta)};
}

std::optional<std::string> release_time_text(fsys::file_time_type time) {
  // Rounds down rather than towards zero, so half a second before 1970 becomes -1 and is refused
  // below instead of passing as 0.
  const auto sys = std::chrono::floor<std::chrono::seconds>(fsys::file_time_type::clock::to_sys(time));
  const std::int64_t seconds = sys.time_since_epoch().count();
  if (seconds < 0) return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // The conversion is to UTC, which is what makes the fixed +00:00 in the format true. Zero
  // seconds gives 1970-01-01T00:00:00+00:00.
  if (gmtime_r(&t, &tm) == nullptr) return std::nullopt;
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  if (n == 0) return std::nullopt;
  return std::string(buf, n);
}

std::expected<std::vector<VersionListEntry>, std::string> list_custom_version_rows(
    const Folders& folders, const std::set<std::string, std::less<>>& known_ids) {
  auto dir = settings::game_versions_dir(folders);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::error_code ec;
  // A versions folder that is missing, or whose presence cannot be determined, gives no custom
  // rows instead of an error, so the official list can still be shown.
  if (!fsys::exists(*dir, ec)) return std::vector<VersionListEntry>{};
  auto entries = list_versions_folder(*dir);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<VersionListEntry> rows;
  for (const fsys::directory_entry& entry : *entries) {
    if (!is_folder(entry)) continue;
    const std::string name = unicode_name(entry);
    if (name.empty() || is_loader_installation_name(name)) continue;
    const fsys::path json = entry.path() / (name + ".json");
    if (!fs::path_exists(json) || fs::path_exists(entry.path() / "profile.json")) continue;
    // Without the marker, a folder named by an official id is taken for an ordinary installation
    // and left out. With the marker it is custom even under an official name.
    if (!fs::path_exists(entry.path() / ".custom") && known_ids.contains(name)) continue;
    std::optional<std::string> time;
    const auto modified = fsys::last_write_time(json, ec);
    // An unreadable or pre-1970 file time does not drop the version; its time stays empty and the
    // row sorts to the end.
    if (!ec) time = release_time_text(modified);
    rows.push_back({name, "custom", "", time.value_or("")});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const VersionListEntry& a, const VersionListEntry& b) {
    return a.id > b.id;
  });
  return rows;
}

std::expected<std::vector<VersionListEntry>, std::string> fetch_versions_for_loader(const Folders& folders,
                                                                                    const LoaderListSource& source,
                                                                                    std::string_view loader,
                                                                                    bool show_snapshots,
                                                                                    bool show_alpha) {
  const std::string name = text::to_lower(loader);
  if (name == "forge" || name == "neoforge")
    return std::unexpected(
        text::fill("Для загрузчика {} используйте fetch_forge_versions или fetch_neoforge_versions", loader));
  auto rows = fetch_version_manifest(source.manifest);
  if (!rows) return rows;
  // The ids are gathered before the switches remove rows. Taken afterwards, an installed snapshot
  // hidden by its switch would look unknown and come back as a custom version.
  std::set<std::string, std::less<>> all_ids;
  for (const VersionListEntry& r : *rows) all_ids.insert(r.id);
  std::erase_if(*rows, [&](const VersionListEntry& r) {
    return !kept_by_switches(r.version_type, show_snapshots, show_alpha);
  });
  if (name == "vanilla") {
    auto custom = list_custom_version_rows(folders, all_ids);
    if (!custom) return std::unexpected(std::move(custom.error()));
    std::set<std::string, std::less<>> kept;
    // Guards against two rows with one id: a marked custom folder named like a visible official
    // version gives way to the official row. If the switches hid that official version, the custom
    // row is added.
    for (const VersionListEntry& r : *rows) kept.insert(r.id);
    for (VersionListEntry& c : *custom)
      if (!kept.contains(c.id)) rows->push_back(std::move(c));
    // Custom rows arrive ordered by id, so the joined list needs sorting again. They were
    // appended, so at equal times official rows stay ahead.
    sort_newest_first(*rows);
    return rows;
  }
  if (name == "fabric" || name == "quilt") return loader_rows(source, name, std::move(*rows));
  return std::unexpected(text::fill("Неизвестный загрузчик: {}", loader));
}

NeoForgeSource default_neoforge_source() {
  return NeoForgeSource{http::shared_http_client(), services::service_url(services::Service::neoforge_maven), {}};
}

// Each route has its own full set of attempts, and the proxy is asked only after the direct one
// has used up its own. The error carries both causes, since either may explain the failure.
std::expected<std::string, std::string> fetch_neoforge_maven_metadata(const NeoForgeSource& source, std::string_view path) {
  const std::string direct = source.maven_origin + std::string(path);
  auto body = http::http_get_text(source.client, direct, kManifestAttempts, source.sleep, CancelToken::never());
  if (body) return body;
  auto proxied =
      http::http_get_text(source.client, settings::platform_proxy_fetch_url(direct), kManifestAttempts, source.sleep,
                          CancelToken::never());
  if (proxied) return proxied;
  return std::unexpected(text::fill("Ошибка загрузки NeoForge metadata: {}; через серверный прокси: {}", body.error(),
                                    proxied.error()));
}

}  // namespace tarnwick::versions
