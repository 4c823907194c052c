#pragma once
// Test seam for the atomic file writer: makes chosen file operations fail with a chosen error, or
// wait until the test lets them go. When nothing is injected a check costs one relaxed atomic load.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwick::fs::faults {

enum class Op {
    create,  // creating a folder or opening a file for writing
    write,   // writing bytes into a file (half of the bytes are written, then it fails)
    flush,   // flushing a file to stable storage
    rename,  // renaming; matched against the source path
    copy,    // copying a file (half of it is copied, then it fails); matched against the source path
    read,    // reading bytes from a file
    remove,  // removing a file or a folder with its content
};

// Every later `op` whose path contains `path_substring` fails with `error` until `clear()`.
void inject(Op op, std::string path_substring, std::errc error);
// The next `op` whose path contains `path_substring` waits, before it is done, until `release()` or
// `clear()`; then it is checked again (a fault injected meanwhile applies) and goes on. Later
// operations pass.
void hold(Op op, std::string path_substring);
// Waits (at most `limit`) until an operation came to a hold set since the last `hold()`.
bool wait_held(std::chrono::milliseconds limit = std::chrono::seconds(60));
// Lets every waiting operation go on and removes the holds they came to; a hold nothing came to
// yet stays.
void release();
// Removes every injected fault and lets every held operation go on.
void clear();

namespace detail {
extern std::atomic<bool> armed;
std::error_code check_slow(Op op, const std::filesystem::path& path);
}  // namespace detail

// The injected error for `op` on `path`, or an empty code.
inline std::error_code check(Op op, const std::filesystem::path& path) {
    if (!detail::armed.load(std::memory_order_relaxed)) return {};
    return detail::check_slow(op, path);
}

// Clears every fault when it goes out of scope, so a failing test leaves none behind.
struct ScopedClear {
    ScopedClear() = default;
    ScopedClear(const ScopedClear&) = delete;
    ScopedClear& operator=(const ScopedClear&) = delete;
    ~ScopedClear() { clear(); }
};

}  // namespace tarnwick::fs::faults
