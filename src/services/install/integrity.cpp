/*
 * Checks an installed version against its description and counts files checked, missing and
 * corrupted. The description comes from the given address or from disk and is merged with its
 * parent's, then the client jar, libraries, asset index and asset objects are gone through in
 * turn. Damage to those files is only counted; an error is returned when the descriptions needed
 * to know what to check cannot be had. Digests found on the way are saved in the hash cache, where
 * a later asset download looks to decide which present objects to fetch again.
 */
#include "services/install/integrity.hpp"

#include <limits>
#include <sstream>
#include <unordered_set>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/safe_path.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/assets.hpp"
#include "services/install/library_select.hpp"
#include "services/settings/folders.hpp"
#include "services/versions/manifest.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

namespace {

// Stops at the largest value instead of wrapping, so a count of missing or corrupted files cannot
// return to zero and pass as a good result.
void bump(std::uint32_t& n) {
  if (n != std::numeric_limits<std::uint32_t>::max()) ++n;
}

// Both error texts are templates with one placeholder, which lets the version and its parent share
// this reader and still report in their own words.
std::expected<versions::VersionDetail, std::string> read_installed(const stdfs::path& p, std::string_view read_error,
                                                                   std::string_view parse_error) {
  auto text = fs::read_whole_file(p);
  if (!text) return std::unexpected(text::fill(read_error, error_text(text.error())));
  auto d = versions::parse_version_detail(*text);
  if (!d) return std::unexpected(text::fill(parse_error, d.error()));
  return d;
}

// Finds the parent's address through the manifest, so it takes two requests: the manifest, then
// the description its entry points to.
std::expected<versions::VersionDetail, std::string> fetch_parent(const InstallContext& ctx, const std::string& parent) {
  auto manifest_text =
      http::http_get_text(ctx.client, ctx.meta_origin + std::string(versions::kManifestPath), kMaxAttempts, ctx.sleep);
  if (!manifest_text) return std::unexpected(str_cat("Ошибка запроса манифеста: ", manifest_text.error()));
  auto manifest = versions::parse_version_manifest(*manifest_text);
  if (!manifest) return std::unexpected(str_cat("Ошибка разбора манифеста: ", manifest.error()));
  // The pointer leads into the parsed manifest and holds only while that object lives, which here
  // is to the end of the function.
  auto find = [&](std::string_view id) -> const versions::ManifestVersion* {
    for (const auto& v : manifest->versions)
      if (v.id == id) return &v;
    return nullptr;
  };
  const versions::ManifestVersion* entry = find(parent);
  // The exact id is tried first and an alias only when that finds nothing, so an alias cannot take
  // the place of a real entry.
  if (!entry)
    if (auto alias = versions::resolve_manifest_alias(manifest->versions, parent)) entry = find(*alias);
  if (!entry) return std::unexpected(text::fill("Версия {} не найдена в манифесте Mojang", parent));
  auto text = http::http_get_text(ctx.client, entry->url, kMaxAttempts, ctx.sleep);
  if (!text) return std::unexpected(std::move(text.error()));
  auto d = versions::parse_version_detail(*text);
  if (!d) return std::unexpected(str_cat("Ошибка разбора parent версии: ", d.error()));
  return d;
}

}  // namespace

void check_version_file(VersionIntegrityReport& report, const stdfs::path& path,
                        std::optional<std::string_view> expected_sha1, FileHashCache* hashes) {
  bump(report.checked_files);
  std::error_code ec;
  // A path whose state cannot be determined counts as missing, as an absent one does.
  if (!stdfs::exists(path, ec) || ec) {
    bump(report.missing_files);
    return;
  }
  // With no digest to compare, being present is enough.
  if (!expected_sha1) return;
  // Digests are computed in lower case, so blanks around the expected one and upper-case letters
  // in it must not make a good file look damaged.
  const std::string expected = text::ascii_lower(text::trim(*expected_sha1));
  if (expected.empty()) return;
  // A text of another length cannot be a SHA-1 in hex; the file then counts as checked by presence
  // alone, not as corrupted.
  if (expected.size() != 40) return;
  // Always hashed; what was found is what the next install's cache knows.
  auto have = hashes ? hashes->sha1_of(path, {.trust_cache = false}) : hashing::compute_file_sha1(path);
  // A file that exists but cannot be read is corrupted too, since it is no use to the game.
  if (!have || *have != expected) bump(report.corrupted_files);
}

