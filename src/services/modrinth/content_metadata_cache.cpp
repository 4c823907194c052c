#include <system_error>

#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "services/profiles/file_replace.hpp"

namespace tarnwick::modrinth {

namespace stdfs = std::filesystem;

stdfs::path item_metadata_cache_path(const stdfs::path& profile_dir, std::string_view category) {
  return profile_dir / ".launcher" / "item-metadata" / (std::string(category) + ".json");
}

MetadataCacheFile load_item_metadata_cache(const stdfs::path& path) {
  std::error_code ec;
  if (!stdfs::is_regular_file(path, ec)) return {};
  auto bytes = profiles::read_file_bytes(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) return {};
  auto cache = json::from_text<MetadataCacheFile>(*bytes);
  if (!cache) return {};
  return std::move(*cache);
}

std::expected<void, std::string> save_item_metadata_cache(const stdfs::path& path, const MetadataCacheFile& cache) {
  if (path.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(str_cat("Не удалось создать папку кеша метаданных: ", ec.message()));
  }
  // A writer killed before its rename leaves its temporary file; the next save clears it away.
  profiles::remove_stale_temporaries(path);
  if (auto ec = profiles::replace_file_contents(path, json::to_pretty(cache)))
    return std::unexpected(str_cat("Не удалось записать кеш метаданных: ", ec.message()));
  return {};
}

}  // namespace tarnwick::modrinth
