/*
 * A cancel reaches running work by two routes: the process flag, which following tokens read live,
 * and a token's own bit, which the lists in Tokens let a cancel trip. The lists hold weak
 * pointers, so they keep no token alive. Here the flag, the count and the lists change under one
 * mutex, which lets for_job tell whether a cancel came before or after its request. Wake then
 * rouses the waits so that they test their token again.
 */
#include "core/cancel.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/blocking.hpp"

namespace tarnwick {

namespace {

struct Tokens {
  std::mutex mutex;
  std::vector<std::weak_ptr<std::atomic<bool>>> live;
  std::vector<std::weak_ptr<std::atomic<bool>>> own;  // only the exit trips these
  std::atomic<std::uint64_t> cancels{0};  // written under the mutex
};

Tokens& tokens() {
  static Tokens t;
  return t;
}

struct Wake {
  std::mutex mutex;
  std::condition_variable cv;
};

Wake& wake() {
  static Wake w;
  return w;
}

}  // namespace

std::atomic<bool>& download_cancel_flag() noexcept {
  static std::atomic<bool> flag{false};
  return flag;
}

CancelToken CancelToken::make() {
  CancelToken t;
  t.bit_ = std::make_shared<std::atomic<bool>>(false);
  Tokens& all = tokens();
  std::lock_guard g(all.mutex);
  std::erase_if(all.live, [](const auto& w) { return w.expired(); });
  all.live.push_back(t.bit_);
  return t;
}

CancelToken CancelToken::for_job(std::optional<std::uint64_t> asked_at) {
  CancelToken t;
  t.bit_ = std::make_shared<std::atomic<bool>>(false);
  Tokens& all = tokens();
  std::lock_guard g(all.mutex);
  // With asked_at 3 and a count of 4, a cancel came after the request: the token starts tripped,
  // needs no registration, and the flag stays as it is. With 3 and 3 the flag is cleared. The
  // mutex keeps a new cancel from falling between this test and the clearing.
  if (asked_at && all.cancels.load() > *asked_at) {
    t.bit_->store(true);
    return t;
  }
  download_cancel_flag().exchange(false);
  std::erase_if(all.live, [](const auto& w) { return w.expired(); });
  all.live.push_back(t.bit_);
  return t;
}

CancelToken CancelToken::heard() {
  CancelToken t = make();
  t.follows_flag_ = false;
  return t;
}

CancelToken CancelToken::own() {
  CancelToken t;
  t.bit_ = std::make_shared<std::atomic<bool>>(false);
  t.follows_flag_ = false;
  Tokens& all = tokens();
  std::lock_guard g(all.mutex);
  std::erase_if(all.own, [](const auto& w) { return w.expired(); });
  all.own.push_back(t.bit_);
  return t;
}

std::uint64_t cancels_so_far() noexcept { return tokens().cancels.load(); }

CancelToken CancelToken::never() {
  CancelToken t;
  t.follows_flag_ = false;
  return t;
}

// Reads atomics only and takes no lock, so it can run as the wait predicate while the Wake mutex
// is held.
bool CancelToken::cancelled() const noexcept {
  return (follows_flag_ && download_cancel_flag().load()) || (bit_ && bit_->load());
}

void CancelToken::trip() const noexcept {
  if (bit_) bit_->store(true);
}

void cancel_running_downloads() noexcept {
  Tokens& all = tokens();
  std::lock_guard g(all.mutex);
  download_cancel_flag().exchange(true, std::memory_order_seq_cst);
  all.cancels.fetch_add(1);
  for (const auto& w : all.live)
    if (auto bit = w.lock()) bit->store(true);
  std::erase_if(all.live, [](const auto& w) { return w.expired(); });
  // A waiter holds this mutex from testing its predicate until it sleeps. Taking it once before
  // notifying means the notice cannot fall into that gap and be lost.
  Wake& w = wake();
  { std::lock_guard wg(w.mutex); }
  w.cv.notify_all();
}

void cancel_at_exit() noexcept {
  {
    // The lock ends with this block because cancel_running_downloads takes the same non-recursive
    // mutex. The own tokens trip first, so its notice also wakes their waits.
    Tokens& all = tokens();
    std::lock_guard g(all.mutex);
    for (const auto& w : all.own)
      if (auto bit = w.lock()) bit->store(true);
    std::erase_if(all.own, [](const auto& w) { return w.expired(); });
  }
  cancel_running_downloads();
}

void wait_unless_cancelled(std::chrono::milliseconds d) { wait_unless_cancelled(d, CancelToken()); }

void wait_unless_cancelled(std::chrono::milliseconds d, const CancelToken& token) {
  blocking::note_blocking_call("sleep");
  Wake& w = wake();
  std::unique_lock lock(w.mutex);
  w.cv.wait_for(lock, d, [&] { return token.cancelled() || (!token.bit() && download_cancel_flag().load()); });
}

}  // namespace tarnwick
