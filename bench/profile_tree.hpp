#pragma once
// The generated profile of the archive benchmarks: worlds of incompressible region files plus text
// configs, about as a played profile looks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "generated_files.hpp"

namespace tarnwick::bench {

namespace stdfs = std::filesystem;

// Config-like text that compresses as real configs do.
inline void write_text(const stdfs::path& file, std::size_t lines, unsigned seed) {
  stdfs::create_directories(file.parent_path());
  std::ofstream out(file);
  for (std::size_t i = 0; i < lines; ++i)
    out << "  option_" << seed << "_" << i << " = " << (i * 2654435761u + seed) % 100000 << "  # tuned value\n";
}

// Fills `profile` with about `total` bytes; returns the bytes written.
inline std::uint64_t generate_profile(const stdfs::path& profile, std::uint64_t total) {
  std::uint64_t written = 0;
  unsigned seed = 1;
  // Text configs: about 1% of the tree, many small files.
  for (int i = 0; written < total / 100; ++i) {
    const stdfs::path f = profile / "config" / ("mod" + std::to_string(i)) / "settings.toml";
    write_text(f, 400, seed++);
    written += stdfs::file_size(f);
  }
  write_text(profile / "options.txt", 120, seed++);
  // Worlds: region files of 2 to 10 MB, 32 per world.
  for (int world = 0; written < total; ++world) {
    const stdfs::path w = profile / "saves" / ("World " + std::to_string(world + 1));
    write_text(w / "level.dat_old.txt", 50, seed++);
    for (int r = 0; r < 32 && written < total; ++r) {
      const std::uint64_t size = std::min<std::uint64_t>(((2 + (seed * 7) % 9) << 20), total - written);
      write_random(w / "region" / ("r." + std::to_string(r % 8) + "." + std::to_string(r / 8) + ".mca"), size, seed++);
      written += size;
    }
  }
  return written;
}


}  // namespace tarnwick::bench
