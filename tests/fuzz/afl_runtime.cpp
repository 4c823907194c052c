// The coverage map and fork server that let afl-fuzz drive a target built by g++ itself with
// -fsanitize-coverage=trace-pc. Debian 12's AFL++ GCC plug-in refuses the current g++ 12 package
// ("GCC and plugin have incompatible versions"), and its assembler mode has no persistent mode,
// which on this machine costs a fork and the sanitizers' start-up for every input (tens of
// milliseconds against a few microseconds for the reader itself). So the AFL build instruments with
// g++'s own hook and this file speaks afl-fuzz's fork-server protocol: the 64 KiB edge map in the
// fuzzer's shared memory, the hello on descriptor 199, and persistent runs stopped with SIGSTOP
// between inputs. This file itself is built without the coverage hook.
#include <signal.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kMapSize = 1u << 16;
constexpr int kControlFd = 198;  // the fuzzer's commands
constexpr int kStatusFd = 199;   // our answers

unsigned char dummy_map[kMapSize];
unsigned char* map = dummy_map;
std::uintptr_t previous = 0;
bool persistent = false;

}  // namespace

// afl-fuzz looks for these marks in the binary: a fork server that runs inputs in one process.
extern "C" __attribute__((used)) const char tarnwick_afl_persistent_mark[] = "##SIG_AFL_PERSISTENT##";
extern "C" __attribute__((used)) const char tarnwick_afl_shm_mark[] = "__AFL_SHM_ID";

// Called by g++ at every basic block: one edge of the map, as AFL counts them.
extern "C" void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  pc = ((pc >> 4) ^ (pc << 8)) & (kMapSize - 1);
  ++map[pc ^ previous];
  previous = pc >> 1;
}

namespace tarnwick::fuzz {

// Maps the fuzzer's edge map and runs the fork server; returns in the child that runs the inputs.
// Without a fuzzer around (no shared memory named) it returns at once.
void afl_start() {
  const char* id = std::getenv("__AFL_SHM_ID");
  if (id == nullptr) return;
  void* shared = ::shmat(std::atoi(id), nullptr, 0);
  if (shared == reinterpret_cast<void*>(-1)) std::_Exit(1);
  map = static_cast<unsigned char*>(shared);
  persistent = std::getenv("__AFL_PERSISTENT") != nullptr;

  std::uint32_t hello = 0;
  if (::write(kStatusFd, &hello, 4) != 4) return;  // no fork server wanted
  pid_t child = -1;
  bool stopped = false;
  for (;;) {
    std::uint32_t was_killed = 0;
    if (::read(kControlFd, &was_killed, 4) != 4) std::_Exit(1);
    int status = 0;
    if (stopped && was_killed) {
      stopped = false;
      if (::waitpid(child, &status, 0) < 0) std::_Exit(1);
    }
    if (!stopped) {
      child = ::fork();
      if (child < 0) std::_Exit(1);
      if (child == 0) {
        ::close(kControlFd);
        ::close(kStatusFd);
        return;
      }
    } else {
      ::kill(child, SIGCONT);
      stopped = false;
    }
    if (::write(kStatusFd, &child, 4) != 4) std::_Exit(1);
    if (::waitpid(child, &status, persistent ? WUNTRACED : 0) < 0) std::_Exit(1);
    if (WIFSTOPPED(status)) stopped = true;
    if (::write(kStatusFd, &status, 4) != 4) std::_Exit(1);
  }
}

// True while the child should run one more input: up to `count` inputs per process, each with a
// clean map, the process stopping itself between them for the fuzzer to read the map.
bool afl_loop(unsigned count) {
  static bool first = true;
  static unsigned left = 0;
  if (first) {
    first = false;
    left = count;
    if (persistent) {
      std::memset(map, 0, kMapSize);
      map[0] = 1;
      previous = 0;
    }
    return true;
  }
  if (persistent && --left > 0) {
    ::raise(SIGSTOP);
    map[0] = 1;
    previous = 0;
    return true;
  }
  map = dummy_map;
  return false;
}

}  // namespace tarnwick::fuzz
