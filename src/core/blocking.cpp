/*
 * Joins a per-thread mark with one process-wide report handler: note_blocking_call returns at once
 * on an unmarked thread and passes the call's name to the handler on a marked one.
 */
#include "core/blocking.hpp"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tarnwick::blocking {

namespace {

thread_local bool never_blocks = false;

void print_once(std::string_view what) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> printed;
  std::lock_guard lock(mutex);
  // Two "sleep" calls print one line; a first "http request" after them still prints its own.
  if (!printed.emplace(what).second) return;
  std::fprintf(stderr, "[Tarnwick] a blocking call (%.*s) ran on the task pool\n", static_cast<int>(what.size()),
               what.data());
}

std::mutex report_mutex;
Report& current_report() {
  static Report report = print_once;
  return report;
}

}  // namespace

void mark_thread_never_blocks() noexcept { never_blocks = true; }
bool thread_never_blocks() noexcept { return never_blocks; }

void note_blocking_call(std::string_view what) {
  if (!never_blocks) return;
  // The handler is copied under the lock and run after it is released, so a handler may itself
  // call set_blocking_report without deadlock.
  Report report;
  {
    std::lock_guard lock(report_mutex);
    report = current_report();
  }
  if (report) report(what);
}

Report set_blocking_report(Report report) {
  std::lock_guard lock(report_mutex);
  return std::exchange(current_report(), std::move(report));
}

}  // namespace tarnwick::blocking
