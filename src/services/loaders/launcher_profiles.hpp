#pragma once
// launcher_profiles.json in the game folder: the official Forge and NeoForge installers refuse to
// install a client without it. The launcher keeps one profile for its game folder in it and leaves
// everything else another launcher put there as it was.
//
// The document is held as sorted maps, so every object is written with its keys in ascending byte
// order, pretty-printed with a two-space indent. It is replaced atomically (a temporary file renamed
// over it), so a stop never leaves another launcher's profiles half written; a file whose content
// is not a JSON object is first kept as launcher_profiles.json.bak.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::loaders {

inline constexpr std::string_view kLauncherProfilesFile = "launcher_profiles.json";
inline constexpr std::string_view kForgeProfilePrefix = "mctarnwick-forge-";

// Selects (or adds, as "mctarnwick-forge-<id>") the profile whose gameDir is exactly the game
// folder's text, points it at `game_version_id`, fills the keys the installers expect and rewrites
// the file. Error texts: "Путь к gameDir не в UTF-8", "Не удалось прочитать launcher_profiles.json: {}",
// "Не удалось сохранить launcher_profiles.json.bak: {}", "Не удалось сериализовать launcher_profiles.json: {}",
// "Не удалось записать launcher_profiles.json: {}".
std::expected<void, std::string> ensure_launcher_profiles_stub(const std::filesystem::path& game_dir,
                                                               std::string_view game_version_id);

}  // namespace tarnwick::loaders
