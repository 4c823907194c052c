#pragma once
// The profile records that other services read: a profile's config.json.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace tarnwick::profiles {

// config.json in a profile folder: the profile's identity and state.
struct InstanceConfig {
  std::string id;
  std::string name;
  std::optional<std::string> icon_path;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::uint64_t created_at = 0;
  std::uint64_t play_time_seconds = 0;
  std::optional<std::uint64_t> last_played_at;

  bool operator==(const InstanceConfig&) const = default;
};
TW_RECORD(InstanceConfig, id, name, icon_path, game_version, loader, loader_version, created_at, play_time_seconds,
          last_played_at)
TW_RECORD_REQUIRED(InstanceConfig, "id", "name", "game_version", "loader", "created_at")

}  // namespace tarnwick::profiles
