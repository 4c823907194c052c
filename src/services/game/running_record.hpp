#pragma once
// The game this launcher started, kept in the data folder ("running-game.json") for as long as it
// runs: a launcher started again while that game still runs takes it back (its watcher counts the
// play time to the profile, the running checks and Stop see it) instead of taking it for a client
// started by someone else. The process is known by its id and its start time, so a later process
// given the same id is never taken for it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "services/downloads/download_file.hpp"
#include "services/game/session_state.hpp"

namespace tarnwick::game {

inline constexpr std::string_view kRunningGameFileName = "running-game.json";

struct RunningGameRecord {
  std::uint64_t pid = 0;
  // The process's start in clock ticks after boot, as /proc/<pid>/stat has it.
  std::uint64_t start_time = 0;
  std::optional<std::string> profile_id;  // the profile whose play time it counts
  // The moment up to which its play time is written to the profile, in milliseconds of the
  // system's monotonic clock (the steady clock, shared by every process of this boot): a launcher
  // that takes the game back counts on from there, so the time no launcher ran is not lost.
  std::optional<std::uint64_t> written_until_ms;
  // The game's working folder, where it keeps logs/latest.log.
  std::optional<std::string> work_dir;
};
TW_RECORD(RunningGameRecord, pid, start_time, profile_id, written_until_ms, work_dir)

// "<data>/running-game.json"; nothing when the data folder cannot be named.
std::optional<std::filesystem::path> running_game_record_file(const Folders& folders);

// The start time of process `pid` (field 22 of its stat file); nothing when it is gone.
std::optional<std::uint64_t> process_start_time(std::uint64_t pid,
                                                const std::filesystem::path& proc_root = "/proc");

// Writes the record atomically.
std::expected<void, std::string> record_running_game(const std::filesystem::path& file, const RunningGameRecord& record);
// Removes the record (and its ".bak" copy) when it names `pid`: the record of a game started
// since stays.
void drop_running_game_record(const std::filesystem::path& file, std::uint64_t pid);

// Notes in the record of game `pid` the moment up to which its play time is written; a record of
// another game is left alone.
void note_play_written_until(const std::filesystem::path& file, std::uint64_t pid,
                             std::chrono::steady_clock::time_point until);

// Follows the game's logs/latest.log under `work_dir` from its present end while process `pid`
// runs, sending each new line that passes the console's filter as a "stdout" line: a game taken
// back has no pipes to this launcher, its own log is what can be read of it. With `stop`, its
// request ends the following at once.
void follow_game_log(std::filesystem::path work_dir, std::uint64_t pid, const downloads::EventSink& events,
                     int poll_ms = 500, const threads::Stop* stop = nullptr);

enum class RecordedGame {
  none,        // no record, or a game of this process is already followed
  taken_back,  // the recorded game runs: it is this launcher's game again
  dropped,     // the recorded game is gone (or another process has its id): the record is removed
};
// At start-up: the recorded game is taken back when the process of its id still runs with the
// recorded start time and is a Java process with a game client's markers; its play session opens
// for the recorded profile and a watcher follows it to its end ("game-process-exited", the play
// time, the record removed), on a thread of `watchers`. Anything else drops the record.
RecordedGame take_back_recorded_game(const Folders& folders, const downloads::EventSink& events,
                                     const GameProcesses& processes, threads::Owner& watchers,
                                     const std::filesystem::path& proc_root = "/proc");

}  // namespace tarnwick::game
