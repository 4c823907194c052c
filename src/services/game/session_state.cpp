/*
 * Holds the state shared by everything that deals with the running game: its process id, the flag
 * for a hidden launcher window and the owner of the open play session. The two flags are atomics,
 * changed by exchanges so that a late caller cannot wipe a newer game's id; the session's owner
 * and record file are guarded by one mutex. A watcher loop ties them together: it writes play time
 * at intervals while the game runs and clears, announces and closes everything once it ends.
 */
#include "services/game/session_state.hpp"

#include <unistd.h>

#include <mutex>

#include "services/game/records.hpp"
#include "services/game/running_record.hpp"

namespace tarnwick::game {
namespace {

std::mutex& session_mutex() {
  static std::mutex m;
  return m;
}
// The game whose play session is open, under session_mutex(); 0: none of ours.
std::uint64_t session_owner = 0;
// Its record, where each write of its seconds is noted.
std::optional<std::filesystem::path> session_record;

// The caller holds session_mutex(). Without a record file or a written moment there is nothing to
// note.
void note_written(std::uint64_t pid) {
  if (!session_record) return;
  if (const auto until = profiles::play_session_written_until()) note_play_written_until(*session_record, pid, *until);
}


void announce(const downloads::EventSink& events, const std::optional<profiles::PlaytimeUpdate>& update) {
  if (update) send_game_event(events, kPlaytimeEvent, *update);
}

std::optional<profiles::PlaytimeUpdate> flush_own_session(std::uint64_t pid) {
  std::lock_guard lock(session_mutex());
  // Another game may have taken over the session; its seconds must not be written by the watcher
  // of the earlier one.
  if (session_owner != pid) return std::nullopt;
  auto update = profiles::flush_play_time();
  if (update) note_written(pid);
  return update;
}

std::optional<profiles::PlaytimeUpdate> end_own_session(std::uint64_t pid) {
  std::lock_guard lock(session_mutex());
  if (session_owner != pid) return std::nullopt;
  session_owner = 0;
  session_record.reset();
  return profiles::end_play_session();
}

}  // namespace

std::atomic<std::uint64_t>& running_game_pid() {
  static std::atomic<std::uint64_t> pid{0};
  return pid;
}

std::atomic<bool>& launcher_hidden_for_game() {
  static std::atomic<bool> hidden{false};
  return hidden;
}

GameProcesses system_game_processes() { return {system_processes()}; }

bool is_tracked_game_alive(const GameProcesses& processes) {
  const std::uint64_t pid = running_game_pid().load();
  return pid != 0 && process_exists(processes.snapshot(), pid);
}

bool is_game_running_now(const GameProcesses& processes) {
  std::uint64_t pid = running_game_pid().load();
  if (pid == 0) return false;
  if (process_exists(processes.snapshot(), pid)) return true;
  // Only the id that was found gone is cleared: a game started meanwhile keeps its own.
  running_game_pid().compare_exchange_strong(pid, 0);
  return false;
}

bool is_minecraft_client_running(const GameProcesses& processes) {
  return find_running_minecraft_client(processes.snapshot(), 0);
}

void stop_game(const GameProcesses& processes) {
  // Taking the id out in one step means that of two simultaneous stops only one goes on to kill
  // the game. The snapshot then keeps the kill from an id no longer in use.
  const std::uint64_t old = running_game_pid().exchange(0);
  if (old == 0) return;
  if (process_exists(processes.snapshot(), old)) kill_game_group(old);
}

void begin_game_play_session(const Folders& folders, std::uint64_t pid, std::string profile_id,
                             const downloads::EventSink& events, PlaySessionRecord record,
                             profiles::MonotonicClock clock) {
  std::lock_guard lock(session_mutex());
  // A session still open is ended first, so its time is announced before the new one begins.
  if (session_owner != 0) announce(events, profiles::end_play_session());
  profiles::begin_play_session(folders, std::move(profile_id), std::move(clock), record.written_until);
  session_owner = pid;
  session_record = std::move(record.file);
  // Comes after the owner and record are set, since the note goes to the file in session_record.
  note_written(pid);
}

// Writes the seconds so far and notes that moment in the record, which stays on disk: a launcher
// that takes the game back counts on from there.
void end_play_session_at_exit() {
  std::lock_guard lock(session_mutex());
  if (session_owner != 0) {
    (void)profiles::flush_play_time();
    note_written(session_owner);
    session_owner = 0;
    session_record.reset();
  }
  (void)profiles::end_play_session();
}

void watch_game_process(GameChild child, const downloads::EventSink& events, const MainWindow& window,
                        WatchOptions options, const threads::Stop* stop) {
  const auto pid = static_cast<std::uint64_t>(child.pid);
  auto mark = std::chrono::steady_clock::now();
  ChildState state;
  for (;;) {
    if (stop) {
      // The game's end or the stop, whichever comes first (without a pidfd, a wait the stop cuts short).
      stop->wait_readable(child.pidfd, options.poll_ms);
      // A stop is not the game's end: the id, the record and the session are left alone, and no
      // exit is announced.
      if (stop->requested()) {
        if (child.pidfd >= 0) ::close(child.pidfd);
        return;
      }
      state = wait_child(child, 0);
    } else {
      state = wait_child(child, options.poll_ms);
    }
    if (state.ended) break;
    const auto now = std::chrono::steady_clock::now();
    // Measured from the last flush, not from the last wake-up, so frequent polls do not cause
    // frequent writes.
    if (now - mark >= options.flush_every) {
      announce(events, flush_own_session(pid));
      mark = now;
    }
  }
  // A failed exchange overwrites its expected value, hence the copy. The id is cleared before the
  // exit event, so a listener that asks at once no longer finds this game in it.
  std::uint64_t own = pid;
  running_game_pid().compare_exchange_strong(own, 0);
  if (options.record_file) drop_running_game_record(*options.record_file, pid);
  send_game_event(events, kGameExitedEvent, GameProcessExit{state.exit_code});
  announce(events, end_own_session(pid));
  // The exchange lets only one caller see the flag set, so the window is brought back once.
  if (launcher_hidden_for_game().exchange(false) && window.show_and_focus) {
    try {
      window.show_and_focus();
    } catch (...) {
    }
  }
  if (child.pidfd >= 0) ::close(child.pidfd);
}

}  // namespace tarnwick::game
