#pragma once
// A CurseForge modpack archive installed into a profile folder: the manifest read, the overrides
// copied, every required file fetched (at most 8 at a time) with "curseforge-install-progress"
// notes, and an honest list of the files that could not be saved.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/curseforge/pack_files.hpp"
#include "services/curseforge/pack_manifest.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::curseforge {

inline constexpr std::string_view kInstallProgressEvent = "curseforge-install-progress";

struct CurseForgeModpackImportResult {
  std::string name;
  std::string minecraftVersion;
  std::string loader;
  std::optional<std::string> loaderVersion;
  std::optional<std::string> loaderId;
  std::uint32_t modsDownloaded = 0;
  std::uint32_t modsTotal = 0;
  std::vector<CurseForgeFailedMod> failedMods;
  std::string instanceDir;
  bool success = false;
};
TW_RECORD(CurseForgeModpackImportResult, name, minecraftVersion, loader, loaderVersion, loaderId, modsDownloaded,
          modsTotal, failedMods, instanceDir, success)

// What one installation works with: the folders, the window events, and the cancel token that the
// command took at its start (cancel_download trips it).
struct CfInstallEnv {
  Folders folders;
  std::function<void(std::string_view event, std::string_view payload_json)> events;
  CancelToken cancel;
  // When the command was asked for, as `cancels_so_far()` read then (none: now).
  std::optional<std::uint64_t> asked_at = std::nullopt;
};

void emit_curseforge_progress(const CfInstallEnv& env, const settings::ImportProgressPayload& payload);

// The pack's name: the manifest's when not blank, else the archive's stem, else "CurseForge Pack".
std::string cf_pack_name(const Manifest& manifest, const std::filesystem::path& archive);

// The required files, downloaded `concurrency` (brought into 1..16) at a time in manifest order;
// answers the number saved and the failures in the order their downloads ended.
std::expected<std::pair<std::uint32_t, std::vector<CurseForgeFailedMod>>, std::string> download_cf_pack_mods(
    const CfInstallEnv& env, const std::vector<ManifestFile>& files, const std::filesystem::path& mods,
    unsigned concurrency);

std::expected<CurseForgeModpackImportResult, std::string> install_cf_pack_into_dir(const CfInstallEnv& env,
                                                                                  const std::filesystem::path& archive,
                                                                                  const std::filesystem::path& profile,
                                                                                  unsigned concurrency);

// A new profile on the pack's game version and loader, removed again when the installation fails.
std::expected<std::pair<profiles::ProfileSummary, CurseForgeModpackImportResult>, std::string>
install_cf_pack_into_new_profile(const CfInstallEnv& env, std::string_view archive);

// The commands. Each clears the download-cancel flag as it starts and then holds a token of its own
// (in place of `env.cancel`), so a cancel from before its start never stops it and one during it does.
std::expected<CurseForgeModpackImportResult, std::string> install_curseforge_zip_into_profile(
    CfInstallEnv env, std::string_view profile_id, std::string_view zip_path);
// The answer of a new profile made from a pack, written as the array [summary, result].
struct CfZipImportAnswer {
  profiles::ProfileSummary summary;
  CurseForgeModpackImportResult result;
};
std::expected<CfZipImportAnswer, std::string> install_curseforge_zip_as_new_profile(CfInstallEnv env,
                                                                                    std::string_view zip_path);

}  // namespace tarnwick::curseforge

namespace tarnwick::json {
template <>
struct Codec<curseforge::CfZipImportAnswer> {
  static void write(Writer& w, const curseforge::CfZipImportAnswer& v) {
    w.begin('[');
    bool first = true;
    w.next(first);
    write_value(w, v.summary);
    w.next(first);
    write_value(w, v.result);
    w.end(']');
  }
};
}  // namespace tarnwick::json
