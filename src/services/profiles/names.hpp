#pragma once
// Name rules of the profile folders that ignore ASCII case. They compare names, so they hold the
// same on a file system that tells "logs" from "LOGS" as on one that does not.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/text.hpp"

namespace tarnwick::profiles {


// The entry below `folder` that `relative` ("a/b") names: each component is taken as spelled when
// such an entry exists, else the first entry of that folder whose name equals it without regard to
// ASCII case. Links are not followed on the way down. Nothing when a component matches nothing.
std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view relative);

}  // namespace tarnwick::profiles
