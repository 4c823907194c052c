// Importing from another launcher, measured against the system tools in the same run:
//   listing 200 PrismLauncher instances of 300 mods each against `du -sbL` of the same mods folders
//   (goal: at most 1.5 x du's time, since the listing runs on the main thread), and
//   importing a 2 GB instance against `cp -r` of the same folder (goal: at least 0.9 x cp's speed).
//   build/bench/bench_import             200 x 300 mods, a 2000 MB instance
//   build/bench/bench_import 500         a 500 MB instance (or TARNWICK_BENCH_IMPORT_MB=500)
// Everything lives in a temporary folder that is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "timing.hpp"
#include "core/folders.hpp"
#include "generated_files.hpp"
#include "services/external_import/import.hpp"
#include "services/external_import/listing.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace tarnwick;
using external_import::ExternalLauncherType;

void write_text(const stdfs::path& file, const std::string& text) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

int run(const std::string& command) {
  const int rc = std::system(command.c_str());
  if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
  return rc;
}

// A PrismLauncher root with `instances` instances of `mods` small jars each.
void generate_launcher(const stdfs::path& root, int instances, int mods) {
  write_text(root / "prismlauncher.cfg", "InstanceDir=instances\n");
  for (int i = 0; i < instances; ++i) {
    const stdfs::path dir = root / "instances" / ("Pack " + std::to_string(i));
    write_text(dir / "instance.cfg", "InstanceType=OneSix\nname=Pack " + std::to_string(i) + "\niconKey=default\n");
    write_text(dir / "mmc-pack.json",
               R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.0"}]})");
    for (int m = 0; m < mods; ++m)
      bench::write_random(dir / ".minecraft" / "mods" / ("mod-" + std::to_string(m) + ".jar"), 2048 + (m * 131) % 4096, i * 1000 + m);
  }
}

// An instance of about `total` bytes: mods, configs and worlds of region files, in `game` below the
// instance folder (".minecraft" for MultiMC and PrismLauncher, the folder itself for the others).
std::uint64_t generate_instance(const stdfs::path& dir, const stdfs::path& game, std::uint64_t total) {
  write_text(dir / "instance.cfg", "name=Big\n");
  write_text(dir / "mmc-pack.json", R"({"components":[{"uid":"net.minecraft","version":"1.20.1"}]})");
  std::uint64_t written = 0;
  std::uint64_t seed = 1;
  for (int m = 0; m < 200 && written < total / 10; ++m) {
    const std::uint64_t size = 200'000 + (seed * 7919) % 2'000'000;
    bench::write_random(game / "mods" / ("mod-" + std::to_string(m) + ".jar"), size, seed++);
    written += size;
  }
  for (int c = 0; c < 300; ++c) write_text(game / "config" / ("mod" + std::to_string(c) + ".toml"), std::string(3000, 'c'));
  for (int world = 0; written < total; ++world) {
    for (int r = 0; r < 32 && written < total; ++r) {
      const std::uint64_t size = std::min<std::uint64_t>((2 + seed % 9) << 20, total - written);
      bench::write_random(game / "saves" / ("World " + std::to_string(world)) / "region" /
                      ("r." + std::to_string(r % 8) + "." + std::to_string(r / 8) + ".mca"),
                  size, seed++);
      written += size;
    }
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t size_mb = bench::size_mb_from(argc, argv, "TARNWICK_BENCH_IMPORT_MB", 2000);

  testing::TempDir dir("bench-import");

  // ---- listing ----
  const stdfs::path prism = dir / "PrismLauncher";
  std::fprintf(stderr, "generating 200 instances x 300 mods...\n");
  generate_launcher(prism, 200, 300);
  const std::string du = "du -sbL '" + (prism / "instances").string() + "'/*/.minecraft/mods >/dev/null";
  if (run(du) != 0) return 1;  // also warms the metadata cache for both sides
  std::size_t listed = 0;
  const double t_list = bench::best_of([&] {
    auto list = external_import::list_importable_instances({}, ExternalLauncherType::prism_launcher, prism.native());
    listed = list ? list->size() : 0;
  });
  int du_rc = 0;
  const double t_du = bench::best_of([&] { du_rc |= run(du); });
  if (listed != 200 || du_rc != 0) {
    std::fprintf(stderr, "listing failed: %zu instances, du rc %d\n", listed, du_rc);
    return 1;
  }
  std::printf("listing 200 x 300 mods: %.3f s\n", t_list);
  std::printf("du -sbL of the mods:    %.3f s\n", t_du);
  std::printf("ratio listing / du time: %.3f (goal <= 1.5)\n", t_list / t_du);
  stdfs::remove_all(prism);

  // ---- import ----
  // A flat instance (CurseForge, ATLauncher, GDLauncher) is copied once; a nested one (MultiMC,
  // PrismLauncher) is copied and then its game folder is lifted into the profile by the layout step.
  struct Shape {
    const char* name;
    const char* game;
  };
  int failures = 0;
  for (const Shape& shape : {Shape{"flat", ""}, Shape{"nested .minecraft", ".minecraft"}}) {
    const stdfs::path instance = dir / "other" / "Big";
    std::fprintf(stderr, "generating a %llu MB %s instance...\n", static_cast<unsigned long long>(size_mb), shape.name);
    const std::uint64_t bytes = generate_instance(instance, instance / shape.game, size_mb * 1'000'000);
    if (run("find '" + instance.string() + "' -type f -exec cat {} + >/dev/null") != 0) return 1;

    const stdfs::path copy = dir / "cp-out";
    auto t0 = std::chrono::steady_clock::now();
    const int cp_rc = run("cp -r '" + instance.string() + "' '" + copy.string() + "'");
    const double t_cp = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stdfs::remove_all(copy);

    const Folders folders = testing::folders_under(dir / "launcher");
    t0 = std::chrono::steady_clock::now();
    auto imported = external_import::import_selected_external_instance(
        folders, {}, {.launcher_type = ExternalLauncherType::multimc, .instance_path = instance.native()}, {},
        std::chrono::system_clock::now());
    const double t_import = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stdfs::remove_all(dir / "launcher");
    stdfs::remove_all(instance);
    if (!imported || cp_rc != 0) {
      std::fprintf(stderr, "failed: import %s, cp rc %d\n", imported ? "ok" : imported.error().c_str(), cp_rc);
      ++failures;
      continue;
    }
    const double import_speed = bench::mb(bytes) / t_import;
    const double cp_speed = bench::mb(bytes) / t_cp;
    std::printf("%s instance: %.0f MB\n", shape.name, bench::mb(bytes));
    std::printf("  import: %.2f s  %.1f MB/s\n", t_import, import_speed);
    std::printf("  cp -r:  %.2f s  %.1f MB/s\n", t_cp, cp_speed);
    std::printf("  ratio import / cp speed: %.3f (goal >= 0.9)\n", import_speed / cp_speed);
  }
  return failures ? 1 : 0;
}
