#pragma once
// One file of a CurseForge pack: its address found through the proxy, its name claimed in the mods
// folder, its bytes fetched and checked against the SHA-1 of its record.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/cancel.hpp"
#include "core/json.hpp"
#include "core/http.hpp"
#include "core/text_fetch.hpp"
#include "services/curseforge/records.hpp"

namespace tarnwick::curseforge {

// A pack file that was not saved.
struct CurseForgeFailedMod {
  std::uint32_t projectId = 0;
  std::uint32_t fileId = 0;
  std::optional<std::string> fileName;
  std::string reason;
};
TW_RECORD(CurseForgeFailedMod, projectId, fileId, fileName, reason)

// One progress note of a pack installation.
struct CfInstallProgress {
  std::string phase;
  std::string message;
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

// The SHA-1 that a file record publishes in "hashes" (algo 1); none for any other shape.
std::optional<std::string> cf_file_sha1(const CfFile& file);

// Where a CurseForge file is fetched from, under what name its record lists it, and the SHA-1 of
// its record that the bytes must match: a file nobody vouched for is never used.
struct CfResolvedFile {
  std::string url;
  std::string file_name;
  std::string sha1;
};
// Why a file cannot be fetched: its record's "fileName" when the record was read, and the reason.
struct CfUnresolvedFile {
  std::optional<std::string> file_name;
  std::string reason;
};
// Where the address comes from: the "/download-url" answer alone (a single file), that answer and
// then the record's "downloadUrl" (a pack archive), or the record's "downloadUrl" and then
// "/download-url" (a pack's member file). The record is read in every case, for its SHA-1, with
// kCfRecordAttempts attempts; one that cannot be read, or lists no SHA-1, is a failure whose
// reason begins with kCfUnverifiedText.
enum class CfAddressFrom { link, link_then_record, record_then_link };
inline constexpr std::string_view kCfUnverifiedText = "Не удалось проверить файл CurseForge: ";
std::expected<CfResolvedFile, CfUnresolvedFile> resolve_cf_file(std::uint32_t project_id, std::uint32_t file_id,
                                                                CfAddressFrom from, const http::SleepFn& sleep = {});

// A pack member's address and record ("downloadUrl" as received, blanks included): the record
// first, "/download-url" only when the record has no usable "downloadUrl".
std::expected<CfResolvedFile, CurseForgeFailedMod> resolve_cf_file_download_url(std::uint32_t project_id,
                                                                                std::uint32_t file_id);

// The last plain component of a name from outside ("/" and "\" both separate; a drive, a root and
// "." are passed over); nothing when there is none or it is "..".
std::optional<std::string_view> cf_last_component(std::string_view name);
// The saved name of a pack file: its last component, or "mod.jar".
std::string cf_saved_name(std::string_view file_name);

// Fetches `url` into `destination` through a temporary file beside it, one attempt, checked against
// `sha1`; the destination is replaced only by a complete, checked file.
std::expected<void, std::string> save_cf_mod_file(const http::Client& client, std::string_view url,
                                                  const std::filesystem::path& destination, std::string_view sha1,
                                                  std::string_view shown_name);

// The names that the files of one installation have claimed in its mods folder.
class CfNameClaims {
 public:
  // True when the name is free or already this file's.
  bool claim(const std::string& name, std::uint32_t project_id, std::uint32_t file_id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> owners_;
};

// What one installation's jobs share.
struct CfPackJobs {
  std::filesystem::path mods;
  std::uint32_t total = 0;
  http::Client client;  // HTTP/1.1, shared by the installation's transfers
  CancelToken cancel;   // looked at once, when a job starts
  CfNameClaims claims;
  // Counts a saved file and reports it in one step, so the notes' numbers arrive in order.
  std::mutex progress_mutex;
  std::uint32_t saved = 0;
  std::function<void(const CfInstallProgress&)> progress;
};

// One job: nothing on success, else the file's CurseForgeFailedMod.
std::optional<CurseForgeFailedMod> download_cf_pack_file(CfPackJobs& jobs, std::uint32_t project_id,
                                                         std::uint32_t file_id);

}  // namespace tarnwick::curseforge
