#pragma once
// The local-file route: a page shows a file from disk only when it lies inside one of the allowed roots.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::bridge {

enum class AssetRefusal { outside_roots, not_found, bad_path };

// `encoded` is the percent-encoded absolute path after "/asset/". The result is the real (symlink-free)
// path of a regular file inside one of `roots`.
std::expected<std::filesystem::path, AssetRefusal> resolve_asset_path(
    std::string_view encoded, std::span<const std::filesystem::path> roots);

// Percent-decoding of one path segment; fails on a malformed escape.
std::expected<std::string, AssetRefusal> percent_decode(std::string_view s);

}  // namespace tarnwick::bridge
