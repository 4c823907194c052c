#pragma once
// Files the whole-run benchmarks generate, and the size they are asked for.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarnwick::bench {

// `size` bytes that deflate cannot shrink, the same for the same seed.
inline void write_random(const std::filesystem::path& file, std::uint64_t size, std::uint64_t seed) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull);
  std::string buf(1 << 16, '\0');
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
    for (std::size_t i = 0; i < n; i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(buf.data() + i, &x, std::min<std::size_t>(8, n - i));
    }
    out.write(buf.data(), static_cast<std::streamsize>(n));
    size -= n;
  }
}

inline double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The size in MB from the first argument, else from the variable `env`, else `fallback`.
inline std::uint64_t size_mb_from(int argc, char** argv, const char* env, std::uint64_t fallback) {
  std::uint64_t size = fallback;
  if (const char* value = std::getenv(env)) size = std::strtoull(value, nullptr, 10);
  if (argc > 1) size = std::strtoull(argv[1], nullptr, 10);
  return size == 0 ? fallback : size;
}

}  // namespace tarnwick::bench
