#pragma once
// Managed Java runtimes: one folder per (component, major) under the game folder's "runtimes",
// filled from the component's file manifest and counted as installed only when the marker
// ".install-complete" stands in it and the readiness test of its files passes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/records.hpp"

namespace tarnwick::java {

inline constexpr std::string_view kInstallMarker = ".install-complete";
inline constexpr std::uint64_t kMinModulesBytes = 1048576;
inline constexpr int kDownloadAttempts = 6;

// <game folder>/runtimes/<component>-java<major>; nothing is created or checked.
std::expected<std::filesystem::path, std::string> java_runtime_dir(const Folders& folders, std::string_view component,
                                                                   std::uint8_t major);
// The Java executable inside a runtime folder (bin/java here).
std::filesystem::path runtime_executable(const std::filesystem::path& runtime_dir);

// True for a path that exists and is neither a folder nor a symbolic link.
bool is_plain_file(const std::filesystem::path& p);

// Does the file match its manifest entry? A file with neither a size nor a hash never matches.
// Fails with the system's text when the file cannot be opened.
std::expected<bool, std::string> runtime_file_sha1(const std::filesystem::path& file, std::uint64_t size,
                                                   std::string_view sha1);

// The readiness test of a Java home: its jvm.cfg (lib/amd64, lib/i386, lib for 8 and below), and for
// 9 and later lib/modules of at least 1 MiB.
bool java_runtime_ready(const std::filesystem::path& java_home, std::uint8_t major);

// The executable of a marked, ready runtime; a marked runtime that fails the readiness test loses
// its marker.
std::expected<std::optional<std::filesystem::path>, std::string> find_ready_java_runtime(const Folders& folders,
                                                                                        std::string_view component,
                                                                                        std::uint8_t major);

// One file of a runtime, at most six attempts with waits of 1, 2, 4, 8 and 16 s; streamed into
// "<target without extension>.download", checked by size and SHA-1, then renamed over the target.
std::expected<void, std::string> download_runtime_file(const RuntimeSource& source, std::string_view manifest_path,
                                                       const std::filesystem::path& target, const RawFile& raw,
                                                       bool executable = false);

// The runtime's executable, installing it first when it is not ready. With `force` an existing
// runtime is installed again: the new one is built beside it and replaces it only when complete,
// so a failed reinstall (offline, unknown component) leaves the working runtime in place.
// Callers hold java_install_lock().
std::expected<std::filesystem::path, std::string> ensure_java_runtime(const Folders& folders,
                                                                      const RuntimeSource& source,
                                                                      std::string_view component, std::uint8_t major,
                                                                      bool force);

// The process-wide lock of the runtimes folder: a reinstall of every runtime holds it alone; an
// installation of one runtime holds it shared, beside the lock of that runtime.
std::shared_mutex& java_install_lock();

// ensure_java_runtime without force. A runtime that is ready is used without any lock; one that is
// not is installed under its own lock (two launches that need it wait for one download; a launch
// whose runtime is another one's never waits for it), with java_install_lock() held shared.
std::expected<std::filesystem::path, std::string> ensure_java_runtime_serialized(const Folders& folders,
                                                                                 const RuntimeSource& source,
                                                                                 std::string_view component,
                                                                                 std::uint8_t major);

}  // namespace tarnwick::java
