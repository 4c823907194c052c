#pragma once
// Opening the game folder or a profile's folder in the file manager.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "platform/opener.hpp"

namespace tarnwick::settings {

// The game folder (created when missing), or the folder of the profile with that id.
std::expected<void, std::string> open_game_folder(const Folders& folders, std::optional<std::string_view> profile_id,
                                                  const platform::Opener& opener);

// The folder of the profile with that id. A profile whose folder does not exist is refused with
// "Папка сборки не найдена"; nothing is created for it.
std::expected<void, std::string> open_profile_folder(const Folders& folders, std::string_view profile_id,
                                                     const platform::Opener& opener);

}  // namespace tarnwick::settings
