#include "services/install/task_group.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick::install {
namespace {

// One worker held busy while the rest queue up: the queue then starts the heaviest task first, and
// tasks of equal weight in the order they came.
TEST(TaskGroup, QueuedTasksStartHeaviestFirstAndEqualWeightsInOrder) {
  TaskGroup group(1, "crash: {}");
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::mutex mu;
  std::vector<int> started;
  auto record = [&](int id) {
    return [&, id]() -> std::expected<void, std::string> {
      std::lock_guard g(mu);
      started.push_back(id);
      return {};
    };
  };
  std::promise<void> busy;
  group.submit([gate, &busy]() -> std::expected<void, std::string> {
    busy.set_value();
    gate.wait();
    return {};
  });
  busy.get_future().wait();
  const std::vector<std::pair<int, std::uint64_t>> queued = {{1, 5}, {2, 5000}, {3, 0}, {4, 70}, {5, 5000}, {6, 5}};
  for (const auto& [id, weight] : queued) group.submit(record(id), weight);
  release.set_value();
  ASSERT_TRUE(group.wait());
  EXPECT_EQ(started, (std::vector<int>{2, 5, 4, 1, 6, 3}));
}

// A failure still ends the group at once: the heavier tasks queued behind it never start.
TEST(TaskGroup, AFailureDropsEveryQueuedTaskWhateverItsWeight) {
  TaskGroup group(1, "crash: {}");
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> ran{0};
  std::promise<void> busy;
  group.submit([gate, &busy]() -> std::expected<void, std::string> {
    busy.set_value();
    gate.wait();
    return std::unexpected(std::string("first failed"));
  });
  busy.get_future().wait();
  for (std::uint64_t w : {10u, 1000u, 1u}) group.submit([&]() -> std::expected<void, std::string> {
      ++ran;
      return {};
    }, w);
  release.set_value();
  auto r = group.wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "first failed");
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tarnwick::install
