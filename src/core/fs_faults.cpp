#include "core/fs_faults.hpp"

#include <mutex>
#include <vector>

namespace tarnwick::fs::faults {

namespace {

struct Fault {
    Op op;
    std::string path_substring;
    std::errc error;
};

std::mutex& table_mutex() {
    static std::mutex m;
    return m;
}

std::vector<Fault>& table() {
    static std::vector<Fault> faults;
    return faults;
}

}  // namespace

namespace detail {

std::atomic<bool> armed{false};

std::error_code check_slow(Op op, const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::lock_guard lock(table_mutex());
    for (const Fault& f : table()) {
        if (f.op == op && text.find(f.path_substring) != std::string::npos) return std::make_error_code(f.error);
    }
    return {};
}

}  // namespace detail

void inject(Op op, std::string path_substring, std::errc error) {
    std::lock_guard lock(table_mutex());
    table().push_back({op, std::move(path_substring), error});
    detail::armed.store(true, std::memory_order_relaxed);
}

void clear() {
    std::lock_guard lock(table_mutex());
    table().clear();
    detail::armed.store(false, std::memory_order_relaxed);
}

}  // namespace tarnwick::fs::faults
