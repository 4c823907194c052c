#pragma once
// The running game as the whole process knows it: the id of the game this launcher started (0 when
// none) and whether the launcher's window was hidden for it; the watcher that follows the game to
// its end with the play time; the running-game checks and stopping the game.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/folders.hpp"
#include "core/required.hpp"
#include "core/threads.hpp"
#include "services/downloads/download_file.hpp"
#include "services/game/child.hpp"
#include "services/game/processes.hpp"
#include "services/profiles/play_session.hpp"

namespace tarnwick::game {

// RUNNING_GAME_PID and LAUNCHER_HIDDEN_FOR_GAME.
std::atomic<std::uint64_t>& running_game_pid();
std::atomic<bool>& launcher_hidden_for_game();

// The launcher's main window as the game's start and end use it; either call may do nothing.
struct MainWindow {
  std::function<void()> hide;
  std::function<void()> show_and_focus;
};

// What the running-game checks read: a fresh process list for each question.
struct GameProcesses {
  Required<ProcessSnapshot> snapshot;
};
GameProcesses system_game_processes();

bool is_tracked_game_alive(const GameProcesses& processes);
// The commands: like is_tracked_game_alive, clearing an id whose process is gone; any client on the
// machine, the launcher's own included; ending the recorded game with the processes it started.
bool is_game_running_now(const GameProcesses& processes);
bool is_minecraft_client_running(const GameProcesses& processes);
void stop_game(const GameProcesses& processes);

// Where a game's play session keeps the moment its seconds are written up to: the game's record
// (running_record.hpp), and for a game taken back the moment the earlier launcher had written to.
struct PlaySessionRecord {
  std::optional<std::filesystem::path> file;
  std::optional<std::chrono::steady_clock::time_point> written_until;
};

// The play session of one game: opened at its start, ended by its own watcher only, so a quicker
// next game keeps its own session. Opening one while an older game's is still open closes that one
// first (its last seconds are written and announced). Each write of its seconds is noted in the
// game's record.
void begin_game_play_session(const Folders& folders, std::uint64_t pid, std::string profile_id,
                             const downloads::EventSink& events, PlaySessionRecord record = {},
                             profiles::MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

// The launcher's exit: the open play session writes its last seconds and notes them in its game's
// record (the game may play on, for a later start to take back), then closes.
void end_play_session_at_exit();

struct WatchOptions {
  int poll_ms = 1000;
  std::chrono::seconds flush_every{30};
  // The game's record in the data folder (see running_record.hpp), removed at its end.
  std::optional<std::filesystem::path> record_file;
};

// The watcher's thread body: polls the child until it ends, writes play time while it runs
// ("playtime-updated"), then clears the running id when it is still this game's, removes the game's
// record, sends "game-process-exited", ends this game's play session and brings back a window
// hidden for it. The child may be a game an earlier run of the launcher started (taken back): its
// end is seen through its pidfd (or its id), with no exit code. With `stop`, the watcher also leaves
// once it is requested (the launcher closes while the game runs on): then it touches nothing, so the
// running id, the game's record and its play session stay as they are for whoever comes next.
void watch_game_process(GameChild child, const downloads::EventSink& events, const MainWindow& window,
                        WatchOptions options = {}, const threads::Stop* stop = nullptr);

}  // namespace tarnwick::game
