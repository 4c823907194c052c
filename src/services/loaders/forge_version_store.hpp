#pragma once
// After a Forge or NeoForge installer run: the version description it wrote is stored under the id
// the player asked for, versions/<versionId>/<versionId>.json, where the launch finds it.
//
// Only a description this run wrote counts: the versions folder's JSON files are noted before the
// installer starts, and a file that was there then with the same modification time is not taken,
// so an installer that writes nothing never passes off an older install's folder as its result.
// Only the description's top-level "id" becomes versionId; library paths that name the loader's
// own folder (…/neoforge-21.1.77-universal.jar) stay as the installer wrote them.
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::loaders {

// The JSON files one level inside each folder of the versions folder, with their modification times.
struct VersionSnapshot {
  std::map<std::filesystem::path, std::filesystem::file_time_type> files;
  // True for a file that did not exist at the snapshot or was modified since.
  bool fresh(const std::filesystem::path& file) const;
};
VersionSnapshot snapshot_versions(const std::filesystem::path& versions_dir);

struct StoreRequest {
  std::filesystem::path versions_dir;
  std::string version_id;  // as requested
  std::string game;        // the id's trimmed game part
  std::string loader;      // the id's trimmed loader part
  bool neoforge = false;
};

// The first rule that applies: the target exists; versions/<game>-forge-<loader>/ holds a fresh
// description (copied, its folder removed); for NeoForge versions/neoforge-<loader>/ likewise; the
// first folder in listing order whose lower-cased name holds "forge" ("neoforge") and whose name holds
// the loader part, with a fresh <name>.json or a single fresh .json file (copied, folder kept).
// Otherwise "После установки Forge не найден файл версии: {target}".
std::expected<void, std::string> store_installed_version(const StoreRequest& request, const VersionSnapshot& before);

// The description with its top-level "id" replaced by `id` (every such member when it is given twice);
// the text unchanged when it is no JSON object or has no such text member.
std::string with_version_id(std::string_view description, std::string_view id);

}  // namespace tarnwick::loaders
