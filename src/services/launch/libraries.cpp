/*
 * Turns the library list of a version description into verified files on disk, a class path and
 * unpacked native libraries. The three steps share one `LibrarySetup`, which carries the libraries
 * folder, the system, the mirror, the download function and the log sinks. `recheck_libraries`
 * comes first, because the later steps do not fetch a missing main artifact: `build_classpath`
 * lists it without looking at the disk, and `prepare_natives` skips a natives jar that is not
 * there. `build_classpath` must run before `prepare_natives`, which unpacks the fallback natives
 * found in the returned `ClassPath`. Errors come back as text and end the step, except for the
 * unpacking failures that `prepare_natives` tolerates.
 */
#include "services/launch/libraries.hpp"

#include <array>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

#include "core/hashing.hpp"
#include "core/fs.hpp"
#include "core/http.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/launch/library_rules.hpp"
#include "services/launch/version_numbers.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::launch {

namespace {

constexpr std::uint64_t kLibraryFetchAttempts = 6;

// This text is both the key for spotting duplicate paths and the form written into the class path,
// so "a\b.jar" and "a/b.jar" count as the same entry. Nothing else is normalised: letter case and
// ".." stay as they are.
std::string slash_text(const std::filesystem::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Nothing means the size could not be read, which callers keep apart from a real length of 0. The
// error code overload keeps a missing file from throwing.
std::optional<std::uintmax_t> file_length(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  if (ec) return std::nullopt;
  return size;
}

// The library's own address wins, with surrounding blanks removed; a blank one falls back to the
// mirror. The slash is added here, so root "M" and path "org/a/a.jar" give "M/org/a/a.jar", and
// `mirror_root` should not end in a slash itself.
std::string address_of(const versions::LibraryArtifact& a, const LibrarySetup& setup) {
  const std::string_view url = text::trim(a.url);
  if (!url.empty()) return std::string(url);
  return setup.mirror_root + "/" + a.path;
}

// A file that cannot be hashed counts as a mismatch, so callers treat it like a corrupt one. The
// hex digits are compared without regard to case.
bool sha1_matches(const std::filesystem::path& file, std::string_view want) {
  const auto got = hashing::compute_file_sha1(file);
  return got && text::ascii_iequals(*got, want);
}

void log_line(const LibrarySetup& setup, const std::string& line) {
  if (setup.log) setup.log(line);
}

}  // namespace

LineSink stderr_lines() {
  return [](const std::string& line) { std::cerr << line << '\n'; };
}

// The returned function owns its progress id, environment and counter, so it can outlive this call
// and serve many libraries.
FetchLibrary default_fetch_library(std::string progress_id, downloads::DownloadEnv env) {
  // Per-file progress (job total 0), so the counter only has to be shared, never read back.
  return [progress_id = std::move(progress_id), env = std::move(env), counter = downloads::new_byte_counter()](
             std::string_view url, const std::filesystem::path& target,
             const std::optional<std::string>& sha1) -> std::expected<void, std::string> {
    // A view into the caller's string, not a copy: it holds only while this call runs. Without a
    // hash the download gets none to check against.
    const std::optional<std::string_view> want = sha1 ? std::optional<std::string_view>(*sha1) : std::nullopt;
    auto got = downloads::download_file(env, http::shared_http1_client(),
                                        {.url = url, .target = target, .progress_id = progress_id,
                                         .policy = http::RequestPolicy::files(kLibraryFetchAttempts), .counter = counter, .sha1 = want});
    if (!got) return std::unexpected(std::move(got.error()));
    return {};
  };
}

// Covers only the main artifact of each library allowed on this system; classifier natives are
// left to `prepare_natives`. It stops at the first refused path or failed download, so files
// already repaired stay and a second run passes over those that check out. A fetched file is not
// hashed again here: the expected SHA-1 goes to `setup.fetch`.
std::expected<void, std::string> recheck_libraries(const versions::VersionDetail& detail, const LibrarySetup& setup) {
  for (const auto& lib : detail.libraries) {
    if (!library_rules_allow(lib, setup.os) || !lib.downloads.artifact) continue;
    const auto& artifact = *lib.downloads.artifact;
    auto target = library_file(setup.libraries_dir, artifact.path);
    if (!target) return std::unexpected(target.error());
    if (fs::path_exists(*target)) {
      const auto length = file_length(*target);
      // An empty file is replaced even when the description gives no hash. Without a hash, any
      // other length is accepted.
      if (length && *length != 0) {
        if (!artifact.sha1 || sha1_matches(*target, *artifact.sha1)) continue;
      }
      // Reached for an empty, unreadable or mismatching file, which is cleared away before its
      // replacement is fetched.
      fs::remove_quietly(*target);
    }
    log_line(setup, "[Launch] Missing/corrupt library artifact, downloading: " + target->string());
    if (auto got = setup.fetch(address_of(artifact, setup), *target, artifact.sha1); !got)
      return std::unexpected(got.error());
  }
  return {};
}

// Names other than "windows" and "osx" get the Linux classifier. The result selects the pin table
// and also becomes part of the fallback file names, so both must keep the same spelling.
std::string_view natives_classifier_for(std::string_view os_name) {
  if (os_name == "windows") return "natives-windows";
  if (os_name == "osx") return "natives-macos";
  return "natives-linux";
}

// The paths must equal, character for character, those `build_classpath` assembles from the
// module, `kLwjglFallbackVersion` and the classifier; changing that version without new rows
// leaves every fallback file without a pin and therefore unused. The plain jars have the same hash
// in all three tables, only the natives differ. The tables are static, so the returned span stays
// valid, and an unknown classifier gets an empty one.
std::span<const PinnedFile> lwjgl_fallback_pins(std::string_view classifier) {
  // The published files of LWJGL 3.3.3, with the SHA-1s the game's own version descriptions list
  // for them. A blank hash means the file is not published for that system (LWJGL 3.3.3 has no
  // plain natives-macos build of lwjgl-freetype): such a file is never put on the class path, so an
  // unverified download never reaches the game.
  static constexpr std::array<PinnedFile, 14> linux_pins{{
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84"},
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar", "1713758e3660ba66e1e954396fd18126038b33c0"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar", "efa1eb78c5ccd840e9f329717109b5e892d72f8e"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar", "a03684c5e4b1b1dbbe0d29dbbdc27b985b6840f2"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3.jar", "daada81ceb5fc0c291fbfdd4433cb8d9423577f2"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-linux.jar", "3037360cc4595079bea240af250b6d1a527e0905"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3.jar", "02f6b0147078396a58979125a4c947664e98293a"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-linux.jar", "62c70a4b00ca5391882b0f4b787c1588d24f1c86"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3.jar", "25dd6161988d7e65f71d5065c99902402ee32746"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-linux.jar", "fd1271ccd9d85eff2fa31f3fd543e02ccfaf5041"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3.jar", "a0db6c84a8becc8ca05f9dbfa985edc348a824c7"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-linux.jar", "149070a5480900347071b7074779531f25a6e3dc"},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3.jar", "82d755ca94b102e9ca77283b9e2dc46d1b15fbe5"},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-linux.jar", "d8d58daa0c3e5fd906fee96f5fddbcbc07cc308b"},
  }};
  static constexpr std::array<PinnedFile, 14> windows_pins{{
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84"},
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar", "a5ed18a2b82fc91b81f40d717cb1f64c9dcb0540"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar", "efa1eb78c5ccd840e9f329717109b5e892d72f8e"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-windows.jar", "e449e28b4891fc423c54c85fbc5bb0b9efece67a"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3.jar", "daada81ceb5fc0c291fbfdd4433cb8d9423577f2"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-windows.jar", "cf83862ae95d98496b26915024c7e666d8ab1c8f"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3.jar", "02f6b0147078396a58979125a4c947664e98293a"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-windows.jar", "e6c1eec8be8a71951b830a4d69efc01c6531900c"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3.jar", "25dd6161988d7e65f71d5065c99902402ee32746"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-windows.jar", "1d9facdf6541de114b0f963be33505b7679c78cb"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3.jar", "a0db6c84a8becc8ca05f9dbfa985edc348a824c7"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-windows.jar", "81091b006dbb43fab04c8c638e9ac87c51b4096d"},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3.jar", "82d755ca94b102e9ca77283b9e2dc46d1b15fbe5"},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-windows.jar", "a6697981b0449a5087c1d546fc08b4f73e8f98c9"},
  }};
  static constexpr std::array<PinnedFile, 14> macos_pins{{
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84"},
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos.jar", "33a6efa288390490ce6eb6c3df47ac21ecf648cf"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3.jar", "efa1eb78c5ccd840e9f329717109b5e892d72f8e"},
      {"org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-macos.jar", "a1bf400f6bc64e6195596cb1430dafda46090751"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3.jar", "daada81ceb5fc0c291fbfdd4433cb8d9423577f2"},
      {"org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-macos.jar", "8df8338bfa77f2ebabef4e58964bd04d24805cbf"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3.jar", "02f6b0147078396a58979125a4c947664e98293a"},
      {"org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-macos.jar", "1bd45997551ae8a28469f3a2b678f4b7289e12c0"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3.jar", "25dd6161988d7e65f71d5065c99902402ee32746"},
      {"org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-macos.jar", "472792c98fb2c1557c060cb9da5fca6a9773621f"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3.jar", "a0db6c84a8becc8ca05f9dbfa985edc348a824c7"},
      {"org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-macos.jar", ""},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3.jar", "82d755ca94b102e9ca77283b9e2dc46d1b15fbe5"},
      {"org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-macos.jar", "6598081e346a03038a8be68eb2de614a1c2eac68"},
  }};
  if (classifier == "natives-linux") return linux_pins;
  if (classifier == "natives-windows") return windows_pins;
  if (classifier == "natives-macos") return macos_pins;
  return {};
}

// Entries keep the order of the description, followed by the client jar and then any fallback
// jars. `pins`, when given, replaces the built-in table entirely, even if it is empty.
std::expected<ClassPath, std::string> build_classpath(const versions::VersionDetail& detail,
                                                      std::string_view effective_id,
                                                      const std::filesystem::path& client_jar,
                                                      const LibrarySetup& setup,
                                                      std::optional<std::span<const PinnedFile>> pins) {
  ClassPath cp;
  // Also keeps the paths that were later replaced or turned down, so a repeat of one further down
  // the list cannot bring it back.
  std::set<std::string, std::less<>> seen;
  // Maps "group:artifact" to a position in `cp.entries`. Entries are only appended or overwritten,
  // never erased or moved, which keeps these positions valid.
  std::map<std::string, std::size_t, std::less<>> index_by_key;
  std::map<std::string, std::string, std::less<>> version_by_key;
  const std::uint32_t major = parse_game_version_triple(effective_id).major;
  const auto add = [&](const std::filesystem::path& p, const std::string& text) {
    seen.insert(text);
    cp.entries.push_back(p);
  };

  for (const auto& lib : detail.libraries) {
    if (!library_rules_allow(lib, setup.os) || !lib.downloads.artifact) continue;
    const auto& artifact = *lib.downloads.artifact;
    const bool natives = is_natives_jar_path(artifact.path);
    // Below major 26 natives jars stay off the class path and are only unpacked by
    // `prepare_natives`; from 26 on they are listed as well.
    if (natives && major < 26) continue;
    auto path = library_file(setup.libraries_dir, artifact.path);
    if (!path) return std::unexpected(path.error());
    const std::string text = slash_text(*path);
    // For "org.ow2.asm:asm:9.6" the colons are at 11 and 15 and there is no third, so the key is
    // "org.ow2.asm:asm". A fourth piece, as in "org.lwjgl:lwjgl:3.3.3:natives-linux", sets
    // `many_pieces`. A missing second colon, an empty group or an empty artifact leaves the name
    // unkeyed.
    const std::size_t first = lib.name.find(':');
    const std::size_t second = first == std::string::npos ? std::string::npos : lib.name.find(':', first + 1);
    const bool many_pieces = second != std::string::npos && lib.name.find(':', second + 1) != std::string::npos;
    const bool unkeyed = first == std::string::npos || second == std::string::npos || first == 0 ||
                         second == first + 1;
    // These are compared by path alone. Under a "group:artifact" key, a jar with a classifier
    // would push out the plain jar of the same library.
    if (natives || many_pieces || unkeyed) {
      if (!seen.contains(text)) add(*path, text);
      continue;
    }
    if (seen.contains(text)) continue;
    const std::string key = lib.name.substr(0, second);
    const auto parts = split_maven_coordinate(lib.name);
    const std::string version = parts ? parts->rest : std::string();
    // A later library with the same key takes over the earlier one's place, even when its version
    // is lower: asm 9.6 followed by 9.3 leaves 9.3. Only "org.lwjgl:" refuses a downgrade: after
    // 3.3.1, 3.2.2 is skipped while 3.3.3 or another 3.3.1 replaces it.
    if (const auto at = index_by_key.find(key); at != index_by_key.end()) {
      seen.insert(text);
      const std::string& old = version_by_key[key];
      if (key.starts_with("org.lwjgl:") && versions::compare_version_strings(version, old) == std::strong_ordering::less)
        continue;
      cp.entries[at->second] = *path;
      // An empty version leaves the last known one in place for the next LWJGL comparison.
      if (!version.empty()) version_by_key[key] = version;
      continue;
    }
    if (parts) version_by_key[key] = version;
    // Must be taken before `add`: the size now is the position the new entry is about to get.
    index_by_key[key] = cp.entries.size();
    add(*path, text);
  }

  std::error_code ec;
  const bool jar_present = std::filesystem::is_regular_file(client_jar, ec);
  // The client jar is listed when the description has downloads, even if the file is not there
  // yet; otherwise only when it exists. A failed check counts as absent.
  if (detail.downloads || jar_present) {
    const std::string text = slash_text(client_jar);
    if (!seen.contains(text)) add(client_jar, text);
  }

  // Judged by file name over the finished entries: "lwjgl-glfw-3.3.1.jar" counts, "lwjgl-glfw.jar"
  // does not.
  bool has_glfw = false;
  for (const auto& e : cp.entries) {
    const std::string name = e.filename().string();
    has_glfw = has_glfw || (name.size() >= 11 && name.starts_with("lwjgl-glfw-"));
  }
  if (version_at_least_1_17(effective_id) && !has_glfw) {
    const std::string_view classifier = natives_classifier_for(setup.os.name);
    log_line(setup.console, text::fill("[Launch] LWJGL fallback активирован для {}: докачка {} ({})", effective_id,
                                       kLwjglFallbackVersion, classifier));
    const auto table = pins ? *pins : lwjgl_fallback_pins(classifier);
    const auto pin_of = [&](std::string_view rel) -> std::string_view {
      for (const auto& p : table)
        if (p.path == rel) return p.sha1;
      return {};
    };
    const std::string v(kLwjglFallbackVersion);
    for (std::string_view module : kLwjglFallbackModules) {
      const std::string m(module);
      const std::string base = "org/lwjgl/" + m + "/" + v + "/" + m + "-" + v;
      // Index 0 is the plain jar, index 1 the natives jar. Each is judged separately, so a module
      // whose natives have no pin still gets its plain jar on the class path.
      const std::array<std::string, 2> files{base + ".jar", base + "-" + std::string(classifier) + ".jar"};
      std::array<bool, 2> usable{false, false};
      for (std::size_t i = 0; i < files.size(); ++i) {
        const auto target = setup.libraries_dir / files[i];
        const std::string_view pin = pin_of(files[i]);
        // Covers both a path missing from the table and a row with a blank hash; neither is looked
        // for on disk or downloaded.
        if (text::is_blank(pin)) {
          log_line(setup.console, "[Launch] LWJGL fallback: no pinned SHA-1 for " + files[i] + ", not used");
          continue;
        }
        if (fs::path_exists(target)) {
          const auto length = file_length(target);
          if (length && *length != 0 && sha1_matches(target, pin)) {
            usable[i] = true;
            continue;
          }
          fs::remove_quietly(target);
        }
        // A failed download ends the whole build, whereas a file that arrives with the wrong hash
        // is only left out with a console line.
        if (auto got = setup.fetch(setup.mirror_root + "/" + files[i], target, std::string(pin)); !got)
          return std::unexpected(got.error());
        // Hashed here as well, so the decision does not rest on what the supplied `fetch` checks.
        usable[i] = sha1_matches(target, pin);
        if (!usable[i]) log_line(setup.console, "[Launch] LWJGL fallback: SHA-1 mismatch for " + files[i] + ", not used");
      }
      if (usable[0]) {
        const auto jar = setup.libraries_dir / files[0];
        const std::string text = slash_text(jar);
        if (!seen.contains(text)) add(jar, text);
      }
      // Fallback natives are not put on the class path; `prepare_natives` unpacks them from this
      // list.
      if (usable[1]) cp.fallback_natives.push_back(setup.libraries_dir / files[1]);
    }
  }

  // The separator goes before every entry but the first. A trailing one would add an empty
  // element, which Java reads as the current directory.
  for (std::size_t i = 0; i < cp.entries.size(); ++i) {
    if (i > 0) cp.text += setup.os.classpath_separator;
    cp.text += slash_text(cp.entries[i]);
  }
  return cp;
}

// Creates the folders, unpacks what is already on disk, and downloads classifier natives only if
// that leaves the natives folder without content. Failing to create the profile, Fabric or natives
// folder ends the step, as does a failed download; a jar that does not unpack does not.
std::expected<LaunchFolders, std::string> prepare_natives(const versions::VersionDetail& detail,
                                                          std::string_view version_id, const NativesSetup& folders,
                                                          const LibrarySetup& setup, const ClassPath& classpath) {
  std::error_code ec;
  // Checked before anything is created, so a refused path leaves no folder behind.
  if (!text::is_valid_utf8(folders.profile_dir.string()))
    return std::unexpected(std::string("Путь к папке игры не в UTF-8"));
  std::filesystem::create_directories(folders.profile_dir, ec);
  if (ec)
    return std::unexpected(
        text::fill("Не удалось создать папку сборки/игры: {} — {}", folders.profile_dir.string(), ec.message()));
  if (folders.loader_profile) {
    const auto remapped = folders.profile_dir / ".fabric" / "remappedJars";
    std::filesystem::create_directories(remapped, ec);
    if (ec)
      return std::unexpected(text::fill("Не удалось подготовить папки Fabric (remappedJars): {} — {}",
                                        remapped.string(), ec.message()));
  }
  const auto root = folders.versions_dir / std::string(version_id) / "natives";
  std::filesystem::create_directories(root, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку natives при запуске: {}", ec.message()));

  const auto unpack = [&](const versions::Library& lib, const versions::LibraryArtifact& a)
      -> std::expected<void, std::string> {
    auto file = library_file(setup.libraries_dir, a.path);
    if (!file) return std::unexpected(file.error());
    return zip::extract_jar_to_dir(*file, natives_dir_for_library(root, version_id, lib.name, a.path));
  };
  // Returns a pointer into `lib`, so it is valid only as long as `detail` is. Null stands for no
  // artifact, a path that is not a natives jar, a refused path or a file not on disk.
  const auto natives_jar = [&](const versions::Library& lib) -> const versions::LibraryArtifact* {
    if (!lib.downloads.artifact || !is_natives_jar_path(lib.downloads.artifact->path)) return nullptr;
    auto file = library_file(setup.libraries_dir, lib.downloads.artifact->path);
    return file && fs::path_exists(*file) ? &*lib.downloads.artifact : nullptr;
  };

  // One library may have both a natives jar and a classifier artifact, so both are tried.
  // Unpacking errors are dropped here, because the content check after this pass decides whether
  // more is needed.
  for (const auto& lib : detail.libraries) {
    if (!library_rules_allow(lib, setup.os)) continue;
    if (const auto* a = natives_jar(lib)) (void)unpack(lib, *a);
    if (const auto* c = find_native_classifier_artifact(lib, setup.os.name)) {
      auto file = library_file(setup.libraries_dir, c->path);
      if (file && fs::path_exists(*file)) (void)unpack(lib, *c);
    }
  }
  for (const auto& jar : classpath.fallback_natives) (void)zip::extract_jar_to_dir(jar, root);

  if (!dir_has_content(root)) {
    for (const auto& lib : detail.libraries) {
      if (!library_rules_allow(lib, setup.os)) continue;
      if (const auto* a = natives_jar(lib)) (void)unpack(lib, *a);
      const auto* c = find_native_classifier_artifact(lib, setup.os.name);
      if (c == nullptr) continue;
      auto target = library_file(setup.libraries_dir, c->path);
      if (!target) return std::unexpected(target.error());
      // A missing file and an unreadable size both give nothing, so they are fetched again just
      // like an empty file.
      const auto length = fs::path_exists(*target) ? file_length(*target) : std::nullopt;
      if (!length || *length == 0) {
        fs::remove_quietly(*target);
        if (auto got = setup.fetch(address_of(*c, setup), *target, c->sha1); !got) return std::unexpected(got.error());
      }
      if (auto done = unpack(lib, *c); !done)
        log_line(setup, text::fill("[Launch] Не удалось распаковать natives {}: {}", target->string(), done.error()));
    }
  }

  LaunchFolders out;
  // If even the second pass left nothing, the choice goes to `select_natives_folder`, which also
  // gets the parent version's id.
  out.natives_dir = dir_has_content(root) ? root : select_natives_folder(folders.versions_dir, version_id, detail.inheritsFrom);
  out.assets_dir = folders.game_dir / "assets";
  std::filesystem::create_directories(out.assets_dir, ec);
  return out;
}

}  // namespace tarnwick::launch
