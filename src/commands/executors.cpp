/*
 * Runs two thread pools: one drives an io_context, the other runs waiting jobs under two limits. A
 * blocking job needs a place in its command's lane and, if it is a background one, a background
 * place too, before it reaches ready_. A worker that finishes a job gives its places back and
 * admits the next ones. mutex_ guards the queues and counts, and is released while a job runs.
 */
#include "commands/executors.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/blocking.hpp"

namespace tarnwick::commands {

TaskPool::TaskPool(unsigned threads) : work_(io_.get_executor()) {
  threads = std::max(1u, threads);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      blocking::mark_thread_never_blocks();
      io_.run();
    });
  }
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::stop() {
  // Releasing the guard alone would let the threads finish the queued work first; stopping the
  // context makes run() return without draining it.
  work_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

BlockingPool::BlockingPool(unsigned threads, unsigned per_command) {
  // The default 16 workers give 4 per command and 4 kept for the player, leaving 12 for background
  // jobs. The floor of 8 gives 2 and 2, leaving 6.
  threads = std::max(8u, threads);
  per_command_ = per_command != 0 ? per_command : std::max(2u, threads / 4);
  kept_for_player_ = std::max(2u, threads / 4);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BlockingPool::~BlockingPool() { stop(); }

bool BlockingPool::started_by_player(std::string_view command) {
  for (std::string_view prefix : {"install_", "launch_", "import_", "export_"})
    if (command.starts_with(prefix)) return true;
  return false;
}

void BlockingPool::admit(Job job) {
  if (job.background) {
    // With 16 workers the thirteenth background job is held. It already counts as running in its
    // lane, so held jobs use up their command's share.
    if (background_ >= threads_.size() - kept_for_player_) {
      held_.push_back(std::move(job));
      return;
    }
    ++background_;
  }
  ready_.push_back(std::move(job));
}

void BlockingPool::run(std::string_view command, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    job = nullptr;  // released outside the lock: a dropped call answers from its destructor
    return;
  }
  auto lane = lanes_.find(command);
  if (lane == lanes_.end()) lane = lanes_.emplace(std::string(command), Lane{}).first;
  if (lane->second.running < per_command_) {
    ++lane->second.running;
    admit(Job{lane->first, std::move(job), !started_by_player(command)});
    lock.unlock();
    ready_cv_.notify_one();
  } else {
    lane->second.waiting.push_back(std::move(job));
  }
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_cv_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    if (stopping_) return;
    Job job = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    try {
      job.fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[Tarnwick] command %s failed: %s\n", job.command.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "[Tarnwick] command %s failed\n", job.command.c_str());
    }
    // Destroys what the job captured before the lock is taken again, since those destructors may
    // do work of their own.
    job.fn = nullptr;
    lock.lock();
    if (stopping_) return;  // the lanes went with the stop
    if (job.background) {
      // The count drops first so that admit finds room for the oldest held job, which goes ahead
      // of this lane's next call.
      --background_;
      if (!held_.empty()) {
        Job next = std::move(held_.front());
        held_.pop_front();
        admit(std::move(next));
        ready_cv_.notify_one();
      }
    }
    auto lane = lanes_.find(job.command);
    // The lane is still there: it is erased only when nothing in it runs, and a stop was ruled out
    // above.
    --lane->second.running;
    if (!lane->second.waiting.empty()) {
      ++lane->second.running;
      // Needs no notify, because this worker loops back and finds the ready queue filled.
      admit(Job{lane->first, std::move(lane->second.waiting.front()), job.background});
      lane->second.waiting.pop_front();
    } else if (lane->second.running == 0) {
      lanes_.erase(lane);
    }
  }
}

void BlockingPool::stop() {
  // Declared outside the locked block, so the dropped jobs are destroyed after the workers have
  // been joined and without the lock held.
  std::deque<Job> dropped;
  std::map<std::string, Lane, std::less<>> lanes;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    dropped.swap(ready_);
    for (auto& j : held_) dropped.push_back(std::move(j));
    held_.clear();
    lanes.swap(lanes_);
  }
  ready_cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace tarnwick::commands
