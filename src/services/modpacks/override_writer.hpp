#pragma once
// The one writer of a pack's override files, for Modrinth packs and CurseForge packs alike. An
// override goes to a temporary file beside its target and is renamed over it only once it is
// complete: a file the build already had stays whole when the entry is bad, and a symbolic link
// that stands at the target's name is replaced, never written through. The launcher's own files of
// the build (profiles::is_launcher_owned) are never written: such an entry is passed over with one
// line on standard error.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/safe_path.hpp"
#include "core/zip.hpp"

namespace tarnwick::modpacks {

enum class OverrideWrite { written, skipped };

// True (after one "[Modpacks]" line on standard error naming `entry_name`) when `relative` is a
// launcher-owned file of the build, which no pack may write.
bool skip_launcher_owned(const fs::SafeRelativePath& relative, std::string_view entry_name);

// Writes the reader's current entry to `relative` below `build`. Texts: "Не удалось создать папку
// override: ", "Не удалось создать файл override: ", "Ошибка распаковки override: ", each followed by
// the system's or the ZIP reader's description.
std::expected<OverrideWrite, std::string> write_override_entry(zip::Reader& reader, const std::filesystem::path& build,
                                                               const fs::SafeRelativePath& relative,
                                                               std::string_view entry_name);

}  // namespace tarnwick::modpacks
