#pragma once
// The owner of threads that outlive the call that starts them (a game's output readers and its exit
// watcher, a child's reaper): every thread it starts is joined before the owner is gone, so none of
// them can touch what dies with or after the owner (an event sink, a window, process-wide state at
// exit). Destroying the owner, or stop(), asks its threads to stop and waits for each to end; a
// body that blocks waits on `stop.fd()` beside its own descriptor and leaves when it turns readable.
//
//   threads::Owner owner;                       // declared after what the bodies use
//   owner.start([fd](const threads::Stop& stop) { read_until_end_or(stop, fd); });
//   ...                                         // ~Owner: stop, then join every thread
//
// Threads that ended are joined as the next one starts, so a long-lived owner holds only the
// running ones.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick::threads {

// The owner's request to stop, as its threads see it.
class Stop {
 public:
  Stop();
  ~Stop();
  Stop(const Stop&) = delete;
  Stop& operator=(const Stop&) = delete;
  bool requested() const noexcept;
  // Readable from the moment stop is requested, and for good after; -1 when the system gave none
  // (then only requested() tells).
  int fd() const noexcept { return fd_; }
  // Waits up to `timeout_ms` (-1: without a limit) for `fd` to turn readable or for the stop; true
  // when `fd` is readable (or failed), false on the stop or when the time ran out.
  bool wait_readable(int fd, int timeout_ms) const;
  void request() noexcept;

 private:
  int fd_ = -1;
  std::atomic<bool> requested_{false};
};

class Owner {
 public:
  Owner();
  ~Owner();
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  using Body = std::function<void(const Stop&)>;
  // Runs `body` on a thread of its own. Throws std::system_error when no thread can be started,
  // as std::thread does; after stop() it starts nothing and answers false.
  bool start(Body body);
  // Asks every thread to stop and waits for each to end. Later starts are refused.
  void stop();
  // Waits for every thread to end on its own (no stop asked); later starts are still taken.
  void join();

 private:
  struct Running {
    std::thread thread;
    bool done = false;
  };
  void join_ended_locked(std::unique_lock<std::mutex>& lock);
  std::shared_ptr<Stop> stop_ = std::make_shared<Stop>();
  std::mutex m_;
  std::list<Running> running_;
  bool stopped_ = false;
};

}  // namespace tarnwick::threads
