#pragma once
// The payloads of the game's events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::game {

inline constexpr std::string_view kGameExitedEvent = "game-process-exited";
inline constexpr std::string_view kPlaytimeEvent = "playtime-updated";
inline constexpr std::string_view kLastPlayedEvent = "last-played-updated";

struct GameProcessExit {
  std::optional<std::int32_t> exit_code;  // nothing when the end state could not be read
};
TW_RECORD(GameProcessExit, exit_code)

struct LastPlayedUpdate {
  std::string profile_id;
  std::uint64_t last_played_at = 0;
};
TW_RECORD(LastPlayedUpdate, profile_id, last_played_at)

// Sends one event to every window; a window that cannot be reached is no failure of the game.
template <class T>
void send_game_event(const downloads::EventSink& events, std::string_view name, const T& payload) {
  if (!events) return;
  try {
    events(name, json::to_compact(payload));
  } catch (...) {
  }
}

}  // namespace tarnwick::game
