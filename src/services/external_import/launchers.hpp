#pragma once
// Other launchers' folders: the launcher types, the usual root of each launcher, guessing a
// launcher from what a folder holds, and turning what the player pointed at (the launcher's root or
// its instances folder) into the folder whose sub-folders are the instances. Nothing here writes.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarnwick::external_import {

enum class ExternalLauncherType { auto_detect, multimc, prism_launcher, atlauncher, gdlauncher, curseforge, unknown };

// The JSON texts of the types, read exactly (case included) and written as they stand.
inline constexpr std::array<std::string_view, 7> launcher_type_texts = {
    "auto", "multi_m_c", "prism_launcher", "a_t_launcher", "g_d_launcher", "curse_forge", "unknown"};

inline std::string_view launcher_type_text(ExternalLauncherType t) {
  return launcher_type_texts[static_cast<std::size_t>(t)];
}

// The user folders the usual roots are found under. On Windows these are the profile folder and the
// roaming application-data folder; here $HOME and the XDG data folder. Either may be unknown.
struct LauncherHomes {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> roaming;
};

// The folders of the user running the launcher.
LauncherHomes system_launcher_homes();

// Where one launcher keeps its instances.
struct ExternalInstancesLocation {
  std::filesystem::path launcher_root;
  std::filesystem::path instances_folder;
};

// What `resolve_external_instances_dir` found: the type it settled on (never auto or unknown) and
// the two folders as texts (empty when a path is not valid UTF-8).
struct ResolvedInstancesDir {
  ExternalLauncherType type = ExternalLauncherType::unknown;
  std::string launcher_root;
  std::string instances_folder;
};

inline constexpr std::string_view root_instances_error = "Папка instances не должна быть корнем диска.";

// The usual root folder of a launcher; none for auto and unknown, and when the home folder is
// unknown. MultiMC, PrismLauncher and ATLauncher are answered without looking at the disk.
std::optional<std::filesystem::path> default_launcher_root(const LauncherHomes& homes, ExternalLauncherType type);

// The command's answer: the usual root as text only when something is there, else none.
std::optional<std::string> default_external_launcher_path(const LauncherHomes& homes, ExternalLauncherType type);

// Guesses the launcher from what the folder holds; unknown when nothing matches, never auto.
ExternalLauncherType detect_launcher_root(const std::filesystem::path& folder);

// A folder given as the instances folder itself: its parent is the launcher root. A folder without a
// parent (the file system root) is refused with `refusal`.
std::expected<ExternalInstancesLocation, std::string> instances_folder_location(const std::filesystem::path& folder,
                                                                                std::string_view refusal);

// The per-launcher rules (type is multimc or prism_launcher for the first).
std::expected<ExternalInstancesLocation, std::string> multimc_instances_dir(ExternalLauncherType type,
                                                                            const std::filesystem::path& folder);
std::expected<ExternalInstancesLocation, std::string> atlauncher_instances_dir(const std::filesystem::path& folder);
std::expected<ExternalInstancesLocation, std::string> curseforge_instances_dir(const std::filesystem::path& folder);
std::expected<ExternalInstancesLocation, std::string> gdlauncher_instances_dir(const std::filesystem::path& folder);

// The instances folder for a type and the folder the player typed (trimmed; blank counts as none).
std::expected<ResolvedInstancesDir, std::string> resolve_external_instances_dir(const LauncherHomes& homes,
                                                                                ExternalLauncherType type,
                                                                                std::optional<std::string_view> base);

}  // namespace tarnwick::external_import

namespace tarnwick::json {

// The launcher type as its JSON text; any other text is refused.
template <>
struct Codec<external_import::ExternalLauncherType> {
  static Status read(const Document& doc, const Node& n, external_import::ExternalLauncherType& out);
  static void write(Writer& w, external_import::ExternalLauncherType v);
};

}  // namespace tarnwick::json
