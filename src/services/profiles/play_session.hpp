#pragma once
// Play time: the one play session of the process, opened by a game launch, flushed into the
// profile's config.json while the game runs and ended when it stops or when the launcher exits.
// Time is counted on a monotonic clock in whole seconds.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::profiles {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Starts counting for the profile, replacing (without flushing) any session that is open. The
// session reads `clock` for every flush and finds the profile in `folders`. It counts from `from`
// when given (a game whose earlier seconds were written up to then), else from now.
void begin_play_session(const Folders& folders, std::string profile_id,
                        MonotonicClock clock = [] { return std::chrono::steady_clock::now(); },
                        std::optional<std::chrono::steady_clock::time_point> from = std::nullopt);

// The moment up to which the open session's play time is written to the profile; nothing with no
// session open.
std::optional<std::chrono::steady_clock::time_point> play_session_written_until();

// Adds the whole seconds run since the previous successful flush to the profile's play time
// (saturating). Answers what it added, or nothing when there was nothing to add or the write failed;
// a failure prints "[Playtime] flush failed: {}" and keeps the seconds owed for the next flush.
std::optional<PlaytimeUpdate> flush_play_time();

// Flushes once more and closes the session. Safe from any thread; with no session open it writes
// nothing.
std::optional<PlaytimeUpdate> end_play_session();

// Stamps `last_played_at` with `now` (seconds since the epoch) and answers the stored value; 0 when
// the profile has no readable config (nothing is written then).
std::expected<std::uint64_t, std::string> touch_last_played_at(const Folders& folders, std::string_view profile_id,
                                                               std::chrono::system_clock::time_point now);

// The profile's total play time; 0 when it has no config.json.
std::expected<std::uint64_t, std::string> get_profile_play_time_seconds(const Folders& folders,
                                                                        std::string_view profile_id);

}  // namespace tarnwick::profiles
