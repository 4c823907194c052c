#pragma once
// A CurseForge modpack archive: its "manifest.json", the loader it is built on, and the copying of
// its overrides folder into a profile folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/json.hpp"

namespace tarnwick::curseforge {

struct ManifestModLoader {
  std::string id;  // "<loader>-<version>"
  bool primary = false;
};
TW_RECORD(ManifestModLoader, id, primary)
TW_RECORD_REQUIRED(ManifestModLoader, "id")
TW_RECORD_OBJECT_ONLY(ManifestModLoader)

struct ManifestMinecraft {
  std::string version;
  std::vector<ManifestModLoader> modLoaders;
};
TW_RECORD(ManifestMinecraft, version, modLoaders)
TW_RECORD_REQUIRED(ManifestMinecraft, "version")
TW_RECORD_OBJECT_ONLY(ManifestMinecraft)

struct ManifestFile {
  std::uint32_t projectID = 0;
  std::uint32_t fileID = 0;
  bool required = true;
};
TW_RECORD(ManifestFile, projectID, fileID, required)
TW_RECORD_REQUIRED(ManifestFile, "projectID", "fileID")
TW_RECORD_OBJECT_ONLY(ManifestFile)

struct Manifest {
  ManifestMinecraft minecraft;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> author;
  std::vector<ManifestFile> files;
  std::string overrides = "overrides";
};
TW_RECORD(Manifest, minecraft, name, version, author, files, overrides)
TW_RECORD_REQUIRED(Manifest, "minecraft")
TW_RECORD_OBJECT_ONLY(Manifest)

// The manifest and where it lies in the archive: "" at the root, "pack/" for "pack/manifest.json".
struct FoundManifest {
  Manifest manifest;
  std::string folder;
};

// The first entry named "manifest.json" or ".../manifest.json" ("\" counting as "/"), read by the
// manifest's rules. Texts: "Не удалось открыть архив CurseForge: ", "Ошибка чтения ZIP CurseForge: ",
// "Ошибка чтения entry ZIP: ", "В архиве CurseForge нет manifest.json", "Ошибка чтения manifest.json: ",
// "Ошибка разбора manifest.json: " (with the JSON reader's description).
std::expected<FoundManifest, std::string> find_cf_manifest(const std::filesystem::path& archive);
std::expected<Manifest, std::string> read_cf_manifest(const std::filesystem::path& archive);

// The pack's loader: "vanilla" without loaders; else the primary entry (the first when none is
// marked), lower-cased, split after "neoforge-", "fabric-", "quilt-" or "forge-" into the loader
// and its trimmed version; an id with none of them is the loader whole. `id` is the entry as written.
struct CfLoaderChoice {
  std::string loader;
  std::optional<std::string> version;
  std::optional<std::string> id;
};
CfLoaderChoice cf_primary_loader(const Manifest& manifest);

// Copies the entries below "<overrides>/" (slashes around the name removed), and below
// "<manifest folder><overrides>/" when the manifest lies in a folder, into `target`, through the
// packs' one override writer (modpacks::write_override_entry). Folder entries, names that would
// leave `target` and the launcher's own files of the build are passed over; files there are
// replaced once the new one is complete. The token is looked at before every entry. Answers the
// number of files written.
std::expected<std::uint32_t, std::string> extract_cf_overrides(const std::filesystem::path& archive,
                                                               std::string_view overrides,
                                                               const std::filesystem::path& target,
                                                               std::string_view manifest_folder,
                                                               const CancelToken& cancel);

}  // namespace tarnwick::curseforge
