#pragma once
// The managed runtimes as a whole: listing the installed ones, verifying their files against
// their manifests, and installing them again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/folders.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/records.hpp"

namespace tarnwick::java {

struct RuntimeDirEntry {
  std::uint8_t major = 0;
  std::string component;
  bool operator==(const RuntimeDirEntry&) const = default;
};

// "java-runtime-gamma-java17" -> (17, "java-runtime-gamma"); split at the last "-java".
std::optional<RuntimeDirEntry> parse_runtime_dir_name(std::string_view name);

// Every folder of <game folder>/runtimes whose name parses, highest major first, then by component.
std::expected<std::vector<RuntimeDirEntry>, std::string> list_runtime_dirs(const Folders& folders);

// The components the launcher knows by major: 8 jre-legacy, 17 java-runtime-gamma,
// 21 java-runtime-delta, 25 java-runtime-epsilon.
std::optional<std::string_view> runtime_component_for_major(std::uint8_t major);

struct FileCounts {
  std::uint32_t checked = 0;
  std::uint32_t missing = 0;
  std::uint32_t corrupted = 0;
};
// Entries with a raw download and "directory" entries are checked; paths that would leave the
// runtime folder are not looked at.
FileCounts verify_runtime_files(const std::filesystem::path& runtime_dir,
                                const std::map<std::string, FileEntry>& files);

// Commands.
std::expected<std::vector<JavaRuntimeInfo>, std::string> list_installed_java_runtimes(const Folders& folders);
std::expected<JavaRuntimeIntegrityReport, std::string> verify_java_runtimes(
    const Folders& folders, const RuntimeSource& source, std::optional<std::vector<std::uint8_t>> majors);
std::expected<std::vector<JavaRuntimeInfo>, std::string> reinstall_java_runtimes(
    const Folders& folders, const RuntimeSource& source, std::optional<std::vector<std::uint8_t>> majors);

}  // namespace tarnwick::java
