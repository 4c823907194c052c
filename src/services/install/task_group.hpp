#pragma once
// A bounded set of download tasks: at most `width` run at once on threads of the group's own, the
// rest wait, the heaviest first (a task's weight is its file's size; equal weights keep the order
// of submission), so a large file never starts last and ends the run alone. The first task that fails ends the group: its text is the group's result,
// the queued tasks never start, and the running ones see the group's abort bit (passed to their
// downloads through downloads::Cancel) and stop at their next chunk.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::install {

class TaskGroup {
 public:
  using Task = std::function<std::expected<void, std::string>()>;

  // `crash_text` prefixes the text of a task that threw ("Ошибка задачи загрузки ...: {}").
  TaskGroup(std::size_t width, std::string crash_text);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  const std::shared_ptr<std::atomic<bool>>& abort_bit() const noexcept { return abort_; }
  bool failed() const;

  void submit(Task task, std::uint64_t weight = 0);
  // Waits until every submitted task has finished or the group failed; the first failure's text.
  std::expected<void, std::string> wait();

 private:
  void work();

  const std::size_t width_;
  const std::string crash_text_;
  std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  struct Queued {
    std::uint64_t weight;
    std::uint64_t order;
    Task task;
  };
  // A heap: the heaviest task on top, the earliest of equal weights first.
  std::vector<Queued> queue_;
  std::uint64_t submitted_ = 0;
  std::size_t busy_ = 0;
  bool closing_ = false;
  std::optional<std::string> error_;
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick::install
