#pragma once
// The game's assets: the index of a version and every object it lists, under <game>/assets, with at
// most 12 transfers at a time. Objects already present are counted, not opened.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/install/context.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::install {

struct AssetObject {
  std::string hash;
  std::uint64_t size = 0;
};
TW_RECORD(AssetObject, hash, size)
TW_RECORD_REQUIRED(AssetObject, "hash", "size")

struct AssetIndexJson {
  std::map<std::string, AssetObject> objects;
};
TW_RECORD(AssetIndexJson, objects)

// The store's address of an object: <origin>/<first two characters>/<hash>.
std::string asset_object_url(std::string_view origin, std::string_view hash);

// Reads (or fetches and keeps) assets/indexes/<id>.json and downloads every missing object. Every
// progress event reports `start_count` plus the sizes of objects found present plus the bytes
// received, against `job_total`.
std::expected<void, std::string> download_assets(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                 const versions::AssetIndexRef& index,
                                                 const std::filesystem::path& game_dir, std::string_view progress_id,
                                                 std::uint64_t job_total, std::uint64_t start_count);

}  // namespace tarnwick::install
