#pragma once
// The two pools that run asynchronous commands besides the bridge's socket thread.
//
// The task pool runs coroutines: the commands whose bodies are awaitables and the LAN bridge's
// strands. Its threads never wait on anything but the pool itself (blocking.hpp reports a call that
// does), so a tunnel's pump and a `lan_bridge_write` always find a thread.
//
// The blocking pool runs every command body that waits (a request, hashing, an archive, an installer,
// a child process). It is sized for waiting work, not for cores, and bounded. One command name holds
// at most a share of its threads at once; its further calls queue behind each other, so a page that
// asks for sixty heads at once never keeps an install or a launch from starting. Calls the player
// starts (an install, a launch, an import, an export) also have workers of their own: background
// calls (lists, heads, avatars) hold at most the others together, so sixteen of them waiting on
// silent hosts never queue a Play behind them.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwick::commands {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  boost::asio::any_io_executor executor() { return io_.get_executor(); }
  // Ends the pool: work not yet run is dropped; waits for the handlers that are running.
  void stop();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

inline constexpr unsigned kBlockingThreads = 16;

class BlockingPool {
 public:
  // `threads` workers (at least 8); one command name holds at most `per_command` of them at once
  // (0: a quarter of the workers).
  explicit BlockingPool(unsigned threads = kBlockingThreads, unsigned per_command = 0);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job` on a worker, after the calls of the same `command` queued before it once that
  // command's share is taken. After `stop` the job is dropped unrun.
  void run(std::string_view command, std::function<void()> job);
  // Ends the pool: jobs not yet started are dropped; waits for the running ones.
  void stop();

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
  unsigned per_command() const { return per_command_; }
  // Workers that only player-started calls take.
  unsigned kept_for_player() const { return kept_for_player_; }

  // Whether a command is one the player starts (install_*, launch_*, import_*, export_*).
  static bool started_by_player(std::string_view command);

 private:
  struct Job {
    std::string command;
    std::function<void()> fn;
    bool background = false;
  };
  struct Lane {
    unsigned running = 0;
    std::deque<std::function<void()>> waiting;
  };
  void work();
  // Puts a job its lane admits on the ready queue, or, for a background one while the background
  // calls hold every worker they may, on the held queue. Under the lock.
  void admit(Job job);

  unsigned per_command_;
  unsigned kept_for_player_ = 0;
  unsigned background_ = 0;  // background jobs ready or running
  std::deque<Job> held_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::deque<Job> ready_;
  std::map<std::string, Lane, std::less<>> lanes_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick::commands
