#include "core/cancel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tarnwick {
namespace {

struct FlagReset {
  ~FlagReset() { download_cancel_flag().store(false); }
};

// A retry back-off of an hour ends as soon as a cancel comes; without the wake-up this test would
// sit until ctest's timeout.
TEST(CancelWait, ACancelEndsAWaitInProgress) {
  FlagReset reset;
  std::promise<void> started;
  auto waiting = std::async(std::launch::async, [&] {
    started.set_value();
    wait_unless_cancelled(std::chrono::hours(1));
  });
  started.get_future().wait();
  // The waiter may not be inside the wait yet; the flag it checks first covers that case.
  cancel_running_downloads();
  waiting.get();
  EXPECT_TRUE(download_cancel_flag().load());
}

TEST(CancelWait, ASetFlagMeansNoWaitAndAClearedFlagWaitsItsTime) {
  FlagReset reset;
  download_cancel_flag().store(true);
  wait_unless_cancelled(std::chrono::hours(1));  // returns at once
  download_cancel_flag().store(false);
  const auto start = std::chrono::steady_clock::now();
  wait_unless_cancelled(std::chrono::milliseconds(20));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(CancelToken, TheNeverTokenIgnoresTheFlagAndEveryCancel) {
  FlagReset reset;
  const CancelToken plain;
  const CancelToken never = CancelToken::never();
  cancel_running_downloads();
  EXPECT_TRUE(plain.cancelled());
  EXPECT_FALSE(never.cancelled());
  never.trip();  // it has no bit of its own to trip
  EXPECT_FALSE(never.cancelled());
  EXPECT_EQ(never.bit(), nullptr);
}

// A launch's own token: the flag set by a pause and every cancel of a download leave it alone; the
// launcher's exit ends it, and a wait on it, at once.
TEST(CancelToken, AnOwnTokenHeedsOnlyItsTripAndTheExit) {
  FlagReset reset;
  const CancelToken own = CancelToken::own();
  const CancelToken install = CancelToken::make();
  cancel_running_downloads();
  EXPECT_TRUE(install.cancelled());
  EXPECT_FALSE(own.cancelled());
  download_cancel_flag().store(false);

  std::promise<void> started;
  auto waiting = std::async(std::launch::async, [&] {
    started.set_value();
    wait_unless_cancelled(std::chrono::hours(1), own);
  });
  started.get_future().wait();
  cancel_at_exit();
  waiting.get();
  EXPECT_TRUE(own.cancelled());
  EXPECT_FALSE(CancelToken::own().cancelled());  // one made after the exit's cancel starts afresh
  const CancelToken tripped = CancelToken::own();
  tripped.trip();
  EXPECT_TRUE(tripped.cancelled());
}

}  // namespace
}  // namespace tarnwick