std::expected<VersionIntegrityReport, std::string> check_version_files_integrity(
    const InstallContext& ctx, std::string_view version_id, std::optional<std::string_view> version_url) {
  if (auto ok = check_plain_id(version_id, "версии"); !ok) return std::unexpected(std::move(ok.error()));
  auto game = settings::game_dir(ctx.folders);
  if (!game) return std::unexpected(std::move(game.error()));
  const stdfs::path libraries = *game / "libraries";
  const stdfs::path versions_dir = *game / "versions";
  const std::string id(version_id);
  const stdfs::path local = versions_dir / id / (id + ".json");
  std::error_code ec;

  versions::VersionDetail detail;
  // A given address wins over the description on disk. Without one the whole check works offline,
  // the parent included.
  if (version_url) {
    auto text = http::http_get_text(ctx.client, *version_url, kMaxAttempts, ctx.sleep);
    if (!text) return std::unexpected(std::move(text.error()));
    auto d = versions::parse_version_detail(*text);
    if (!d) return std::unexpected(str_cat("Ошибка разбора описания версии: ", d.error()));
    detail = std::move(*d);
  } else if (stdfs::exists(local, ec)) {
    auto d = read_installed(local, "Ошибка чтения установленного version.json: {}",
                            "Ошибка разбора установленного version.json: {}");
    if (!d) return std::unexpected(std::move(d.error()));
    detail = std::move(*d);
  } else {
    return std::unexpected(
        std::string("Для проверки файлов не найден локальный version.json и не передан versionUrl."));
  }

  std::string jar_id = id;
  if (detail.inheritsFrom) {
    const std::string parent = *detail.inheritsFrom;
    // The parent's id comes out of the description's own text and is about to become a path, so it
    // passes the same check as the id asked for.
    if (auto ok = check_plain_id(parent, "версии"); !ok) return std::unexpected(std::move(ok.error()));
    jar_id = parent;
    const stdfs::path parent_file = versions_dir / parent / (parent + ".json");
    std::expected<versions::VersionDetail, std::string> p;
    // The installed parent is preferred even when an address was given; the network serves only a
    // parent that is not on disk.
    if (stdfs::exists(parent_file, ec))
      p = read_installed(parent_file, "Ошибка чтения parent version.json: {}", "Ошибка разбора parent version.json: {}");
    else if (version_url)
      p = fetch_parent(ctx, parent);
    else
      p = std::unexpected(text::fill("Не найден parent version.json для '{}'. Переустановите версию.", parent));
    if (!p) return std::unexpected(std::move(p.error()));
    // The parent's libraries come first and the version's own follow. With A and B in the parent
    // and C in the version, the list checked is A, B, C.
    std::vector<versions::Library> libs = std::move(p->libraries);
    libs.insert(libs.end(), std::make_move_iterator(detail.libraries.begin()),
                std::make_move_iterator(detail.libraries.end()));
    detail.libraries = std::move(libs);
    // The parent only fills gaps: downloads or an asset index named by the version itself stay as
    // they are.
    if (!detail.downloads) detail.downloads = std::move(p->downloads);
    if (!detail.assetIndex) detail.assetIndex = std::move(p->assetIndex);
  }

  const auto hashes = FileHashCache::open(ctx.folders);
  VersionIntegrityReport report;
  // Starts at one because the version's own description counts as a checked file. When it was read
  // from disk above it has already parsed, so only the case with an address needs the second look
  // below.
  report.checked_files = 1;
  if (!stdfs::exists(local, ec)) {
    report.missing_files = 1;
  } else if (version_url) {
    // The description the launch reads must read whole, whatever the service sends now.
    auto text = fs::read_whole_file(local);
    if (!text || !versions::parse_version_detail(*text)) report.corrupted_files = 1;
  }
  // The result is a view into the string passed in, so that string has to outlive the check; here
  // it belongs to the merged description.
  auto sha_of = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  if (detail.downloads) check_version_file(report, *game / (jar_id + ".jar"), sha_of(detail.downloads->client.sha1), hashes.get());
  auto check_library_file = [&](const versions::LibraryArtifact& a) {
    // The path is text from the description, so it must first turn into a relative one that stays
    // below the libraries folder.
    auto rel = fs::make_safe_relative(a.path);
    if (!rel) {
      // A path the install never writes to: the file it names is missing from the libraries.
      bump(report.checked_files);
      bump(report.missing_files);
      return;
    }
    check_version_file(report, rel->under(libraries), sha_of(a.sha1), hashes.get());
  };
  for (const auto& lib : detail.libraries) {
    // Libraries meant for another system are not installed here and would otherwise be reported as
    // missing.
    if (!library_rules_allow(lib, ctx.os)) continue;
    if (lib.downloads.artifact) check_library_file(*lib.downloads.artifact);
    // A library may have both a plain jar and a native one for this system; each is checked and
    // counted on its own.
    if (auto native = find_native_classifier_artifact(lib, ctx.os)) check_library_file(*native);
  }
  // The asset index and every object it names, each by the hash that names it.
  if (detail.assetIndex && check_plain_id(detail.assetIndex->id, "индекса ассетов")) {
    const stdfs::path assets = *game / "assets";
    const stdfs::path index_file = assets / "indexes" / (detail.assetIndex->id + ".json");
    // The index gets a report of its own because it can fail in two ways, by digest or by not
    // parsing, yet must add at most one to the corrupted count. An index with a wrong digest adds
    // one checked and one corrupted file, and its objects are not looked at.
    VersionIntegrityReport index_report;
    check_version_file(index_report, index_file, sha_of(detail.assetIndex->sha1), hashes.get());
    bump(report.checked_files);
    std::optional<AssetIndexJson> index;
    if (index_report.missing_files) {
      bump(report.missing_files);
    } else if (auto text = fs::read_whole_file(index_file); !text || index_report.corrupted_files) {
      bump(report.corrupted_files);
    } else if (auto parsed = json::from_text<AssetIndexJson>(*text); !parsed) {
      bump(report.corrupted_files);
    } else {
      index = std::move(*parsed);
    }
    if (index) {
      std::unordered_set<std::string> seen;
      for (const auto& [name, object] : index->objects) {
        auto file = asset_object_file(assets / "objects", object.hash);
        // Several names may share one object, which is counted once. Two names for one missing
        // hash give one checked and one missing file, not two of each.
        if (!file || !seen.insert(object.hash).second) continue;
        // The hash that names the object is also its expected digest, and passing the cache
        // records what was really found there.
        check_version_file(report, *file, object.hash, hashes.get());
      }
    }
  }
  // The cache is saved even when damage was found. A failed save is ignored, because it changes
  // nothing in the report.
  report.is_ok = report.missing_files == 0 && report.corrupted_files == 0;
  (void)hashes->save();
  return report;
}

}  // namespace tarnwick::install
