#pragma once
// The profile records: a profile's config.json, the summary the front end lists, the selected
// profile's file and the play-time update.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tarnwick::profiles {

// The folders of "instances" whose names begin so are no profile: a copy still being made, or a
// profile being removed. They are never listed nor found by id.
inline constexpr std::string_view work_folder_prefix = ".tarnwick-";

// config.json in a profile folder: the profile's identity and state.
struct InstanceConfig {
  std::string id;                      // 12 ASCII letters and digits, made once at creation
  std::string name;                    // the display name exactly as given
  std::optional<std::string> icon_path;
  std::string game_version;
  std::string loader;                  // "vanilla", "fabric", "quilt", ... as given at creation
  std::optional<std::string> loader_version;
  std::uint64_t created_at = 0;        // seconds since the Unix epoch
  std::uint64_t play_time_seconds = 0;
  std::optional<std::uint64_t> last_played_at;

  bool operator==(const InstanceConfig&) const = default;
};
TW_RECORD(InstanceConfig, id, name, icon_path, game_version, loader, loader_version, created_at, play_time_seconds,
          last_played_at)
TW_RECORD_REQUIRED(InstanceConfig, "id", "name", "game_version", "loader", "created_at")

// A profile as the front end sees it: its config, the counts and sizes of its content folders and
// its folder.
struct ProfileSummary {
  std::string id;
  std::string name;
  std::optional<std::string> icon_path;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::uint64_t created_at = 0;
  std::uint64_t play_time_seconds = 0;
  std::optional<std::uint64_t> last_played_at;
  std::uint32_t mods_count = 0;
  std::uint32_t resourcepacks_count = 0;
  std::uint32_t shaderpacks_count = 0;
  std::uint64_t total_size_bytes = 0;
  std::string directory;

  bool operator==(const ProfileSummary&) const = default;
};
TW_RECORD(ProfileSummary, id, name, icon_path, game_version, loader, loader_version, created_at, play_time_seconds,
          last_played_at, mods_count, resourcepacks_count, shaderpacks_count, total_size_bytes, directory)

// selected_profile.json in the launcher data folder.
struct SelectedProfileFile {
  std::string id;

  bool operator==(const SelectedProfileFile&) const = default;
};
TW_RECORD(SelectedProfileFile, id)
TW_RECORD_REQUIRED(SelectedProfileFile, "id")

// What one play-time flush added: the payload of "playtime-updated".
struct PlaytimeUpdate {
  std::string profile_id;
  std::uint64_t delta_seconds = 0;
  std::uint64_t total_seconds = 0;

  bool operator==(const PlaytimeUpdate&) const = default;
};
TW_RECORD(PlaytimeUpdate, profile_id, delta_seconds, total_seconds)

}  // namespace tarnwick::profiles
