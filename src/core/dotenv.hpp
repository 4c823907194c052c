#pragma once
// ".env" files and the process environment. Every read and write of environment variables in the
// launcher goes through get_env / set_env, which are safe to call from several threads at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::dotenv {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);
// Sets a variable for the launcher's own helper processes (the browser view's): like a name a
// ".env" file set, it is left out of the environment of the programs started for the player.
void set_helper_env(std::string_view name, std::string_view value);
// The names that a loaded ".env" file or `set_helper_env` has set, sorted.
std::vector<std::string> names_from_env_files();
// The process environment as "NAME=value" entries, read at one moment.
std::vector<std::string> environment_entries();
// The environment of every program the launcher starts (the game, Java's probes, the opener): every
// entry but the variables that ".env" files set, the launcher's private TARNWICK_* variables and its
// client secret.
std::vector<std::string> child_environment(const std::vector<std::string>& entries,
                                           const std::vector<std::string>& names_from_env_files);
std::vector<std::string> child_environment();

// Loads one ".env" file into the environment in file order. With `override_existing` a loaded value
// replaces a variable that is already set; without it such a variable is kept. Returns false when the
// file could not be opened or a line could not be parsed (assignments before that line stay set).
// A file that another account owns, or that anyone but the player (or root) can write, or that lies
// in such a folder, is not read: it is skipped with a "[Tarnwick]" line and answers false.
bool load_file(const std::filesystem::path& file, bool override_existing);

// Loads the first ".env" found in `folder` or one of its parents (at most 16 folders in all).
void find_dotenv_upwards(const std::filesystem::path& folder);
void load_dotenv_walking_up(const std::filesystem::path& folder);

// Start-up and platform-address reloads: the upward searches from the current and the executable's
// folder, then the fixed files.
void load_env_files();

// The files beside the build-time project folder; runs at most once per process.
void load_build_dir_dotenv();

}  // namespace tarnwick::dotenv
