#pragma once
// The libraries of a merged description on this system: the re-check that fetches missing, empty
// or damaged files, the class path (one entry per library, the higher LWJGL kept, the client jar
// last), the LWJGL fallback for modern versions without a windowing library, and the natives folder.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_identity.hpp"
#include "services/downloads/download_file.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::launch {

// Fetches one file to `target`, checking the SHA-1 when one is given; the error text is the
// download's own and ends the launch.
using FetchLibrary = std::function<std::expected<void, std::string>(
    std::string_view url, const std::filesystem::path& target, const std::optional<std::string>& sha1)>;
// The download manager's fetch over the shared HTTP/1.1 client: 6 attempts, the SHA-1 checked as the
// file arrives, "download-progress" under `progress_id` per file into `env.events`, the waits
// between attempts through `env.sleep` and the cancel of `env.cancel`.
FetchLibrary default_fetch_library(std::string progress_id, downloads::DownloadEnv env);

using LineSink = std::function<void(const std::string&)>;

// Hands `line` to `log` when there is one.
inline void log_line(const LineSink& log, const std::string& line) {
  if (log) log(line);
}
// Writes each line to standard error.
LineSink stderr_lines();

struct LibrarySetup {
  std::filesystem::path libraries_dir;
  platform::OsIdentity os;
  std::string mirror_root;  // no trailing "/": libraries without an address and the LWJGL fallback
  FetchLibrary fetch;
  LineSink log;      // diagnostics (standard error)
  LineSink console;  // the game console: what the LWJGL fallback does
};

// Every applying library with an artifact is present, non-empty and (when it has a SHA-1) intact
// afterwards; missing, empty and damaged files are fetched again.
std::expected<void, std::string> recheck_libraries(const versions::VersionDetail& detail, const LibrarySetup& setup);

inline constexpr std::string_view kLwjglFallbackVersion = "3.3.3";
inline constexpr std::string_view kLwjglFallbackModules[] = {"lwjgl",     "lwjgl-glfw",     "lwjgl-openal", "lwjgl-opengl",
                                                             "lwjgl-stb", "lwjgl-freetype", "lwjgl-tinyfd"};

// A fallback file and the SHA-1 it must have to be used (a blank hash: never used).
struct PinnedFile {
  std::string_view path;  // relative to the libraries folder
  std::string_view sha1;
};
// The fallback's 14 files (7 module jars and their natives) for one natives classifier.
std::span<const PinnedFile> lwjgl_fallback_pins(std::string_view classifier);
std::string_view natives_classifier_for(std::string_view os_name);

struct ClassPath {
  std::vector<std::filesystem::path> entries;
  std::string text;  // joined with the system's separator
  std::vector<std::filesystem::path> fallback_natives;  // LWJGL fallback natives jars to unpack
};

// `client_jar` as found for the launch; `effective_id` decides the natives-jar rule and the fallback.
// `pins` replaces the built-in fallback table (tests).
std::expected<ClassPath, std::string> build_classpath(const versions::VersionDetail& detail,
                                                      std::string_view effective_id,
                                                      const std::filesystem::path& client_jar,
                                                      const LibrarySetup& setup,
                                                      std::optional<std::span<const PinnedFile>> pins = std::nullopt);

struct NativesSetup {
  std::filesystem::path versions_dir;
  std::filesystem::path game_dir;     // <game folder>: assets/ lives there
  std::filesystem::path profile_dir;  // the folder the game runs in
  bool loader_profile = false;
};

struct LaunchFolders {
  std::filesystem::path natives_dir;
  std::filesystem::path assets_dir;
};

// Creates the run folders, unpacks the natives (fetching old-style classifier files only when the
// natives root is still empty) and answers the natives and assets folders.
std::expected<LaunchFolders, std::string> prepare_natives(const versions::VersionDetail& detail,
                                                          std::string_view version_id, const NativesSetup& folders,
                                                          const LibrarySetup& setup, const ClassPath& classpath);

}  // namespace tarnwick::launch
