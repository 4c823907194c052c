#pragma once
// A temporary folder for one test: created fresh under the system's temporary folder, removed with
// everything in it when the object goes away.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"

namespace tarnwick::testing {

class TempDir {
public:
    // Creates "<tmp>/tarnwick-<prefix>-XXXXXX". Aborts the test run when that is impossible.
    explicit TempDir(std::string_view prefix = "test");
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // path() / relative
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// The launcher's folders inside `root`: data "<root>/data/Tarnwick", cache "<root>/cache" and config
// "<root>/config". Nothing is created.
Folders folders_under(const std::filesystem::path& root);

// Writes `bytes` to `path` plainly (parents created), for setting up fixtures.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole content of `path`, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace tarnwick::testing
