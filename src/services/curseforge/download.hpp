#pragma once
// One chosen CurseForge file saved into a content folder of a profile, or of the game folder.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::curseforge {

// "mod"/"mods" -> "mods", "resourcepack"/"resourcepacks" -> "resourcepacks", "shader"/"shaderpack"/
// "shaderpacks" -> "shaderpacks", "modpack"/"modpacks" -> "modpacks", compared exactly; none else.
std::optional<std::string_view> curseforge_content_folder(std::string_view category);

// Asks the proxy for the file's "/download-url" and fetches it into <base>/<content folder>/<filename>
// (base: the profile's folder, or the game folder without a profile). The folder is created first;
// the file arrives through a temporary file beside it and replaces a file of that name only once
// complete and matching the SHA-1 of the file's record: a mismatch fails with "SHA1 не совпал для
// <filename> (...)" and leaves the folder as it was, and a record that cannot be read (after its
// retries) or lists no SHA-1 fails before anything is fetched (kCfUnverifiedText). One attempt at
// the file, the download-cancel flag not consulted.
std::expected<void, std::string> download_curseforge_file(const Folders& folders, std::uint32_t mod_id,
                                                          std::uint32_t file_id, std::string_view category,
                                                          std::string_view filename,
                                                          std::optional<std::string_view> profile_id);

}  // namespace tarnwick::curseforge
