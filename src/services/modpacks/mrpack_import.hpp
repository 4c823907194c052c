#pragma once
// Importing a Modrinth pack (".mrpack"): as a new profile named after the pack, after downloading
// it, or into a profile that exists. Each import reports "mrpack-import-progress" events
// ("start", "overrides", "files" with current and total), copies "overrides/" and then
// "client-overrides/" into the profile folder (never the launcher's own files of the build, such as
// config.json and settings.json, which also no "files" entry may name), and fetches every file the index lists for the
// client, up to 12 at once, each streamed to a temporary file beside its target, checked against
// the index's hashes and renamed into place.
//
// Cancelling (the process-wide flag, or `cancel_download`) stops every transfer at its next chunk;
// the new-profile imports then remove the profile they made.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "services/downloads/download_file.hpp"
#include "services/modpacks/mrpack_index.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::modpacks {

// Transfers of one import that run at the same time.
inline constexpr std::size_t kParallelDownloads = 12;

struct MrpackContext {
  Folders folders;
  http::Client client;
  downloads::EventSink events;  // empty: no events
  std::size_t parallel = kParallelDownloads;
};

// The shared client and the command environment's event hub.
MrpackContext default_mrpack_context(const Folders& folders, downloads::EventSink events);

// The pack at `mrpack_path` (a path or a "file://" URL) as a new profile; `icon_url` is fetched as
// its icon when the pack brings no icon.png. Answers the new profile's summary.
std::expected<profiles::ProfileSummary, std::string> import_mrpack_as_new_profile(
    const MrpackContext& ctx, std::string_view mrpack_path, std::optional<std::string_view> icon_url);

// Fills the existing profile `profile_id` from the pack; its config is not touched.
std::expected<void, std::string> import_mrpack(const MrpackContext& ctx, std::string_view profile_id,
                                               std::string_view mrpack_path);

// Downloads the pack at `url` into the launcher's temporary folder ("modrinth_modpacks"), imports it
// as a new profile and deletes the downloaded file after a successful import. The archive is
// checked against the version file's published hashes (SHA-512 when given, else SHA-1) before its
// index is read: a mismatch fails with "SHA512 не совпал для <filename> (...)" and keeps nothing.
std::expected<profiles::ProfileSummary, std::string> download_modrinth_modpack_and_import(
    const MrpackContext& ctx, std::string_view url, std::string_view filename, std::optional<std::string_view> icon_url,
    std::optional<std::string_view> sha1, std::optional<std::string_view> sha512);

// The downloaded pack's file name: `random`, "-" and the last ordinary component of `filename` ("/"
// and "\" both separate; a leading drive is no component), or "pack.mrpack" when it has none.
std::string downloaded_pack_name(std::string_view filename, std::uint64_t random);

}  // namespace tarnwick::modpacks
