#pragma once
// Test seam for the atomic file writer: makes chosen file operations fail with a chosen error.
// When nothing is injected a check costs one relaxed atomic load.
#include <atomic>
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
// Removes every injected fault.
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
