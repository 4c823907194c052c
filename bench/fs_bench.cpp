// Cost of an atomic settings write (temporary file, fsync, ".bak" rotation, rename, folder sync)
// against two baselines measured in the same run: a plain overwrite, and a plain overwrite with fsync.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

// A settings record in its pretty form is about 1.5 KB.
std::string settings_sized_record() {
    std::string out = "{\n";
    for (int i = 0; i < 32; ++i) {
        out += "  \"setting_key_number_" + std::to_string(i) + "\": \"value of the setting " + std::to_string(i) + "\"";
        out += i + 1 < 32 ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

double p99(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::vector<double> sorted(v);
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(rank, sorted.size() - 1)];
}

void plain_write(const std::string& path, const std::string& bytes, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    (void)!::write(fd, bytes.data(), bytes.size());
    if (sync) ::fsync(fd);
    ::close(fd);
}

void BM_plain_write(benchmark::State& state) {
    tarnwick::testing::TempDir dir{"bench"};
    const std::string path = (dir / "settings.json").string();
    const std::string record = settings_sized_record();
    for (auto _ : state) plain_write(path, record, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

void BM_plain_write_fsync(benchmark::State& state) {
    tarnwick::testing::TempDir dir{"bench"};
    const std::string path = (dir / "settings.json").string();
    const std::string record = settings_sized_record();
    for (auto _ : state) plain_write(path, record, true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

void BM_write_file_atomic(benchmark::State& state) {
    tarnwick::testing::TempDir dir{"bench"};
    const auto target = dir / "settings.json";
    const std::string record = settings_sized_record();
    for (auto _ : state) {
        auto result = tarnwick::fs::write_file_atomic(target, record);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

#define TARNWICK_FS_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(20)->ComputeStatistics("p99", p99)

TARNWICK_FS_BENCH(BM_plain_write);
TARNWICK_FS_BENCH(BM_plain_write_fsync);
TARNWICK_FS_BENCH(BM_write_file_atomic);

// Prints the usual table, then each benchmark's median as a ratio to the baselines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "median" || run.aggregate_name == "p99"))
                stats_[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double plain = stats_["BM_plain_write"]["median"];
        const double synced = stats_["BM_plain_write_fsync"]["median"];
        for (const auto& [name, s] : stats_) {
            const double median = s.count("median") ? s.at("median") : 0.0;
            const double tail = s.count("p99") ? s.at("p99") : 0.0;
            std::printf("%-24s median %9.2f us  p99 %9.2f us  x%.2f plain  x%.2f plain+fsync\n", name.c_str(), median,
                        tail, plain > 0 ? median / plain : 0.0, synced > 0 ? median / synced : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> stats_;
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
