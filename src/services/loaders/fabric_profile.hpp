#pragma once
// The Fabric and Quilt loader profile: the record the metadata services answer and the file
// versions/<id>/profile.json that the install leaves for the catalogue and the launch.
//
// Reading skips keys the record does not declare and refuses a profile without `id`,
// `inheritsFrom` or `mainClass` (or a library without `name`). Writing is compact JSON in the
// declaration order, every key present (`url` null when absent), so a stored profile read back and
// written again gives the same bytes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::loaders {

struct FabricProfileLibrary {
  std::string name;                // group:artifact:version
  std::optional<std::string> url;  // the repository root; none: the loader's default repository
  std::uint64_t size = 0;          // only for progress totals
};
TW_RECORD(FabricProfileLibrary, name, url, size)
TW_RECORD_REQUIRED(FabricProfileLibrary, "name")

struct FabricProfile {
  std::string id;
  std::string inheritsFrom;
  std::string mainClass;
  versions::VersionArguments arguments;
  std::vector<FabricProfileLibrary> libraries;
};
TW_RECORD(FabricProfile, id, inheritsFrom, mainClass, arguments, libraries)
TW_RECORD_REQUIRED(FabricProfile, "id", "inheritsFrom", "mainClass")

inline constexpr std::string_view kProfileFileName = "profile.json";

// A profile from a service's answer or a stored file; the reader's error text otherwise.
std::expected<FabricProfile, std::string> read_fabric_profile(std::string_view text);

// The compact text of a profile (the stored file's bytes).
std::string serialize_fabric_profile(const FabricProfile& profile);
// The same, as the installer calls it; the writer cannot fail on a record held in memory.
std::expected<std::string, std::string> fabric_profile_to_json(const FabricProfile& profile);

// A stored profile.json; nothing when it is missing, not UTF-8, blank or does not read.
std::optional<FabricProfile> read_profile_file(const std::filesystem::path& path);

}  // namespace tarnwick::loaders
