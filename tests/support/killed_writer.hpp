#pragma once
// Runs a writer in a child process and kills it at a random moment, for tests that a file always
// holds one whole version whatever instant its writer dies at.
//
//   KilledWriter writer(seed, 8000);
//   for (int round = 0; round < 100; ++round) {
//     ASSERT_TRUE(writer.run_and_kill([&](long i) { return save(docs[i % 2]); }, round)) << round;
//     ... read the file back ...
//   }
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <random>
#include <thread>

namespace tarnwick::testing {

class KilledWriter {
 public:
  // Kills come up to `max_delay_us` microseconds after the child's first completed write.
  KilledWriter(unsigned seed, int max_delay_us) : random_(seed), delay_us_(0, max_delay_us) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) completed_ = new (shared) std::atomic<long>(0);
  }
  ~KilledWriter() {
    if (completed_) ::munmap(completed_, sizeof(std::atomic<long>));
  }
  KilledWriter(const KilledWriter&) = delete;
  KilledWriter& operator=(const KilledWriter&) = delete;

  // Forks a child that calls `write(first)`, `write(first + 1)`, … until it is killed (a write that
  // answers false ends it with status 3). False when the child could not start or ended on its own.
  // The child's process id stays in last_child().
  bool run_and_kill(const std::function<bool(long)>& write, long first) {
    if (!completed_) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      for (long i = first;; ++i) {
        if (!write(i)) ::_exit(3);
        completed_->fetch_add(1, std::memory_order_relaxed);
      }
    }
    last_child_ = child;
    int status = 0;
    // Let the writer get going (a busy machine may start it late), then kill it at a random moment.
    const long before = completed_->load();
    while (completed_->load() == before) {
      if (::waitpid(child, &status, WNOHANG) != 0) return false;
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us_(random_)));
    if (::kill(child, SIGKILL) != 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  long completed_writes() const { return completed_ ? completed_->load() : 0; }
  pid_t last_child() const { return last_child_; }

 private:
  std::atomic<long>* completed_ = nullptr;
  std::mt19937 random_;
  std::uniform_int_distribution<int> delay_us_;
  pid_t last_child_ = 0;
};

}  // namespace tarnwick::testing
