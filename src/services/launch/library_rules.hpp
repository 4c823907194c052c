#pragma once
// Which libraries of a version description apply to a system, where their native files are, and
// where those natives are unpacked. The installers and the integrity check call these as well.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_identity.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::launch {

// No rules: true. Otherwise true when some rule applies with "allow" and none with "disallow"; an
// `os.arch` applies when it is contained in the system's architecture name ("x86" in "x86_64").
bool library_rules_allow(const versions::Library& library, const platform::OsIdentity& os);

// A path ending in ".jar" that holds "-natives-" (letter case and "\" ignored).
bool is_natives_jar_path(std::string_view path);

// The old-style native file of a library for the system: the system's fixed classifiers first, then
// the library's own `natives` entry with "${arch}" read as "64".
const versions::LibraryArtifact* find_native_classifier_artifact(const versions::Library& library,
                                                                 std::string_view os_name);

// The natives root itself before game version 26; from 26 on a sub-folder per kind of library
// ("lwjgl", "jna", "netty", else "java").
std::filesystem::path natives_dir_for_library(const std::filesystem::path& natives_root, std::string_view game_version,
                                              std::string_view library_name, std::string_view file_path);

// A folder that directly holds a regular file, or a listable sub-folder with at least one entry.
bool dir_has_content(const std::filesystem::path& folder);

// versions/<id>/natives, or the parent's natives folder when the own one is empty and the parent's is not.
std::filesystem::path select_natives_folder(const std::filesystem::path& versions_dir, std::string_view version_id,
                                            const std::optional<std::string>& parent_id);

// The file of a library's relative `path` inside the libraries folder. A path that is absolute, names
// a drive or climbs out with ".." is refused: "Недопустимый путь библиотеки: {}".
std::expected<std::filesystem::path, std::string> library_file(const std::filesystem::path& libraries_dir,
                                                               std::string_view relative_path);
inline constexpr std::string_view bad_library_path_error = "Недопустимый путь библиотеки: {}";

}  // namespace tarnwick::launch
