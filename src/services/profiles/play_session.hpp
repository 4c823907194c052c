#pragma once
// The one play session of the process: opened by a game launch, flushed while the game runs and
// ended when it stops or when the launcher exits.
#include <expected>
#include <string>

namespace tarnwick::profiles {

// Ends the open play session, adding its unwritten seconds to the profile's play time first. With
// no session open it writes nothing. Safe from any thread.
//
// Launches do not open sessions yet, so today there is never one to end; the exit path already
// calls this so that a session's time is never lost once they do.
std::expected<void, std::string> end_play_session();

}  // namespace tarnwick::profiles
