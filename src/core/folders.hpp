#pragma once
// The per-user folders the launcher works in, found once at start-up and handed to the services as a
// value. Nothing below start-up looks them up on its own, so a test builds this value for a temporary
// folder instead of changing the process environment.
//
// The game folder is not one of them: it follows the settings in the data folder, which may change
// while the launcher runs, so the services compute it from `data` on every call.
#include <filesystem>
#include <string_view>

namespace tarnwick {

// The launcher's own folder inside the roaming application-data folder.
inline constexpr std::string_view product_folder_name = "Tarnwick";

// The application's identifier: the shell's own per-application folders and the single-instance
// socket are named after it.
inline constexpr std::string_view application_identifier = "com.pellmore.Tarnwick";

struct Folders {
  std::filesystem::path data;    // the launcher data folder (<roaming application data>/Tarnwick); empty when unknown
  std::filesystem::path cache;   // the local application-data folder; empty when unknown
  std::filesystem::path config;  // the per-user configuration folder; empty when unknown
};

}  // namespace tarnwick
