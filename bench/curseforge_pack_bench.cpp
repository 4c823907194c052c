// A CurseForge pack of 200 required files (100 KB to 4 MB, every record with a "downloadUrl")
// installed as a new profile from the loopback fake with 20 ms added to every request. Prints the
// installation's wall time, the fake's max-in-flight (goal: exactly 8), the peak RSS over idle and,
// measured in the same run, the per-file time: the median of 10 runs of curl fetching one file's
// record and then that file (the file of median size) from the same fake. Goal: the installation
// takes at most 1.1 x ceil(200 / 8) x the per-file time.
//   build/bench/bench_curseforge_pack
// The fake runs in a child process, so its buffers do not count in the installation's memory.
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_bench_support.hpp"
#include "core/cancel.hpp"
#include "core/hashing.hpp"
#include "core/http.hpp"
#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "services/curseforge/pack_install.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick;

constexpr std::size_t kFiles = 200;
constexpr std::uint32_t kFirstFileId = 5000;
constexpr std::string_view kProxy = "/api/integrations/curseforge/v1";

struct PackFile {
  std::uint32_t project = 0;
  std::uint32_t file = 0;
  std::uint64_t size = 0;
  std::string sha1;
  std::string path() const { return "/files/" + std::to_string(file) + "/m" + std::to_string(file) + ".jar"; }
  std::string record_path() const {
    return std::string(kProxy) + "/mods/" + std::to_string(project) + "/files/" + std::to_string(file);
  }
};

std::string body_of(const PackFile& f) { return bench::generated_bytes(f.file, f.size); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  // Log-uniform between 100 KB and 4 MB, about 1 MB on average.
  std::vector<PackFile> files;
  for (auto size : bench::mixed_sizes(kFiles, 100e3, 4e6, kFiles * 1'050'000ull, 38)) {
    const auto i = static_cast<std::uint32_t>(files.size());
    files.push_back({.project = 100 + i, .file = kFirstFileId + i, .size = std::clamp<std::uint64_t>(size, 100'000, 4'000'000), .sha1 = {}});
  }
  std::fprintf(stderr, "hashing %zu generated files...\n", files.size());
  for (auto& f : files) f.sha1 = hashing::sha1_hex(body_of(f));

  auto fake = bench::start_child_fake([&](fakes::FakeServer& server) {
    auto by_path = std::make_shared<std::map<std::string, const PackFile*>>();
    auto by_record = std::make_shared<std::map<std::string, const PackFile*>>();
    for (const auto& f : files) {
      (*by_path)[f.path()] = &f;
      (*by_record)[f.record_path()] = &f;
    }
    // Requests counted while their answer is held back: a job's next request can only follow the
    // answer, so this count never runs ahead of the jobs (the fake's own gauge also counts the tail
    // of an answer already received).
    auto held = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    server.route("/max-in-flight", [&server, most](const fakes::FakeRequest&) {
      return fakes::FakeResponse{.body = std::to_string(most->load()) + " (the fake's own gauge: " +
                                         std::to_string(server.max_in_flight()) + ")"};
    });
    server.route_prefix("/", [by_path, by_record, held, most, &server](const fakes::FakeRequest& r) {
      const int now = ++*held;
      for (int seen = most->load(); now > seen && !most->compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --*held;
      if (auto it = by_path->find(r.path); it != by_path->end()) return fakes::FakeResponse{.body = body_of(*it->second)};
      if (auto it = by_record->find(r.path); it != by_record->end()) {
        const PackFile& f = *it->second;
        const nlohmann::json record = {{"data",
                                        {{"id", f.file}, {"displayName", "m" + std::to_string(f.file)},
                                         {"fileName", "m" + std::to_string(f.file) + ".jar"}, {"fileDate", "2024-01-01"},
                                         {"downloadUrl", server.url(f.path())},
                                         {"hashes", {{{"value", f.sha1}, {"algo", 1}}}}}}};
        return fakes::FakeResponse{.body = record.dump()};
      }
      return fakes::FakeResponse{.status = 404};
    });
  });
  if (!fake) return 1;
  const std::string origin = fake->origin;
  ::setenv("PLATFORM_API_BASE_URL", (origin + "/api").c_str(), 1);

  testing::TempDir dir("bench-cfpack");
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& f : files) entries.push_back({{"projectID", f.project}, {"fileID", f.file}, {"required", true}});
  const nlohmann::json manifest = {
      {"minecraft", {{"version", "1.20.1"}, {"modLoaders", {{{"id", "forge-47.2.0"}, {"primary", true}}}}}},
      {"manifestType", "minecraftModpack"}, {"name", "Bench Pack"}, {"overrides", "overrides"}, {"files", entries}};
  const auto pack = dir / "bench.zip";
  {
    auto w = zip::Writer::create(pack);
    if (!w || !w->add_bytes("manifest.json", manifest.dump()) || !w->add_bytes("overrides/config/a.txt", "a") ||
        !w->finish())
      return 1;
  }

  // The per-file time: one file's record and then the file, fetched by curl over one connection.
  std::vector<const PackFile*> by_size;
  for (const auto& f : files) by_size.push_back(&f);
  std::nth_element(by_size.begin(), by_size.begin() + kFiles / 2, by_size.end(),
                   [](const PackFile* a, const PackFile* b) { return a->size < b->size; });
  const PackFile& typical = *by_size[kFiles / 2];
  const std::string curl = "curl --silent --show-error --fail -o /dev/null " + origin + typical.record_path() +
                           " -o /dev/null " + origin + typical.path();
  std::vector<double> runs;
  int curl_rc = 0;
  for (int i = 0; i < 10; ++i) runs.push_back(bench::seconds_of([&] { curl_rc |= std::system(curl.c_str()); }));
  const double per_file = median(runs);

  const curseforge::CfInstallEnv env{testing::folders_under(dir.path()), {}, CancelToken::make()};
  const long idle_kb = bench::status_kb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  std::expected<std::pair<profiles::ProfileSummary, curseforge::CurseForgeModpackImportResult>, std::string> installed;
  const double t_install =
      bench::seconds_of([&] { installed = curseforge::install_cf_pack_into_new_profile(env, pack.native()); });
  const long peak_kb = bench::status_kb("VmHWM:");

  auto gauge = http::send(http::shared_http_client(), http::get(origin + "/max-in-flight"));
  fake->stop();
  if (!installed || !installed->second.success || curl_rc != 0) {
    std::fprintf(stderr, "failed: install %s, curl rc %d\n",
                 !installed ? installed.error().c_str() : installed->second.success ? "ok" : "with failed mods", curl_rc);
    return 1;
  }
  const double budget = 1.1 * ((kFiles + 7) / 8) * per_file;
  std::printf("installation (%zu files, 20 ms per request): %.2f s\n", kFiles, t_install);
  std::printf("fake's max in flight:                       %s (goal: exactly 8)\n", gauge ? gauge->body.c_str() : "?");
  std::printf("per-file time (curl, record + %.2f MB file): %.3f s (median of 10)\n", typical.size / 1e6, per_file);
  std::printf("ratio install / (ceil(200/8) x per-file):   %.3f (goal <= 1.1)\n", t_install / (budget / 1.1));
  std::printf("peak RSS over idle:                         %.1f MB (idle %.1f MB)\n", (peak_kb - idle_kb) / 1024.0,
              idle_kb / 1024.0);
  return 0;
}
