// SHA-1 of a 256 MB file: compute_file_sha1 against the system's `sha1sum` on the same file, in
// the same run. Prints the throughput of both and their ratio (above 1: we are faster).
//   build/bench/bench_sha1 [size_mb]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "timing.hpp"
#include "core/hashing.hpp"
#include "support/temp_dir.hpp"

namespace {

using tarnwick::bench::best_of;


}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  tarnwick::testing::TempDir tmp("bench-sha1");
  const auto file = tmp / "big.bin";
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < mb; ++i) {
      for (auto& c : block) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  std::string ours, theirs;
  double t_ours = best_of([&] { ours = tarnwick::hashing::compute_file_sha1(file).value_or("error"); });
  const std::string cmd = "sha1sum '" + file.string() + "'";
  double t_sys = best_of([&] {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[128] = {};
    if (p && std::fgets(buf, sizeof buf, p)) theirs.assign(buf, 40);
    if (p) pclose(p);
  });
  std::printf("file: %zu MB\n", mb);
  std::printf("compute_file_sha1: %.3f s  %.0f MB/s  %s\n", t_ours, mb / t_ours, ours.c_str());
  std::printf("sha1sum:           %.3f s  %.0f MB/s  %s\n", t_sys, mb / t_sys, theirs.c_str());
  std::printf("ratio (sha1sum time / ours): %.2f\n", t_sys / t_ours);
  return ours == theirs ? 0 : 1;
}
