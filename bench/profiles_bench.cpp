// get_profiles and rename_profile (of the last profile listed) on 50 profiles of 300 mods each whose
// worlds hold 5,000 region files, once with icon.png in every profile folder and once without (the
// icon search then walks the whole folder). Prints median and p99 of warm calls, and a baseline
// measured in the same run: reading and parsing every config.json alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/store.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fsys = std::filesystem;
using namespace tarnwick;

constexpr int profile_count = 50;
constexpr int mods_per_profile = 300;
constexpr int region_files = 5000;

// An empty file, made without the parents check of the test helpers: the fixture has 265,000 of them.
void touch(const fsys::path& p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void build_fixture(const fsys::path& instances) {
  for (int i = 0; i < profile_count; ++i) {
    profiles::InstanceConfig c;
    c.id = "bench" + std::to_string(1000000 + i);
    c.name = "Build " + std::to_string(i);
    c.game_version = "1.20.1";
    c.loader = "fabric";
    c.loader_version = "0.15.0";
    c.created_at = 1700000000 + static_cast<std::uint64_t>(i);
    const fsys::path dir = instances / c.name;
    fsys::create_directories(dir / "mods");
    fsys::create_directories(dir / "resourcepacks");
    fsys::create_directories(dir / "shaderpacks");
    fsys::create_directories(dir / "saves" / "World" / "region");
    (void)profiles::write_instance_config(dir / "config.json", c);
    for (int m = 0; m < mods_per_profile; ++m) touch(dir / "mods" / ("mod-" + std::to_string(m) + ".jar"));
    for (int r = 0; r < region_files; ++r)
      touch(dir / "saves" / "World" / "region" / ("r." + std::to_string(r) + ".0.mca"));
  }
}

void set_icons(const fsys::path& instances, bool present) {
  for (const auto& entry : fsys::directory_iterator(instances)) {
    const fsys::path icon = entry.path() / "icon.png";
    if (present) touch(icon);
    else fsys::remove(icon);
  }
}

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
};

template <class Fn>
Figures measure(int rounds, Fn&& fn) {
  fn();  // warm
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.99)};
}

void print(const char* what, const Figures& f, double baseline_ms) {
  std::printf("%-34s median %8.2f ms   p99 %8.2f ms   median/baseline %6.1f\n", what, f.median_ms, f.p99_ms,
              f.median_ms / baseline_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  testing::TempDir root{"profiles-bench"};
  const Folders folders = testing::folders_under(root.path());
  const fsys::path instances = folders.data / "game" / "instances";
  const auto t0 = std::chrono::steady_clock::now();
  build_fixture(instances);
  std::printf("fixture: %d profiles, %d mods and %d region files each, built in %.1f s; %d rounds\n", profile_count,
              mods_per_profile, region_files,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), rounds);

  const auto baseline = measure(rounds, [&] {
    for (const auto& entry : fsys::directory_iterator(instances))
      (void)profiles::read_instance_config(entry.path() / "config.json");
  });
  std::printf("%-34s median %8.2f ms   p99 %8.2f ms\n", "baseline: read every config.json", baseline.median_ms,
              baseline.p99_ms);

  const std::string last_id = "bench" + std::to_string(1000000 + profile_count - 1);
  for (const bool icons : {true, false}) {
    set_icons(instances, icons);
    const auto list = measure(rounds, [&] {
      auto all = profiles::get_profiles(folders);
      if (!all || all->size() != profile_count) std::fprintf(stderr, "get_profiles went wrong\n");
    });
    int n = 0;
    const auto rename = measure(rounds, [&] {
      auto r = profiles::rename_profile(folders, last_id, (n++ % 2) ? "Renamed A" : "Renamed B");
      if (!r) std::fprintf(stderr, "rename_profile: %s\n", r.error().c_str());
    });
    print(icons ? "get_profiles, icon.png everywhere" : "get_profiles, no icons", list, baseline.median_ms);
    print(icons ? "rename_profile, icon.png everywhere" : "rename_profile, no icons", rename, baseline.median_ms);
  }
  return 0;
}
