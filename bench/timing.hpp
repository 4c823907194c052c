#pragma once
// Wall-clock timing shared by the whole-run benchmarks.
#include <algorithm>
#include <chrono>

namespace tarnwick::bench {

// The best of three runs of `fn`, in seconds: the run least disturbed by the rest of the machine.
double best_of(auto&& fn) {
  using clock_type = std::chrono::steady_clock;
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t0 = clock_type::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

}  // namespace tarnwick::bench
