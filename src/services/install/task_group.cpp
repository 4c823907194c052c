#include "services/install/task_group.hpp"

#include <algorithm>
#include <exception>

#include "core/text.hpp"

namespace tarnwick::install {

namespace {

// Heap order: the top is the heaviest task, and among equal weights the first submitted.
struct LighterOrLater {
  template <class Q>
  bool operator()(const Q& a, const Q& b) const {
    return a.weight != b.weight ? a.weight < b.weight : a.order > b.order;
  }
};

}  // namespace

TaskGroup::TaskGroup(std::size_t width, std::string crash_text)
    : width_(width == 0 ? 1 : width), crash_text_(std::move(crash_text)) {}

TaskGroup::~TaskGroup() {
  {
    std::lock_guard g(mu_);
    closing_ = true;
    queue_.clear();
    if (!error_) abort_->store(true);
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool TaskGroup::failed() const {
  std::lock_guard g(mu_);
  return error_.has_value();
}

void TaskGroup::submit(Task task, std::uint64_t weight) {
  std::lock_guard g(mu_);
  if (error_) return;
  queue_.push_back({weight, submitted_++, std::move(task)});
  std::push_heap(queue_.begin(), queue_.end(), LighterOrLater{});
  // One more thread while every existing one is busy or has work waiting.
  if (threads_.size() < width_ && queue_.size() + busy_ > threads_.size()) threads_.emplace_back([this] { work(); });
  else wake_.notify_one();
}

void TaskGroup::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::pop_heap(queue_.begin(), queue_.end(), LighterOrLater{});
    Task task = std::move(queue_.back().task);
    queue_.pop_back();
    ++busy_;
    lock.unlock();
    std::expected<void, std::string> r;
    try {
      r = task();
    } catch (const std::exception& e) {
      r = std::unexpected(text::fill(crash_text_, e.what()));
    } catch (...) {
      r = std::unexpected(text::fill(crash_text_, "unknown failure"));
    }
    lock.lock();
    --busy_;
    if (!r && !error_) {
      error_ = std::move(r.error());
      abort_->store(true);
      queue_.clear();
      done_.notify_all();
    } else if (queue_.empty() && busy_ == 0) {
      // Only the end of the group wakes its waiter: a wake-up per finished task would have it take
      // the lock thousands of times while the other tasks need it to start their next file.
      done_.notify_all();
    }
  }
}

std::expected<void, std::string> TaskGroup::wait() {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return error_ || (queue_.empty() && busy_ == 0); });
  if (error_) return std::unexpected(*error_);
  return {};
}

}  // namespace tarnwick::install
