#pragma once
// Adding files the player chose (in a file dialog or by dropping them on the window) to a content
// folder: of a profile, or of a build kept in the game folder's "modpacks" folder. Each file is
// copied under its own name, replacing a file of that name; paths where nothing exists are skipped.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"

namespace tarnwick::profiles {

// Copies `files` into the profile's folder for `category`, creating that folder when missing.
std::expected<void, std::string> add_profile_files(const Folders& folders, std::string_view id,
                                                   std::string_view category, const std::vector<std::string>& files);

// Copies `files` into <game folder>/modpacks/<modpack_id>/<category folder>, creating the folders.
// `modpack_id` must be a single folder name.
std::expected<void, std::string> import_modpack_files(const Folders& folders, std::string_view modpack_id,
                                                      std::string_view category, const std::vector<std::string>& files);

}  // namespace tarnwick::profiles
