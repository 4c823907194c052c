// Cost of get_settings with 0, 100 and 1,000 profiles in the game folder, and of resolve_profile_dir
// when no folder is named after the id (every config.json is read) with 1,000 profiles, against a
// baseline measured in the same run: reading and parsing settings.json alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/record_file.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fsys = std::filesystem;
using namespace tarnwick;

// One launcher home per profile count, kept for the whole run.
struct Home {
  testing::TempDir root{"settings-bench"};
  Folders folders{root / "Tarnwick", {}, {}};
  fsys::path data() const { return folders.data; }
};

std::string config_text(const std::string& id) {
  return "{\n  \"id\": \"" + id +
         "\",\n  \"name\": \"Build\",\n  \"icon_path\": null,\n  \"game_version\": \"1.20.1\",\n"
         "  \"loader\": \"fabric\",\n  \"loader_version\": \"0.15.0\",\n  \"created_at\": 1700000000,\n"
         "  \"play_time_seconds\": 3600,\n  \"last_played_at\": null\n}";
}

Home& home_with(int profiles) {
  static std::map<int, std::unique_ptr<Home>> homes;
  auto& slot = homes[profiles];
  if (!slot) {
    slot = std::make_unique<Home>();
    settings::Settings s = settings::default_settings();
    s.ram_mb = 6144;
    testing::write_file(slot->data() / "settings.json", json::to_pretty(s));
    for (int i = 0; i < profiles; ++i) {
      const std::string id = "id" + std::to_string(100000 + i);
      testing::write_file(slot->data() / "game" / "instances" / ("Build " + std::to_string(i)) / "config.json",
                          config_text(id));
    }
  }
  return *slot;
}

void BM_parse_settings_file(benchmark::State& state) {
  Home& home = home_with(0);
  const fsys::path file = home.data() / "settings.json";
  for (auto _ : state) benchmark::DoNotOptimize(fs::read_record_with_backup<settings::Settings>(file));
}

// The reader alone on the text of settings.json, and nlohmann's plain parse of the same text.
void BM_read_settings_text(benchmark::State& state) {
  const std::string text = json::to_pretty(settings::default_settings());
  for (auto _ : state) benchmark::DoNotOptimize(json::from_text<settings::Settings>(text));
}

void BM_nlohmann_parse_settings_text(benchmark::State& state) {
  const std::string text = json::to_pretty(settings::default_settings());
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}

void BM_get_settings(benchmark::State& state) {
  const Home& home = home_with(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(settings::get_settings(home.folders));
}

void BM_resolve_profile_dir_scan(benchmark::State& state) {
  const Home& home = home_with(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto dir = settings::resolve_profile_dir(home.folders, "id-that-no-folder-is-named-after");
    benchmark::DoNotOptimize(dir);
  }
}

void BM_resolve_profile_dir_last(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Home& home = home_with(count);
  // Found through its config.json; where it sits in the listing is up to the file system.
  const std::string id = "id" + std::to_string(100000 + count - 1);
  for (auto _ : state) {
    auto dir = settings::resolve_profile_dir(home.folders, id);
    if (!dir) state.SkipWithError(dir.error().c_str());
    benchmark::DoNotOptimize(dir);
  }
}

BENCHMARK(BM_parse_settings_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_settings_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nlohmann_parse_settings_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_get_settings)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_resolve_profile_dir_scan)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_resolve_profile_dir_last)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then each benchmark's time as a ratio to the baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double base = times_["BM_parse_settings_file"];
    for (const auto& [name, t] : times_)
      std::printf("%-36s %10.2f us  x%.2f parse of settings.json\n", name.c_str(), t, base > 0 ? t / base : 0.0);
  }

private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
