/*
 * Keeps a started game known across launcher restarts through a small record file. The record is
 * written and updated while the game is followed, and dropped at its end under a check of the
 * process id, so one game's watcher does not remove another's record. At start-up the recorded
 * process is checked against the live process list, claims the shared running-game id, gets its
 * play session back and is then followed by a watcher thread and, where a working folder is
 * recorded, a log thread.
 */
#include "services/game/running_record.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/fs.hpp"
#include "core/record_file.hpp"
#include "services/game/console.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::game {

namespace fsys = std::filesystem;

namespace {

fsys::path backup_of(const fsys::path& file) {
  fsys::path b = file;
  b += ".bak";
  return b;
}

// Both files go together: reads of the record use the backup too, so a copy left behind could
// bring a finished game back.
void remove_record_files(const fsys::path& file) {
  fs::remove_quietly(file);
  fs::remove_quietly(backup_of(file));
}

// A descriptor that becomes readable when the process ends; -1 when the system has none.
int open_pidfd(std::uint64_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// With a descriptor, a poll that does not wait returns 0 as long as the process runs. Without one,
// signal 0 only tests for the process, and EPERM still means that it exists under another user.
bool still_runs(int pidfd, std::uint64_t pid) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The clock's count is signed and the record's field is not, so a moment before the clock's zero
// becomes 0 instead of a huge number.
std::uint64_t steady_ms(std::chrono::steady_clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::optional<fsys::path> running_game_record_file(const Folders& folders) {
  auto data = settings::launcher_data_dir(folders);
  if (!data) return std::nullopt;
  return *data / std::string(kRunningGameFileName);
}

std::optional<std::uint64_t> process_start_time(std::uint64_t pid, const fsys::path& proc_root) {
  std::ifstream in(proc_root / std::to_string(pid) / "stat");
  std::string all;
  if (!std::getline(in, all)) return std::nullopt;
  // The name in brackets may hold blanks and brackets of its own: the fields follow the last ")".
  const auto close = all.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "4120 (java) S 1 ..." the rest begins at "S", which is field 3. The loop skips the 19
  // fields 3 to 21, and the next read gives field 22.
  std::istringstream rest(all.substr(close + 1));
  std::string field;
  // Field 3 (the state) comes first; the start time is field 22.
  for (int i = 3; i < 22; ++i)
    if (!(rest >> field)) return std::nullopt;
  std::uint64_t start = 0;
  if (!(rest >> start)) return std::nullopt;
  return start;
}

std::expected<void, std::string> record_running_game(const fsys::path& file, const RunningGameRecord& record) {
  std::error_code ec;
  // The error is not looked at here: without the folder the write below fails and its text is
  // returned.
  fsys::create_directories(file.parent_path(), ec);
  return fs::write_record_atomic(file, record);
}

void drop_running_game_record(const fsys::path& file, std::uint64_t pid) {
  const auto record = fs::read_record_with_backup<RunningGameRecord>(file);
  // A record that cannot be read names no game, so it is removed as well.
  if (record && record->pid != pid) return;
  remove_record_files(file);
}

void note_play_written_until(const fsys::path& file, std::uint64_t pid, std::chrono::steady_clock::time_point until) {
  // The record is read anew and written back whole, so its other fields survive the update.
  auto record = fs::read_record_with_backup<RunningGameRecord>(file);
  if (!record || record->pid != pid) return;
  record->written_until_ms = steady_ms(until);
  if (auto written = fs::write_record_atomic(file, *record); !written)
    std::fprintf(stderr, "[Launch] running game record: %s\n", written.error().c_str());
}

void follow_game_log(fsys::path work_dir, std::uint64_t pid, const downloads::EventSink& events, int poll_ms,
                     const threads::Stop* stop) {
  const fsys::path log = work_dir / "logs" / "latest.log";
  const int pidfd = open_pidfd(pid);
  std::error_code ec;
  // What the log held before is what the earlier launcher's console had: only what follows is new.
  std::uintmax_t offset = fsys::file_size(log, ec);
  // With no log yet, reading starts at 0, so a file created later is sent from its first line.
  if (ec) offset = 0;
  GameLineRelay relay("stdout", events);
  std::string chunk;
  for (;;) {
    // Asked before the log is read: when the game has ended, this round still fetches what it
    // wrote last before the loop is left.
    const bool running = still_runs(pidfd, pid);
    const std::uintmax_t size = fsys::file_size(log, ec);
    if (!ec) {
      // For example, with offset 5000 and a size of 300, the 300 bytes are read from the start.
      if (size < offset) offset = 0;  // rolled over by a new start of the game: a new file
      if (size > offset) {
        std::ifstream in(log, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        chunk.resize(static_cast<std::size_t>(size - offset));
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The read may give fewer bytes than the size promised. The offset moves on by what really
        // came, so the remainder is fetched in the next round.
        chunk.resize(static_cast<std::size_t>(in.gcount()));
        offset += chunk.size();
        relay.feed(chunk);
      }
    }
    if (!running) break;
    if (stop) {
      // The game's end, the stop or the next look at the log, whichever comes first.
      stop->wait_readable(pidfd, poll_ms);
      if (stop->requested()) break;
    } else if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      while (::poll(&p, 1, poll_ms) < 0 && errno == EINTR) {
      }
    } else {
      ::usleep(static_cast<useconds_t>(poll_ms) * 1000);
    }
  }
  // Only the game's own end finishes the relay; after a stop the game may still be writing its
  // current line.
  if (!(stop && stop->requested())) relay.finish();
  if (pidfd >= 0) ::close(pidfd);
}

RecordedGame take_back_recorded_game(const Folders& folders, const downloads::EventSink& events,
                                     const GameProcesses& processes, threads::Owner& watchers,
                                     const fsys::path& proc_root) {
  const auto file = running_game_record_file(folders);
  if (!file) return RecordedGame::none;
  std::error_code ec;
  // A backup alone is enough, since the record can be read from it.
  const bool present = fsys::exists(*file, ec) || fsys::exists(backup_of(*file), ec);
  if (!present) return RecordedGame::none;
  const auto record = fs::read_record_with_backup<RunningGameRecord>(*file);
  if (!record || record->pid == 0) {
    remove_record_files(*file);
    return RecordedGame::dropped;
  }
  // A game already followed by this process keeps its place, and the record is left as it is.
  if (running_game_pid().load() != 0) return RecordedGame::none;
  const auto snapshot = processes.snapshot();
  const auto entry = std::find_if(snapshot.begin(), snapshot.end(),
                                  [&](const ProcessEntry& e) { return e.pid == record->pid; });
  // All three must hold. A process that is gone gives no start time, which never equals the
  // recorded one, so an id given to a later process fails here.
  const bool same_game = entry != snapshot.end() && is_java_process_name(entry->name) &&
                         looks_like_minecraft_client(entry->command_line) &&
                         process_start_time(record->pid, proc_root) == record->start_time;
  if (!same_game) {
    remove_record_files(*file);
    return RecordedGame::dropped;
  }
  std::uint64_t none = 0;
  // Claims the place only if it is still empty: a game started since the check above wins, and
  // nothing has been opened yet that would need undoing.
  if (!running_game_pid().compare_exchange_strong(none, record->pid)) return RecordedGame::none;
  const GameChild child{static_cast<pid_t>(record->pid), -1, -1, open_pidfd(record->pid)};
  if (record->profile_id) {
    PlaySessionRecord kept{*file, std::nullopt};
    // The milliseconds become a point of the same steady clock again, from which the session goes
    // on counting.
    if (record->written_until_ms)
      kept.written_until = std::chrono::steady_clock::time_point(std::chrono::milliseconds(*record->written_until_ms));
    begin_game_play_session(folders, record->pid, *record->profile_id, events, std::move(kept));
  }
  WatchOptions options;
  options.record_file = *file;
  bool started = false;
  try {
    // The thread outlives this call, so the child, the event sink and the options are captured as
    // copies. From here on the watcher closes the descriptor.
    started = watchers.start(
        [child, events, options](const threads::Stop& stop) { watch_game_process(child, events, MainWindow{}, options, &stop); });
  } catch (const std::system_error&) {
  }
  if (!started) {
    // Nobody would follow it: the game is left to run on its own, as a client of someone else.
    std::uint64_t own = record->pid;
    // Gives the place back only if it still holds this game's id. The descriptor is closed here
    // because the watcher that would have done it never runs.
    running_game_pid().compare_exchange_strong(own, 0);
    if (child.pidfd >= 0) ::close(child.pidfd);
    return RecordedGame::none;
  }
  if (record->work_dir) {
    try {
      // The log follower opens a descriptor of its own, so neither thread depends on when the
      // other closes its one.
      watchers.start([dir = fsys::path(*record->work_dir), pid = record->pid, events](const threads::Stop& stop) {
        follow_game_log(dir, pid, events, 500, &stop);
      });
    } catch (const std::system_error&) {
      // Its console stays without the log's lines; the game is still followed.
    }
  }
  return RecordedGame::taken_back;
}

}  // namespace tarnwick::game
