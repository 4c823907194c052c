// A Modrinth pack of 200 files (mostly 50 KB to 2 MB, one of 64 MB; about 150 MB) imported as a
// new profile from the loopback fake with 20 ms added to every request, against
// `curl --parallel --parallel-max 12` fetching the same files from the same fake in the same run.
// Prints both wall times and their ratio, and the import's peak RSS over its idle figure.
//   build/bench/bench_mrpack
// The fake runs in a child process, so its buffers do not count in the import's memory.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_bench_support.hpp"
#include "core/hashing.hpp"
#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "services/modpacks/mrpack_import.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick;

struct FileSpec {
  std::string path;  // URL path, also the path in the profile
  std::uint64_t size = 0;
  std::uint32_t seed = 0;
};

std::string body_of(const FileSpec& f) { return bench::generated_bytes(f.seed, f.size); }

}  // namespace

int main() {
  std::vector<FileSpec> files;
  std::uint32_t seed = 1;
  files.push_back({"/mods/big-64mb.jar", 64ull << 20, seed++});
  for (auto size : bench::mixed_sizes(199, 50e3, 2e6, 86ull << 20, 5))
    files.push_back({"/mods/mod" + std::to_string(seed) + ".jar", size, seed++});

  testing::TempDir dir("bench-mrpack");
  std::fprintf(stderr, "hashing %zu generated files...\n", files.size());
  std::vector<std::pair<std::string, std::string>> hashes;
  for (const auto& f : files) {
    const std::string bytes = body_of(f);
    hashes.emplace_back(hashing::sha1_hex(bytes), hashing::sha512_hex(bytes));
  }

  auto fake = bench::start_child_fake([&](fakes::FakeServer& server) {
    auto by_path = std::make_shared<std::map<std::string, const FileSpec*>>();
    for (const auto& f : files) (*by_path)[f.path] = &f;
    server.route_prefix("/", [by_path](const fakes::FakeRequest& r) {
      const auto latency = std::chrono::milliseconds(20);
      auto it = by_path->find(r.path);
      if (it == by_path->end()) return fakes::FakeResponse{.status = 404, .delay = latency};
      return fakes::FakeResponse{.body = body_of(*it->second), .delay = latency};
    });
  });
  if (!fake) return 1;
  const std::string origin = fake->origin;

  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < files.size(); ++i)
    entries.push_back({{"path", files[i].path.substr(1)},
                       {"hashes", {{"sha1", hashes[i].first}, {"sha512", hashes[i].second}}},
                       {"env", {{"client", "required"}, {"server", "required"}}},
                       {"downloads", {origin + files[i].path}},
                       {"fileSize", files[i].size}});
  const nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Bench Pack"},
                                {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.16.9"}}},
                                {"files", entries}};
  const auto pack = dir / "bench.mrpack";
  {
    auto w = zip::Writer::create(pack);
    if (!w || !w->add_bytes("modrinth.index.json", index.dump()) || !w->add_bytes("overrides/config/a.txt", "a") ||
        !w->finish())
      return 1;
  }

  {
    std::ofstream cfg(dir / "curl.cfg");
    for (const auto& f : files)
      cfg << "url = \"" << origin << f.path << "\"\noutput = \"" << (dir / "curl" / f.path.substr(1)).string() << "\"\n";
  }
  const std::string curl = "curl --parallel --parallel-max 12 --silent --no-progress-meter --show-error --fail --create-dirs -K " +
                           (dir / "curl.cfg").string();
  int curl_rc = 0;
  const double t_curl = bench::seconds_of([&] { curl_rc = std::system(curl.c_str()); });
  std::filesystem::remove_all(dir / "curl");

  const modpacks::MrpackContext ctx{testing::folders_under(dir.path()), http::shared_http_client(), {},
                                    modpacks::kParallelDownloads};
  const long idle_kb = bench::status_kb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  std::expected<profiles::ProfileSummary, std::string> imported;
  const double t_import =
      bench::seconds_of([&] { imported = modpacks::import_mrpack_as_new_profile(ctx, pack.native(), std::nullopt); });
  const long peak_kb = bench::status_kb("VmHWM:");

  fake->stop();
  if (!imported || curl_rc != 0) {
    std::fprintf(stderr, "failed: import %s, curl rc %d\n", imported ? "ok" : imported.error().c_str(), curl_rc);
    return 1;
  }
  std::printf("import (%zu files, 20 ms per request): %.2f s\n", files.size(), t_import);
  std::printf("curl --parallel --parallel-max 12:     %.2f s\n", t_curl);
  std::printf("ratio import / curl:                   %.3f (goal <= 1.05)\n", t_import / t_curl);
  std::printf("peak RSS over idle:                    %.1f MB (goal <= 48; idle %.1f MB)\n",
              (peak_kb - idle_kb) / 1024.0, idle_kb / 1024.0);
  return 0;
}
