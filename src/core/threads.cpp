#include "core/threads.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>

namespace tarnwick::threads {

Stop::Stop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Stop::~Stop() {
  if (fd_ >= 0) ::close(fd_);
}

bool Stop::requested() const noexcept { return requested_.load(std::memory_order_acquire); }

void Stop::request() noexcept {
  if (requested_.exchange(true, std::memory_order_acq_rel)) return;
  // Never read back: the descriptor stays readable for every later wait.
  if (fd_ >= 0) {
    const std::uint64_t one = 1;
    ssize_t n;
    do n = ::write(fd_, &one, sizeof one);
    while (n < 0 && errno == EINTR);
  }
}

bool Stop::wait_readable(int fd, int timeout_ms) const {
  if (requested()) return false;
  pollfd fds[2] = {{fd, POLLIN, 0}, {fd_, POLLIN, 0}};
  const nfds_t count = fd_ >= 0 ? 2 : 1;
  for (;;) {
    const int r = ::poll(fds, count, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return true;  // the caller's own read reports what is wrong
    if (requested()) return false;
    return r > 0 && fds[0].revents != 0;
  }
}

Owner::Owner() = default;

Owner::~Owner() { stop(); }

bool Owner::start(Body body) {
  std::unique_lock lock(m_);
  if (stopped_) return false;
  join_ended_locked(lock);
  auto it = running_.emplace(running_.end());
  try {
    // The entry is complete before the thread can mark it: its last step waits for this lock.
    it->thread = std::thread([this, it, stop = stop_, body = std::move(body)] {
      try {
        body(*stop);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[Tarnwick] a background thread ended on an error: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "[Tarnwick] a background thread ended on an error\n");
      }
      std::lock_guard done(m_);
      it->done = true;
    });
  } catch (...) {
    running_.erase(it);
    throw;
  }
  return true;
}

void Owner::join_ended_locked(std::unique_lock<std::mutex>&) {
  for (auto it = running_.begin(); it != running_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    // Its body has ended and it takes no lock again: the join is at most its last instructions.
    it->thread.join();
    it = running_.erase(it);
  }
}

namespace {

void join_all(std::list<std::thread*>& threads) {
  for (std::thread* t : threads) {
    if (t->get_id() == std::this_thread::get_id()) {
      // A body that ends its own owner cannot wait for itself; it is on its last steps already.
      t->detach();
      continue;
    }
    t->join();
  }
}

}  // namespace

void Owner::stop() {
  stop_->request();
  std::list<Running> taken;
  {
    std::lock_guard lock(m_);
    stopped_ = true;
    taken.splice(taken.end(), running_);
  }
  // The entries move whole, so a thread that ends now still marks its own; the list is dropped
  // only after every thread in it is joined.
  std::list<std::thread*> threads;
  for (Running& r : taken) threads.push_back(&r.thread);
  join_all(threads);
  std::lock_guard lock(m_);
  taken.clear();
}

void Owner::join() {
  std::list<Running> taken;
  {
    std::lock_guard lock(m_);
    taken.splice(taken.end(), running_);
  }
  std::list<std::thread*> threads;
  for (Running& r : taken) threads.push_back(&r.thread);
  join_all(threads);
  std::lock_guard lock(m_);
  taken.clear();
}

}  // namespace tarnwick::threads
