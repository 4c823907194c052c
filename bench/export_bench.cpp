// A profile export of a generated profile (the backup benchmark's worlds and configs plus 300 mod
// jars) as ZIP and as ".mrpack", against `zip -6 -r -q` of the same tree in the same run. The fake
// Modrinth knows none of the jars, so every one is hashed and carried. Prints MB/s of each, the
// ratio to zip's speed, the peak RSS over idle and the number of progress events.
//   build/bench/bench_export            2 GB profile
//   build/bench/bench_export 500        500 MB profile (or TARNWICK_BENCH_EXPORT_MB=500)
// The tree lives in a temporary folder that is removed at the end.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/folders.hpp"
#include "fakes/fake_server.hpp"
#include "profile_tree.hpp"
#include "services/export/archive.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;
using bench::mb;

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size_mb = 2000;
  if (const char* env = std::getenv("TARNWICK_BENCH_EXPORT_MB")) size_mb = std::strtoull(env, nullptr, 10);
  if (argc > 1) size_mb = std::strtoull(argv[1], nullptr, 10);
  if (size_mb == 0) size_mb = 2000;

  testing::TempDir dir("bench-export");
  const Folders folders = testing::folders_under(dir.path());
  const stdfs::path profile = folders.data / "game" / "instances" / "bench";
  std::fprintf(stderr, "generating a %llu MB profile and 300 mods...\n", static_cast<unsigned long long>(size_mb));
  std::uint64_t bytes = bench::generate_profile(profile, size_mb * 1'000'000);
  for (int i = 0; i < 300; ++i) {
    const stdfs::path jar = profile / "mods" / ("mod-" + std::to_string(i) + ".jar");
    bench::write_random(jar, 200'000 + static_cast<std::uint64_t>(i) * 1000, 1000 + static_cast<std::uint64_t>(i));
    bytes += stdfs::file_size(jar);
  }
  const std::string warm = "find '" + profile.string() + "' -type f -exec cat {} + >/dev/null";
  if (std::system(warm.c_str()) != 0) std::fprintf(stderr, "page cache warm-up failed\n");

  const stdfs::path zip_out = dir / "zip-out.zip";
  const std::string zip = "cd '" + profile.string() + "' && zip -6 -r -q '" + zip_out.string() + "' .";
  auto t0 = std::chrono::steady_clock::now();
  const int zip_rc = std::system(zip.c_str());
  const double t_zip = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  stdfs::remove(zip_out);
  if (zip_rc != 0) {
    std::fprintf(stderr, "zip failed: %d\n", zip_rc);
    return 1;
  }
  const double zip_speed = mb(bytes) / t_zip;

  fakes::FakeServer modrinth;
  modrinth.route("/v2/version_files", fakes::FakeResponse{.body = "{}"});
  const long idle_kb = peak_rss_kb();
  std::printf("profile: %.0f MB (worlds, configs, 300 mods)\n", mb(bytes));
  std::printf("zip -6 -r -q: %.2f s  %.1f MB/s\n", t_zip, zip_speed);
  for (const char* format : {"zip", "mrpack"}) {
    std::uint64_t events = 0;
    exporting::ExportHost host{exporting::ModrinthLookup{http::Client(), modrinth.url(), "Tarnwick/2.0.0 (bench)"},
                               platform::UserFolders{dir.path(), std::nullopt}, std::chrono::system_clock::now(),
                               [&](const exporting::ExportProgress&) { ++events; }, {}};
    const std::string out = (dir / (std::string("out.") + format)).string();
    t0 = std::chrono::steady_clock::now();
    auto r = exporting::export_build(folders, host, exporting::ExportBuildRequest{"bench", {"."}, {}, format, out});
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r) {
      std::fprintf(stderr, "export %s failed: %s\n", format, r.error().c_str());
      return 1;
    }
    const double speed = mb(bytes) / t;
    std::printf("export %-6s: %.2f s  %.1f MB/s  ratio to zip %.3f (goal >= 0.9)  events %llu  skipped %zu\n", format,
                t, speed, speed / zip_speed, static_cast<unsigned long long>(events), r->skipped_files.size());
    stdfs::remove(out);
  }
  std::printf("peak RSS over idle: %.1f MB (goal <= 16)\n", static_cast<double>(peak_rss_kb() - idle_kb) / 1024.0);
  return 0;
}
