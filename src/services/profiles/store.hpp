#pragma once
// The profile store: folder names, ids, the listing of every profile with its content counts, and
// the selected profile kept in the launcher data folder.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/folders.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::profiles {

inline constexpr std::size_t profile_id_length = 12;
inline constexpr std::size_t folder_name_max_bytes = 120;

// True when an entry of any kind (a dangling link included) stands at `path`.
bool entry_exists(const std::filesystem::path& path);

// a + b, or the largest value when the sum does not fit.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Whole seconds since the Unix epoch; 0 for a time before it.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

// A fresh profile id: 12 characters drawn uniformly from the ASCII letters and digits.
std::string new_profile_id();

// A fresh name for a work folder (see work_folder_prefix) in `instances`: the prefix, `what`, this
// process's id, "-" and a random tail. Nothing is made.
std::filesystem::path new_work_folder(const std::filesystem::path& instances, std::string_view what);

// Removes the work folders for `what` in `instances` that processes no longer running left (a copy
// or a removal cut short by a kill); those of running processes stay.
void remove_dead_work_folders(const std::filesystem::path& instances, std::string_view what);

// Renames `from` to `to` unless something already stands at `to` (then file_exists).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The folder name for a display name: the characters " * / : < > ? \ | and control characters become
// "_"; trimmed; one run of trailing dots, then one of trailing spaces, removed; "Build" when empty;
// cut to at most 120 bytes at a character boundary.
std::string instance_folder_name(std::string_view name);

// The first free name among `base`, "base-1", "base-2", ... for which `taken` answers false.
template <class Taken>
std::string first_free_folder_name(const std::string& base, Taken&& taken) {
  std::string candidate = base;
  for (std::uint32_t n = 1; taken(candidate) && n != 0; ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// The summary of a profile with the given icon text: the config's fields, the counts and sizes of
// mods, resourcepacks and shaderpacks, the folder as text ("Путь к папке сборки не в UTF-8" when it
// is not valid UTF-8).
std::expected<ProfileSummary, std::string> summary_with_icon(const InstanceConfig& config,
                                                             const std::filesystem::path& folder,
                                                             std::optional<std::string> icon_path);

// The summary of a profile as the listing shows it (the icon found in its folder, else the config's).
std::expected<ProfileSummary, std::string> build_profile_summary(const InstanceConfig& config,
                                                                 const std::filesystem::path& folder);

// Every profile below the instances folder, oldest first (stable for equal creation times). Repairs
// configs from their copies and renames folders still named after their id.
std::expected<std::vector<ProfileSummary>, std::string> get_profiles(const Folders& folders);

// The selection: an id that is not blank is stored as given; an absent or blank id clears it.
std::expected<void, std::string> set_selected_profile(const Folders& folders, std::optional<std::string_view> id);
std::optional<std::string> read_selected_profile_id(const Folders& folders);
// The summary of the selected profile, or nothing when none is selected or it no longer exists.
std::expected<std::optional<ProfileSummary>, std::string> get_selected_profile(const Folders& folders);
// The selected profile's folder, when one is selected and its folder exists.
std::optional<std::filesystem::path> selected_profile_dir(const Folders& folders);

// The selected profile's id and own settings (all unset when it has no settings.json); nothing when
// no profile is selected.
std::expected<std::optional<std::pair<std::string, settings::InstanceSettings>>, std::string>
read_selected_profile_settings(const Folders& folders);

}  // namespace tarnwick::profiles
