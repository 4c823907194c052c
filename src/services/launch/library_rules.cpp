/*
 * Decides from parsed library data whether a library applies to a system and which entry holds its
 * natives, then works out where natives and library files belong on disk. The rule and classifier
 * checks touch no file, and the classifier lookup returns a pointer into the library it was given,
 * so that library has to outlive the result. The folder probe reads the disk afresh on each call,
 * and the choice between a version's own natives folder and its parent's rests on it.
 */
#include "services/launch/library_rules.hpp"

#include <array>
#include <system_error>
#include <vector>

#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "services/launch/version_numbers.hpp"

namespace tarnwick::launch {

bool library_rules_allow(const versions::Library& library, const platform::OsIdentity& os) {
  if (library.rules.empty()) return true;
  bool allowed = false;
  // A matching "disallow" ends the search at once while a matching "allow" just sets the flag, so
  // the order of rules does not matter: a general allow plus a disallow for "osx" gives false
  // there and true elsewhere. When no rule in a non-empty list matches, the answer is false.
  for (const auto& rule : library.rules) {
    bool applies = true;
    if (rule.os) {
      if (rule.os->name && *rule.os->name != os.name) applies = false;
      if (rule.os->arch && os.arch.find(*rule.os->arch) == std::string_view::npos) applies = false;
    }
    if (!applies) continue;
    if (rule.action == "disallow") return false;
    if (rule.action == "allow") allowed = true;
  }
  return allowed;
}

bool is_natives_jar_path(std::string_view path) {
  std::string p = text::ascii_lower(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p.ends_with(".jar") && p.find("-natives-") != std::string::npos;
}

const versions::LibraryArtifact* find_native_classifier_artifact(const versions::Library& library,
                                                                 std::string_view os_name) {
  const auto& classifiers = library.downloads.classifiers;
  if (!classifiers) return nullptr;
  std::vector<std::string> candidates;
  if (os_name == "windows") candidates = {"natives-windows", "natives-windows-64", "natives-windows-x86_64"};
  else if (os_name == "osx") candidates = {"natives-macos"};
  else candidates = {"natives-linux"};
  if (library.natives) {
    const auto it = library.natives->find(std::string(os_name));
    if (it != library.natives->end() && it->second.is_string()) {
      std::string value = it->second.get<std::string>();
      // "${arch}" is 7 characters and its replacement 2, so the search resumes just behind the
      // inserted text: "natives-windows-${arch}" becomes "natives-windows-64".
      for (std::size_t at = value.find("${arch}"); at != std::string::npos; at = value.find("${arch}", at + 2))
        value.replace(at, 7, "64");
      if (candidates.back() != value) candidates.push_back(std::move(value));
    }
  }
  for (const auto& c : candidates) {
    const auto it = classifiers->find(c);
    if (it != classifiers->end()) return &it->second;
  }
  return nullptr;
}

std::filesystem::path natives_dir_for_library(const std::filesystem::path& natives_root, std::string_view game_version,
                                              std::string_view library_name, std::string_view file_path) {
  if (parse_game_version_triple(game_version).major < 26) return natives_root;
  // Name and path are searched together and the kinds are tried in order, so a text holding both
  // "lwjgl" and "netty" lands in "lwjgl".
  const std::string joined = text::ascii_lower(std::string(library_name) + " " + std::string(file_path));
  for (std::string_view kind : {"lwjgl", "jna", "netty"})
    if (joined.find(kind) != std::string::npos) return natives_root / std::string(kind);
  return natives_root / "java";
}

bool dir_has_content(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code sec;
    // The status of a link itself is read, so a symbolic link counts neither as a file nor as a
    // folder.
    const auto status = it->symlink_status(sec);
    if (sec) continue;
    if (std::filesystem::is_regular_file(status)) return true;
    if (std::filesystem::is_directory(status)) {
      std::error_code dec;
      std::filesystem::directory_iterator sub(it->path(), dec);
      if (!dec && sub != std::filesystem::directory_iterator()) return true;
    }
  }
  return false;
}

std::filesystem::path select_natives_folder(const std::filesystem::path& versions_dir, std::string_view version_id,
                                            const std::optional<std::string>& parent_id) {
  const auto own = versions_dir / std::string(version_id) / "natives";
  if (!dir_has_content(own) && parent_id && !parent_id->empty() && *parent_id != version_id) {
    const auto parent = versions_dir / *parent_id / "natives";
    if (dir_has_content(parent)) return parent;
  }
  // This is also the answer when neither folder has content, so the result may name a folder that
  // does not exist yet.
  return own;
}

std::expected<std::filesystem::path, std::string> library_file(const std::filesystem::path& libraries_dir,
                                                               std::string_view relative_path) {
  auto safe = fs::make_safe_relative(relative_path);
  if (!safe) return std::unexpected(text::fill(bad_library_path_error, relative_path));
  return safe->under(libraries_dir);
}

}  // namespace tarnwick::launch
