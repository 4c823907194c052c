#pragma once
// Titles and icons of a profile's installed content files, for the page's content view. They come
// from a per-profile cache, Modrinth (by SHA-1), CurseForge (by fingerprint, through the platform
// service) and, last, the archives themselves; each source only sees the files the ones before it
// left undescribed, and a failing online source never fails the call.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "services/modrinth/client.hpp"

namespace tarnwick::modrinth {

// One file of the folder as the page shows it; keys without a value are left out.
struct ProfileItemMetadata {
  std::string filename;  // without ".disabled"
  std::optional<std::string> title;
  std::optional<std::string> iconUrl;
  std::optional<std::string> iconDataUri;
  std::optional<std::string> source;  // "modrinth" or "curseforge"
};
TW_RECORD(ProfileItemMetadata, filename, title, iconUrl, iconDataUri, source)
TW_RECORD_OMIT_NONE(ProfileItemMetadata)

// One element of Modrinth's GET /projects?ids=[…] answer.
struct ModrinthProjectBrief {
  std::string id;
  std::string title;
  std::optional<std::string> icon_url;
};
TW_RECORD(ModrinthProjectBrief, id, title, icon_url)
TW_RECORD_REQUIRED(ModrinthProjectBrief, "id", "title")
TW_RECORD_OBJECT_ONLY(ModrinthProjectBrief)

// ---- the cache: <profile>/.launcher/item-metadata/<category>.json --------------------------------

struct CachedEntry {
  std::string sha1;  // of the file these values describe
  std::optional<std::string> title;
  std::optional<std::string> icon_url;
  std::optional<std::string> icon_data_uri;
  std::optional<std::string> source;  // none for values read from the archive
};
TW_RECORD(CachedEntry, sha1, title, icon_url, icon_data_uri, source)
TW_RECORD_REQUIRED(CachedEntry, "sha1")
TW_RECORD_OMIT_NONE(CachedEntry)

struct MetadataCacheFile {
  std::map<std::string, CachedEntry> entries;  // by key name (file name without ".disabled")
};
TW_RECORD(MetadataCacheFile, entries)

// The category as the command received it names the file ("mod" and "mods" are different files).
std::filesystem::path item_metadata_cache_path(const std::filesystem::path& profile_dir, std::string_view category);
// Anything that cannot be read as a cache (missing, a folder, not UTF-8, malformed) is an empty cache.
MetadataCacheFile load_item_metadata_cache(const std::filesystem::path& path);
// Pretty JSON without a final newline, through a temporary file renamed over the target, so a
// reader always sees a whole cache. "Не удалось создать папку кеша метаданных: …" /
// "Не удалось записать кеш метаданных: …".
std::expected<void, std::string> save_item_metadata_cache(const std::filesystem::path& path,
                                                          const MetadataCacheFile& cache);

// ---- titles and icons inside the archives ---------------------------------------------------------

struct ArchiveMetadata {
  std::optional<std::string> title;
  std::optional<std::string> icon_data_uri;
};

// "data:image/png;base64,…" by the name's extension (jpg/jpeg, webp, gif; everything else png);
// none for empty bytes.
std::optional<std::string> image_data_uri(std::string_view bytes, std::string_view name);
// A pack's root pack.png (for "resourcepacks" and "shaderpacks"), else fabric.mod.json's name and
// icon, else a root logo.png or icon.png, else an assets/…/icon.png. Never fails.
ArchiveMetadata read_archive_title_and_icon(const std::filesystem::path& path, std::string_view category);
// Name to what its archive holds; names whose archive gave neither a title nor an icon are left out.
std::map<std::string, ArchiveMetadata> read_archives_metadata(
    const std::vector<std::pair<std::string, std::filesystem::path>>& files, std::string_view category);

// ---- the command ----------------------------------------------------------------------------------

// One record per file of the category's folder, sorted by name (bytes). Fails only for an unknown
// category, a profile that cannot be found, a folder that cannot be read, or a failed archive job.
std::expected<std::vector<ProfileItemMetadata>, std::string> resolve_profile_item_metadata(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category);

}  // namespace tarnwick::modrinth
