#pragma once
// A profile's content: mods, resource packs and shader packs, each in its own folder of the profile.
// A mod is on unless its file ends in ".disabled"; a resource pack also needs its place in the
// resource-pack list of options.txt; a shader pack is on only while it is the one chosen in the
// shader settings.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"

namespace tarnwick::profiles {

// One file of a content folder as the front end lists it.
struct ProfileItem {
  std::string name;  // the file name without one trailing ".disabled"
  bool enabled = false;

  bool operator==(const ProfileItem&) const = default;
};
TW_RECORD(ProfileItem, name, enabled)
TW_RECORD_REQUIRED(ProfileItem, "name", "enabled")

// The folder of the profile with `id`, which must exist: "Папка сборки не найдена" otherwise.
std::expected<std::filesystem::path, std::string> existing_profile_dir(const Folders& folders, std::string_view id);

// The content folder of a category word: "mod"/"mods", "resourcepack"/"resourcepacks",
// "shader"/"shaderpack"/"shaderpacks", matched exactly.
std::expected<std::string_view, std::string> content_category_dir(std::string_view category);

// True for a name that can only mean a file directly inside a folder: not empty, not "." or "..",
// and without "/", "\", ":" or NUL.
bool is_plain_file_name(std::string_view name);

// The existing regular file for `name` in `folder`: the name itself, else the name without
// ".disabled", else that with ".disabled". A name that is not a plain file name finds nothing.
std::optional<std::filesystem::path> find_content_file(const std::filesystem::path& folder, std::string_view name);

// A path as error texts quote it: in double quotes, with backslashes, quotes and unprintable
// characters escaped.
std::string quoted_path(const std::filesystem::path& path);

std::expected<std::vector<ProfileItem>, std::string> list_profile_items(const Folders& folders, std::string_view id,
                                                                        std::string_view category);

std::expected<void, std::string> set_profile_item_enabled(const Folders& folders, std::string_view id,
                                                          std::string_view category, std::string_view filename,
                                                          bool enabled);

std::expected<void, std::string> delete_item(const Folders& folders, std::string_view id, std::string_view category,
                                             std::string_view filename);

// Stores the order of the enabled resource packs, the first name the highest.
std::expected<void, std::string> reorder_profile_resource_packs(const Folders& folders, std::string_view id,
                                                                const std::vector<std::string>& ordered_names);

}  // namespace tarnwick::profiles
