#pragma once
// Opening the game folder or a profile's folder in the file manager.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/opener.hpp"

namespace tarnwick::settings {

// The game folder (created when missing), or the folder of the profile with that id.
std::expected<void, std::string> open_game_folder(std::optional<std::string_view> profile_id,
                                                  const platform::Opener& opener = platform::system_opener());

// The folder of the profile with that id. A profile whose folder does not exist is refused with
// "Папка сборки не найдена"; nothing is created for it.
std::expected<void, std::string> open_profile_folder(std::string_view profile_id,
                                                     const platform::Opener& opener = platform::system_opener());

}  // namespace tarnwick::settings
