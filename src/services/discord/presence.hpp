#pragma once
// Discord rich presence: the open tab or the running game on the user's Discord profile. Nothing here
// reports an error; a missing Discord is not a failure.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "services/discord/ipc.hpp"

namespace tarnwick::discord {

// Build settings: the application id used when DISCORD_APPLICATION_ID is not set, and the addresses
// of the two link buttons.
std::string_view default_application_id();
std::string_view telegram_url();
std::string_view site_url();

// The client slot and the start time shared by every update. The process has one (`global_presence`);
// tests make their own.
struct Presence {
  std::mutex mutex;
  std::optional<IpcClient> client;
  std::once_flag start_once;
  std::uint64_t start_time_ms = 0;
  // Where to look for Discord; the environment's candidates when unset.
  std::function<std::vector<std::filesystem::path>()> candidates;
  Timeouts timeouts;
  // The commands' calls not yet run, oldest first, and whether a task is working through them.
  std::mutex queue_mutex;
  std::deque<std::function<void()>> queue;
  bool draining = false;
};
Presence& global_presence();

// DISCORD_APPLICATION_ID when set and UTF-8, else the built-in id; trimmed. Nothing when that is empty
// (presence off).
std::optional<std::string> application_id();

// DISCORD_RPC_SMALL_IMAGE_KEY trimmed when set, UTF-8 and not blank; else "logo".
std::string small_image_key();

// The large image of a tab (compared exactly, after trimming); blank is "play", unknown "launcher".
std::string large_image_key(std::string_view tab);

// Trimmed, then cut to its first 128 characters (code points, not bytes).
std::string clip_discord_text(std::string_view text);

// Milliseconds since the Unix epoch, 0 when the clock reads earlier.
std::uint64_t unix_time_millis();

// The activity for Discord. `details` and `state` are already clipped; an absent state is left out.
// The first call fixes the start time of `p` for the life of `p`.
nlohmann::json build_discord_activity(Presence& p, std::string_view details, const std::optional<std::string>& state,
                                      std::string_view tab);

// `discord_presence_update`: connects when needed, sets the activity, and after a failed set
// reconnects once and sets it again.
void update_discord_presence(Presence& p, std::string_view details, std::optional<std::string_view> state,
                             std::optional<std::string_view> tab);
// `discord_presence_clear`, also called by the tray's quit entry and on exit.
void clear_discord_presence(Presence& p);

// The commands: each call is queued at once, on the calling thread, and one task of `tasks` at a
// time runs the queue, so updates and clears reach Discord in the order they were called and the
// socket's timeouts never hold the caller.
void queue_discord_presence_update(Presence& p, const boost::asio::any_io_executor& tasks, std::string_view details,
                                   std::optional<std::string_view> state, std::optional<std::string_view> tab);
void queue_discord_presence_clear(Presence& p, const boost::asio::any_io_executor& tasks);

}  // namespace tarnwick::discord
