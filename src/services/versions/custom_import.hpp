#pragma once
// Importing a version description made elsewhere (and optionally its client jar) as a custom
// version: versions/<id>/<id>.json, the ".custom" marker, and <game folder>/<id>.jar.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::versions {

// The version id is the JSON file's name without its extension, trimmed; the description itself is
// checked as a version description and copied unchanged. A bad name, a loader installation's name, a
// file that is no valid description, or a parent version (`inheritsFrom`) that is no plain name are
// refused before anything is written. Answers the id.
std::expected<std::string, std::string> import_custom_version(const Folders& folders, std::string_view json_path,
                                                              std::optional<std::string_view> jar_path);

}  // namespace tarnwick::versions
