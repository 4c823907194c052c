#pragma once
// What one install (or integrity check) works with: the launcher's folders, the HTTP client, the
// event hub, the retry wait, the origins of the metadata service and the asset store, and the
// system name of library rules.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/text_fetch.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::install {

inline constexpr std::uint64_t kMaxAttempts = 6;
inline constexpr std::size_t kParallelTransfers = 12;

struct InstallContext {
  Folders folders;
  http::Client client;
  downloads::EventSink events;
  http::SleepFn sleep;        // empty: the real wait
  std::string meta_origin;    // the game's metadata service, no trailing slash
  std::string assets_origin;  // the asset store, no trailing slash
  std::string os;             // "linux", "windows", "osx"
  // When the install was asked for, as `cancels_so_far()` read then (none: now); see CancelToken::for_job.
  std::optional<std::uint64_t> asked_at = std::nullopt;
};

// The shared client, the configured origins and this machine's system name.
InstallContext default_install_context(const Folders& folders, downloads::EventSink events);

// A version or asset index id becomes a folder and file name: it must be one plain name.
std::expected<void, std::string> check_plain_id(std::string_view id, std::string_view what);

// The system's text of an error number.
std::string error_text(int err);

// Replaces `path` by `text` through a temporary file beside it, so a stop at any moment leaves
// either the old file or the whole new one.
std::expected<void, std::string> replace_file_text(const std::filesystem::path& path, std::string_view text);

}  // namespace tarnwick::install
