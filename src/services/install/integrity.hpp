#pragma once
// Whether the files of an installed version are present and intact: the description (which must
// read whole), the client jar, every library and natives jar that applies to this system, the
// asset index and every asset object it names, each file with a known SHA-1 compared with it (an
// asset object with the hash that names it). Nothing is changed on disk; only descriptions are
// fetched. The hashes found are remembered, so the install that repairs replaces what differs.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/install/context.hpp"
#include "services/install/hash_cache.hpp"

namespace tarnwick::install {

struct VersionIntegrityReport {
  bool is_ok = false;
  std::uint32_t checked_files = 0;
  std::uint32_t missing_files = 0;
  std::uint32_t corrupted_files = 0;
};
TW_RECORD(VersionIntegrityReport, is_ok, checked_files, missing_files, corrupted_files)

// Counts one file: missing when absent; corrupted when unreadable or its SHA-1 differs from
// `expected_sha1` (trimmed, any case). An expected value that is not 40 characters is not checked.
// The file is always hashed; with `hashes` the hash found is remembered there, so that a repair
// that follows sees the damage the check saw.
void check_version_file(VersionIntegrityReport& report, const std::filesystem::path& path,
                        std::optional<std::string_view> expected_sha1, FileHashCache* hashes = nullptr);

// The command body. With `version_url` the description is fetched (and a parent that is not
// installed is found in the official list); without it the installed description is read.
std::expected<VersionIntegrityReport, std::string> check_version_files_integrity(
    const InstallContext& ctx, std::string_view version_id, std::optional<std::string_view> version_url);

}  // namespace tarnwick::install
