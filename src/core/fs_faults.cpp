#include "core/fs_faults.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarnwick::fs::faults {

namespace {

struct Fault {
    Op op;
    std::string path_substring;
    std::errc error;
    bool holds = false;
    bool reached = false;  // a hold waits for the first operation it matches only
};

std::mutex& table_mutex() {
    static std::mutex m;
    return m;
}

std::vector<Fault>& table() {
    static std::vector<Fault> faults;
    return faults;
}

// The holds' waiters; under the table's mutex.
std::condition_variable& hold_cv() {
    static std::condition_variable cv;
    return cv;
}
// Operations that came to a hold since the last `hold()`.
int arrivals = 0;
// Counts the releases, so a waiter sees its own even when a new hold follows at once.
unsigned long releases = 0;

void drop_reached_holds_locked() {
    auto& t = table();
    t.erase(std::remove_if(t.begin(), t.end(), [](const Fault& f) { return f.holds && f.reached; }), t.end());
    ++releases;
    detail::armed.store(!t.empty(), std::memory_order_relaxed);
}

}  // namespace

namespace detail {

std::atomic<bool> armed{false};

std::error_code check_slow(Op op, const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::unique_lock lock(table_mutex());
    for (;;) {
        bool held = false;
        for (Fault& f : table()) {
            if (f.op != op || text.find(f.path_substring) == std::string::npos) continue;
            if (!f.holds) return std::make_error_code(f.error);
            if (f.reached) continue;
            f.reached = true;
            held = true;
            break;
        }
        if (!held) return {};
        // Once let go the operation is checked again: a fault injected meanwhile applies to it.
        const unsigned long mine = releases;
        ++arrivals;
        hold_cv().notify_all();
        hold_cv().wait(lock, [&] { return releases != mine; });
    }
}

}  // namespace detail

void inject(Op op, std::string path_substring, std::errc error) {
    std::lock_guard lock(table_mutex());
    table().push_back({op, std::move(path_substring), error});
    detail::armed.store(true, std::memory_order_relaxed);
}

void hold(Op op, std::string path_substring) {
    std::lock_guard lock(table_mutex());
    table().push_back({op, std::move(path_substring), std::errc{}, true});
    arrivals = 0;
    detail::armed.store(true, std::memory_order_relaxed);
}

bool wait_held(std::chrono::milliseconds limit) {
    std::unique_lock lock(table_mutex());
    return hold_cv().wait_for(lock, limit, [] { return arrivals > 0; });
}

void release() {
    std::lock_guard lock(table_mutex());
    drop_reached_holds_locked();
    hold_cv().notify_all();
}

void clear() {
    std::lock_guard lock(table_mutex());
    table().clear();
    ++releases;
    detail::armed.store(false, std::memory_order_relaxed);
    hold_cv().notify_all();
}

}  // namespace tarnwick::fs::faults
