// Jar extraction throughput: a 50 MB jar of many entries written with zip::Writer, unpacked with
// extract_jar_to_dir and, as the baseline of the same run, with `unzip` when it is installed.
//   build/bench/bench_zip [entries]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "timing.hpp"
#include "core/zip.hpp"
#include "support/temp_dir.hpp"

namespace {

using tarnwick::bench::best_of;
namespace stdfs = std::filesystem;


}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t total = 50u << 20;
  const std::size_t per = total / static_cast<std::size_t>(entries);
  tarnwick::testing::TempDir tmp("bench-zip");
  const auto jar = tmp / "big.jar";
  {
    auto w = tarnwick::zip::Writer::create(jar, 6);
    if (!w) return 1;
    std::string data(per, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < entries; ++i) {
      // Half random, half text: compresses roughly like class files and natives.
      for (std::size_t j = 0; j < per; ++j) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        data[j] = j % 2 ? static_cast<char>(x) : static_cast<char>('a' + (j / 7) % 26);
      }
      std::string name = "pkg" + std::to_string(i % 40) + "/Class" + std::to_string(i) + ".class";
      if (!w->add_bytes(name, data)) return 1;
    }
    if (!w->finish()) return 1;
  }
  const double mb = static_cast<double>(per * static_cast<std::size_t>(entries)) / (1 << 20);
  int run = 0;
  double t_ours = best_of([&] {
    auto out = tmp / ("ours" + std::to_string(run++));
    if (!tarnwick::zip::extract_jar_to_dir(jar, out)) std::printf("extraction failed\n");
  });
  std::printf("jar: %d entries, %.1f MB unpacked, %.1f MB packed\n", entries, mb,
              static_cast<double>(stdfs::file_size(jar)) / (1 << 20));
  std::printf("extract_jar_to_dir: %.3f s  %.0f MB/s\n", t_ours, mb / t_ours);
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    double t_unzip = best_of([&] {
      auto out = tmp / ("unzip" + std::to_string(run++));
      std::string cmd = "unzip -q -o '" + jar.string() + "' -d '" + out.string() + "'";
      if (std::system(cmd.c_str()) != 0) std::printf("unzip failed\n");
    });
    std::printf("unzip:              %.3f s  %.0f MB/s\n", t_unzip, mb / t_unzip);
    std::printf("ratio (unzip time / ours): %.2f\n", t_unzip / t_ours);
  } else {
    std::printf("unzip not installed: no baseline\n");
  }
  return 0;
}
