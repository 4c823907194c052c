// A profile backup of a generated profile (worlds of incompressible region files plus text
// configs) against `zip -6 -r -q` of the same tree in the same run. Prints both speeds in MB/s and
// their ratio.
//   build/bench/bench_backup            2 GB profile
//   build/bench/bench_backup 500        500 MB profile (or TARNWICK_BENCH_BACKUP_MB=500)
// The tree lives in a temporary folder that is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "profile_tree.hpp"
#include "core/folders.hpp"
#include "generated_files.hpp"
#include "services/profiles/backups.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;
using bench::generate_profile;
using bench::mb;

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t size_mb = bench::size_mb_from(argc, argv, "TARNWICK_BENCH_BACKUP_MB", 2000);

  testing::TempDir dir("bench-backup");
  const Folders folders = testing::folders_under(dir.path());
  const stdfs::path profile = folders.data / "game" / "instances" / "Bench";
  std::fprintf(stderr, "generating a %llu MB profile...\n", static_cast<unsigned long long>(size_mb));
  const std::uint64_t bytes = generate_profile(profile, size_mb * 1'000'000);
  {
    std::ofstream(profile / "config.json")
        << R"({"id":"bench","name":"Bench","game_version":"1.20.1","loader":"fabric","created_at":1})";
  }

  // Warm the page cache for both sides alike.
  const std::string warm = "find '" + profile.string() + "' -type f -exec cat {} + >/dev/null";
  if (std::system(warm.c_str()) != 0) std::fprintf(stderr, "page cache warm-up failed\n");

  const stdfs::path zip_out = dir / "zip-out.zip";
  const std::string zip = "cd '" + profile.string() + "' && zip -6 -r -q '" + zip_out.string() + "' .";
  int zip_rc = 0;
  auto t0 = std::chrono::steady_clock::now();
  zip_rc = std::system(zip.c_str());
  const double t_zip = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::uint64_t zip_size = stdfs::exists(zip_out) ? stdfs::file_size(zip_out) : 0;
  stdfs::remove(zip_out);

  t0 = std::chrono::steady_clock::now();
  auto backup = profiles::create_profile_backup(folders, "bench", std::chrono::system_clock::now(), {});
  const double t_backup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  if (!backup || zip_rc != 0) {
    std::fprintf(stderr, "failed: backup %s, zip rc %d\n", backup ? "ok" : backup.error().c_str(), zip_rc);
    return 1;
  }
  const double backup_speed = bench::mb(bytes) / t_backup;
  const double zip_speed = bench::mb(bytes) / t_zip;
  std::printf("profile: %.0f MB in worlds and configs\n", bench::mb(bytes));
  std::printf("backup:      %.2f s  %.1f MB/s  (archive %.0f MB)\n", t_backup, backup_speed, bench::mb(backup->size_bytes));
  std::printf("zip -6 -r -q: %.2f s  %.1f MB/s  (archive %.0f MB)\n", t_zip, zip_speed, bench::mb(zip_size));
  std::printf("ratio backup / zip speed: %.3f (goal >= 0.9)\n", backup_speed / zip_speed);
  return 0;
}
