#pragma once
// The launcher cache: temporary downloads and avatar caches under "cache" in the data folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/folders.hpp"

namespace tarnwick::settings {

std::expected<std::filesystem::path, std::string> launcher_cache_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> launcher_temp_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> mc_avatar_cache_dir(const Folders& folders);
std::expected<std::filesystem::path, std::string> ely_avatar_cache_dir(const Folders& folders);

// Creates the three cache folders and moves the caches of older layouts into them (the Ely.by
// avatars of "<local application data>/mctarnwick/avatars/ely" and the data folder's "tmp").
std::expected<void, std::string> ensure_cache_dirs(const Folders& folders);
std::expected<void, std::string> migrate_legacy_caches(const Folders& folders);

// Copies a cache folder tree; files already in the target are never overwritten.
std::expected<void, std::string> copy_cache_dir(const std::filesystem::path& source, const std::filesystem::path& target);

struct DirSize {
  std::uint64_t bytes = 0;
  std::uint32_t files = 0;
  bool operator==(const DirSize&) const = default;
};

// Total size and file count below `folder`. Links are never followed or counted, mounted file systems
// inside are not entered, a file with several hard links counts once, and both figures saturate.
// A missing folder or a file gives (0, 0).
DirSize measure_dir_size(const std::filesystem::path& folder);

// Commands.
std::expected<std::uint64_t, std::string> get_launcher_cache_size(const Folders& folders);
std::expected<void, std::string> clear_launcher_cache(const Folders& folders);

}  // namespace tarnwick::settings
