#include "services/game/running_record.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/fs.hpp"
#include "core/record_file.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::game {

namespace fsys = std::filesystem;

namespace {

fsys::path backup_of(const fsys::path& file) {
  fsys::path b = file;
  b += ".bak";
  return b;
}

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
  fsys::create_directories(file.parent_path(), ec);
  return fs::write_record_atomic(file, record);
}

void drop_running_game_record(const fsys::path& file, std::uint64_t pid) {
  const auto record = fs::read_record_with_backup<RunningGameRecord>(file);
  if (record && record->pid != pid) return;
  remove_record_files(file);
}

RecordedGame take_back_recorded_game(const Folders& folders, const downloads::EventSink& events,
                                     const GameProcesses& processes, threads::Owner& watchers,
                                     const fsys::path& proc_root) {
  const auto file = running_game_record_file(folders);
  if (!file) return RecordedGame::none;
  std::error_code ec;
  const bool present = fsys::exists(*file, ec) || fsys::exists(backup_of(*file), ec);
  if (!present) return RecordedGame::none;
  const auto record = fs::read_record_with_backup<RunningGameRecord>(*file);
  if (!record || record->pid == 0) {
    remove_record_files(*file);
    return RecordedGame::dropped;
  }
  if (running_game_pid().load() != 0) return RecordedGame::none;
  const auto snapshot = processes.snapshot();
  const auto entry = std::find_if(snapshot.begin(), snapshot.end(),
                                  [&](const ProcessEntry& e) { return e.pid == record->pid; });
  const bool same_game = entry != snapshot.end() && is_java_process_name(entry->name) &&
                         looks_like_minecraft_client(entry->command_line) &&
                         process_start_time(record->pid, proc_root) == record->start_time;
  if (!same_game) {
    remove_record_files(*file);
    return RecordedGame::dropped;
  }
  std::uint64_t none = 0;
  if (!running_game_pid().compare_exchange_strong(none, record->pid)) return RecordedGame::none;
  const GameChild child{static_cast<pid_t>(record->pid), -1, -1, open_pidfd(record->pid)};
  if (record->profile_id) begin_game_play_session(folders, record->pid, *record->profile_id, events);
  WatchOptions options;
  options.record_file = *file;
  bool started = false;
  try {
    started = watchers.start(
        [child, events, options](const threads::Stop& stop) { watch_game_process(child, events, MainWindow{}, options, &stop); });
  } catch (const std::system_error&) {
  }
  if (!started) {
    // Nobody would follow it: the game is left to run on its own, as a client of someone else.
    std::uint64_t own = record->pid;
    running_game_pid().compare_exchange_strong(own, 0);
    if (child.pidfd >= 0) ::close(child.pidfd);
    return RecordedGame::none;
  }
  return RecordedGame::taken_back;
}

}  // namespace tarnwick::game
