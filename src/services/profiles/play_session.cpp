/*
 * Keeps one play session for the process behind a mutex and turns its running time into whole
 * seconds in a profile's config.json. Beginning a session fixes the start instant; a flush
 * measures from that start, credits what lies beyond the last successful flush and then moves the
 * mark. Stamping the last launch and reading the total go straight to the profile's config and
 * leave the session alone.
 */
#include "services/profiles/play_session.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

#include "services/profiles/config_store.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace {

struct PlaySession {
  Folders folders;
  std::string profile_id;
  MonotonicClock clock;
  std::chrono::steady_clock::time_point start_instant;
  // Counted from start_instant, not from the previous flush; it moves only after config.json has
  // been written.
  std::uint64_t flushed_seconds = 0;
};

// The mutex is made on first use, so code running during static initialization can already take
// it.
std::mutex& session_lock() {
  static std::mutex m;
  return m;
}

std::optional<PlaySession>& session() {
  static std::optional<PlaySession> s;
  return s;
}

// Adds `delta` to the profile's play time; answers the new total or the reason it could not.
std::expected<std::uint64_t, std::string> credit(const PlaySession& s, std::uint64_t delta) {
  auto dir = settings::resolve_profile_dir(s.folders, s.profile_id);
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path path = *dir / "config.json";
  // Held over the read, the addition and the write, so no other holder of this lock can change the
  // config in between and have its change overwritten.
  ConfigLock lock(path);
  if (!has_profile_config(*dir)) return std::unexpected("config.json не найден для профиля " + s.profile_id);
  auto config = read_instance_config_locked(path);
  if (!config) return std::unexpected("Ошибка чтения config.json для playtime: " + config.error());
  config->play_time_seconds = saturating_add(config->play_time_seconds, delta);
  if (auto written = write_instance_config_locked(path, *config); !written)
    return std::unexpected("Ошибка записи config.json для playtime: " + written.error());
  return config->play_time_seconds;
}

}  // namespace

void begin_play_session(const Folders& folders, std::string profile_id, MonotonicClock clock,
                        std::optional<std::chrono::steady_clock::time_point> from) {
  std::lock_guard lock(session_lock());
  const auto now = clock();
  // A `from` later than now is pulled back to now; otherwise the first flushes would see a
  // negative run.
  const auto start = from ? std::min(*from, now) : now;
  // `clock` is moved away here, which is why `now` had to be read from it earlier.
  session() = PlaySession{folders, std::move(profile_id), std::move(clock), start, 0};
}

std::optional<std::chrono::steady_clock::time_point> play_session_written_until() {
  std::lock_guard lock(session_lock());
  if (!session()) return std::nullopt;
  return session()->start_instant + std::chrono::seconds(session()->flushed_seconds);
}

std::optional<PlaytimeUpdate> flush_play_time() {
  std::lock_guard lock(session_lock());
  if (!session()) return std::nullopt;
  PlaySession& s = *session();
  const auto run = s.clock() - s.start_instant;
  // The cast drops the fraction, but measuring from the start carries it over: a flush at 10.7 s
  // credits 10, and one at 21.2 s credits 11.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(run).count();
  const std::uint64_t elapsed = whole < 0 ? 0 : static_cast<std::uint64_t>(whole);
  if (elapsed <= s.flushed_seconds) return std::nullopt;
  const std::uint64_t delta = elapsed - s.flushed_seconds;
  auto total = credit(s, delta);
  if (!total) {
    std::fprintf(stderr, "[Playtime] flush failed: %s\n", total.error().c_str());
    return std::nullopt;
  }
  s.flushed_seconds = elapsed;
  return PlaytimeUpdate{s.profile_id, delta, *total};
}

std::optional<PlaytimeUpdate> end_play_session() {
  // flush_play_time takes the session lock itself and std::mutex is not recursive, so the lock
  // below may be taken only after it returns.
  auto update = flush_play_time();
  std::lock_guard lock(session_lock());
  session().reset();
  return update;
}

std::expected<std::uint64_t, std::string> touch_last_played_at(const Folders& folders, std::string_view profile_id,
                                                               std::chrono::system_clock::time_point now) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path path = *dir / "config.json";
  ConfigLock lock(path);
  if (!has_profile_config(*dir)) return 0;
  auto config = read_instance_config_locked(path);
  if (!config) return 0;
  const std::uint64_t stamp = unix_seconds(now);
  config->last_played_at = stamp;
  if (auto written = write_instance_config_locked(path, *config); !written)
    return std::unexpected("Ошибка записи config.json для last_played_at: " + written.error());
  return stamp;
}

std::expected<std::uint64_t, std::string> get_profile_play_time_seconds(const Folders& folders,
                                                                        std::string_view profile_id) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  if (!has_profile_config(*dir)) return 0;
  // Unlike in touch_last_played_at, a config that is there but cannot be read is an error here,
  // not 0.
  auto config = read_profile_config(*dir);
  if (!config) return std::unexpected("Ошибка чтения config.json для playtime: " + config.error());
  return config->play_time_seconds;
}

}  // namespace tarnwick::profiles
