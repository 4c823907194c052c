#pragma once
// The game's assets: the index of a version and every object it lists, under <game>/assets, with at
// most 12 transfers at a time. Objects already present are counted, not opened, unless the file
// hash cache knows them to differ from their name (a files check hashed them): those are fetched
// again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/install/context.hpp"
#include "services/install/task_group.hpp"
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

// An object's file below the objects folder, <first two characters>/<hash>; nothing for a hash
// that cannot name a file (fewer than two characters, anything but ASCII letters and digits).
std::optional<std::filesystem::path> asset_object_file(const std::filesystem::path& objects, std::string_view hash);

// An index ready for its objects: read from assets/indexes/<id>.json, or fetched and kept there
// (also when the kept one differs from the SHA-1 the description gives), with the objects folder made.
struct AssetIndexFiles {
  AssetIndexJson index;
  std::filesystem::path objects;
};
std::expected<AssetIndexFiles, std::string> read_asset_index(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                             const versions::AssetIndexRef& index,
                                                             const std::filesystem::path& game_dir);

// Submits a task into `group` for every missing object (weighed by its size, so the largest start
// first); an object present, or named a second time, adds its size to `counter` instead. Fails
// with the cancel text when the install is cancelled during the walk. Downloads stop with `env`.
std::expected<void, std::string> submit_asset_objects(TaskGroup& group, const InstallContext& ctx,
                                                      const downloads::DownloadEnv& env, const AssetIndexFiles& files,
                                                      std::string_view progress_id, std::uint64_t job_total,
                                                      const downloads::ByteCounter& counter);

// Reads (or fetches and keeps) assets/indexes/<id>.json and downloads every missing object. Every
// progress event reports `start_count` plus the sizes of objects found present plus the bytes
// received, against `job_total`.
std::expected<void, std::string> download_assets(const InstallContext& ctx, const downloads::Cancel& cancel,
                                                 const versions::AssetIndexRef& index,
                                                 const std::filesystem::path& game_dir, std::string_view progress_id,
                                                 std::uint64_t job_total, std::uint64_t start_count);

}  // namespace tarnwick::install
