#pragma once
// File hashes used to compare files on disk with the hashes that services publish.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::hashing {

// 40 lower-case hexadecimal digits, read in blocks (memory does not grow with the file).
// Error: "Не удалось прочитать файл '{}' для SHA1: {}".
std::expected<std::string, std::string> compute_file_sha1(const std::filesystem::path& path);

std::string sha1_hex(std::string_view bytes);

}  // namespace tarnwick::hashing
