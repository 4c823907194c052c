#pragma once
// The bytes of one producer's events that the event hub still holds: a frame counts from the moment
// it is queued until every window it went to has written it (or dropped it). A producer that must not
// outrun a slow page reads `bytes()` (or `frames()`) and waits for `on_release` before it sends more.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace tarnwick {

class EventBacklog {
 public:
  std::size_t bytes() const { return bytes_.load(); }
  // How many frames the hub still holds.
  std::size_t frames() const { return frames_.load(); }
  void add(std::size_t n) {
    bytes_.fetch_add(n);
    frames_.fetch_add(1);
  }
  // Called from the hub's thread when a frame is gone.
  void release(std::size_t n) {
    bytes_.fetch_sub(n);
    frames_.fetch_sub(1);
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      wake = on_release_;
    }
    if (wake) wake();
  }
  // Runs on every release, on whatever thread releases; must not block.
  void on_release(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    on_release_ = std::move(wake);
  }

 private:
  std::atomic<std::size_t> bytes_{0};
  std::atomic<std::size_t> frames_{0};
  std::mutex mutex_;
  std::function<void()> on_release_;
};

}  // namespace tarnwick
