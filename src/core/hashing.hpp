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

// 128 lower-case hexadecimal digits. Error: "Не удалось прочитать файл '{}' для SHA512: {}".
std::expected<std::string, std::string> compute_file_sha512(const std::filesystem::path& path);
std::string sha512_hex(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

enum class Algorithm { sha1, sha256, sha512 };

// A digest fed in pieces, for bytes that arrive as a stream.
class StreamHash {
 public:
  explicit StreamHash(Algorithm a);
  ~StreamHash();
  StreamHash(const StreamHash&) = delete;
  StreamHash& operator=(const StreamHash&) = delete;
  void update(std::string_view bytes);
  // Lower-case hexadecimal; the object is spent afterwards.
  std::string hex();

 private:
  void* ctx_;
};

}  // namespace tarnwick::hashing
