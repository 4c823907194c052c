#pragma once
// A CurseForge modpack chosen in the catalog: its archive fetched into the launcher's temporary
// folder ("curseforge_modpacks"), installed as a new profile, deleted again, and the project's icon
// given to the profile when the pack brought none.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

#include "services/curseforge/pack_install.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::curseforge {

// The archive's file name: a millisecond stamp (kept strictly increasing within the process, so two
// calls never share an archive), "-", and the last component of `filename` ("/" and "\" both
// separate), or "pack.zip" when it has none.
std::string cf_pack_archive_name(std::string_view filename);

// Fetches the icon at `icon_url` (trimmed; blank: nothing to do) into the profile's "icon.png" and
// stores it as the profile's icon. An answer outside 2xx ends it without writing anything.
std::expected<void, std::string> save_cf_pack_icon(const Folders& folders, std::string_view profile_id,
                                                   std::string_view icon_url);

// A pack file the installation did not fetch, as the page names it: the file, its project (the
// project's name and page when its record could be read) and why.
struct CurseForgeMissingFile {
  std::uint32_t projectId = 0;
  std::uint32_t fileId = 0;
  std::optional<std::string> fileName;
  std::optional<std::string> projectName;
  std::optional<std::string> projectUrl;
  std::string reason;
};
TW_RECORD(CurseForgeMissingFile, projectId, fileId, fileName, projectName, projectUrl, reason)

// The command's answer: the new profile, and every pack file it lacks (a file whose authors allow
// no third-party download among them), in the order the installation reported them.
struct CurseForgeModpackDownloadAnswer {
  profiles::ProfileSummary profile;
  std::vector<CurseForgeMissingFile> missingFiles;
};
TW_RECORD(CurseForgeModpackDownloadAnswer, profile, missingFiles)

// The failed files named with their projects: one record request per project (a failed one leaves
// the name and page out).
std::vector<CurseForgeMissingFile> name_cf_missing_files(const std::vector<CurseForgeFailedMod>& failed);

// The command. It clears the download-cancel flag as it starts and holds a token of its own from
// then on (cancel_download trips it), through the archive's transfer and the installation.
std::expected<CurseForgeModpackDownloadAnswer, std::string> download_curseforge_modpack_and_import(
    CfInstallEnv env, std::uint32_t mod_id, std::uint32_t file_id, std::string_view filename,
    std::optional<std::string_view> icon_url);

}  // namespace tarnwick::curseforge
