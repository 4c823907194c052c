/*
 * Gives tests scratch folders and plain file access. An empty path_ means the object owns no
 * folder: moves leave the source that way, and nothing is deleted for it. Set-up failures abort
 * the process, while clean-up errors are dropped.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace tarnwick::testing {

TempDir::TempDir(std::string_view prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / ("tarnwick-" + std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = buffer.data();
}

// A moved-from path has an unspecified value, so the explicit clear keeps two objects from
// deleting one folder.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    // Without this check, self-assignment would delete the folder still in use.
    if (this != &other) {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Folders folders_under(const std::filesystem::path& root) {
    return {root / "data" / std::string(product_folder_name), root / "cache", root / "config"};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here, because writing to an unopened stream fails.
    if (!out) {
        std::fprintf(stderr, "cannot write fixture %s\n", path.c_str());
        std::abort();
    }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Follows symlinks and turns away directories; an empty file still gives an empty string.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarnwick::testing
