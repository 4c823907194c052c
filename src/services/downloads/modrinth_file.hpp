#pragma once
// The one download of a Modrinth or CurseForge file into a content folder: a profile's mods,
// resource packs or shader packs, or those of the game folder when no profile is named.
//
// The file streams through the download manager into a temporary file in the content folder, is
// checked against the SHA-512 when one is known, else the SHA-1, and only then renamed onto its
// name. A mismatch or a body that broke off gets 3 attempts in all; any other failure ends at once.
// A failure leaves no temporary file, and an existing file of that name keeps its bytes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/modrinth/client.hpp"

namespace tarnwick::modrinth {

inline constexpr std::uint64_t content_download_attempts = 3;

// "mod"/"mods", "shader"/"shaderpack"/"shaderpacks", "resourcepack"/"resourcepacks" (exact) to the
// folder name; otherwise "Неизвестный тип контента Modrinth: <type>. Ожидается mod, resourcepack или shader.".
std::expected<std::string_view, std::string> modrinth_content_dir(std::string_view content_type);

// The profile's folder (or the settings' game folder) joined with the type's folder. Creates nothing.
// A profile id whose folder does not exist is refused with "Папка сборки не найдена".
std::expected<std::filesystem::path, std::string> modrinth_target_dir(const Folders& folders,
                                                                      std::string_view content_type,
                                                                      std::optional<std::string_view> profile_id);

// A name that may be joined to a content folder: one plain file name. Otherwise the error names it.
std::expected<void, std::string> check_content_file_name(std::string_view name);

struct ContentFile {
  std::string_view url;
  std::string_view filename;
  std::optional<std::string_view> sha1;
  std::optional<std::string_view> sha512;
};

std::expected<void, std::string> download_modrinth_file_into(const ContentContext& ctx, std::string_view content_type,
                                                             const ContentFile& file,
                                                             std::optional<std::string_view> profile_id);

// Command: one file, checked against the published hashes the page passes (the version file's
// SHA-512 and SHA-1); answers null.
std::expected<void, std::string> download_modrinth_file(const ContentContext& ctx, std::string_view category,
                                                        std::string_view url, std::string_view filename,
                                                        std::optional<std::string_view> profile_id,
                                                        std::optional<std::string_view> sha1,
                                                        std::optional<std::string_view> sha512);

}  // namespace tarnwick::modrinth
