// A whole vanilla install shaped like 1.20.1 (51 libraries of 59 MB, a 23 MB client, 3,903 assets
// of 216 MB with sizes mixed like the real index) from the loopback fake with 20 ms added to every
// request, against `curl --parallel --parallel-max 12` fetching the same files from the same fake
// in the same run. Five cold installs alternate with five curl runs; prints both medians and their
// ratio, the install's peak RSS over its idle figure (the highest of the five), and the time of a
// second install with everything present against the same re-run that takes present jars by their
// presence alone (and one whose hash cache is gone).
//   taskset -c 0-3 build/bench/bench_install
// The fake runs in a child process, so its buffers do not count in the install's memory.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_bench_support.hpp"
#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/hash_cache.hpp"
#include "services/install/vanilla.hpp"
#include "services/settings/cache.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick;

struct FileSpec {
  std::string path;  // URL path
  std::uint64_t size = 0;
  std::uint32_t seed = 0;
  std::string sha1;
};

using bench::generate;
using bench::mixed_sizes;
using bench::seconds_of;
using bench::status_kb;

std::string body_of(const FileSpec& f) { return bench::generated_bytes(f.seed, f.size); }

}  // namespace

int main() {
  constexpr std::string_view kOrigin = "http://ORIGIN";
  std::vector<FileSpec> files;
  std::uint32_t seed = 1;
  files.push_back({"/v/client.jar", 23ull << 20, seed++, {}});
  for (auto size : mixed_sizes(51, 20e3, 6e6, 59ull << 20, 7))
    files.push_back({"/lib/org/example/lib" + std::to_string(seed) + "/1.0/lib" + std::to_string(seed) + "-1.0.jar", size,
                     seed++, {}});
  const std::size_t first_asset = files.size();
  for (auto size : mixed_sizes(3903, 150, 1.6e6, 216ull << 20, 11)) files.push_back({"", size, seed++, {}});

  std::fprintf(stderr, "hashing %zu generated files...\n", files.size());
  std::uint64_t asset_total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& f = files[i];
    std::string bytes = body_of(f);
    f.sha1 = hashing::sha1_hex(bytes);
    if (i >= first_asset) {
      f.path = "/assets/" + f.sha1.substr(0, 2) + "/" + f.sha1;
      asset_total += f.size;
    }
  }
  nlohmann::json objects = nlohmann::json::object();
  for (std::size_t i = first_asset; i < files.size(); ++i)
    objects["minecraft/file" + std::to_string(i)] = {{"hash", files[i].sha1}, {"size", files[i].size}};
  const std::string index = nlohmann::json{{"objects", objects}}.dump();
  nlohmann::json d = {{"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}, {"libraries", nlohmann::json::array()}};
  d["downloads"] = {{"client", {{"url", std::string(kOrigin) + files[0].path}, {"size", files[0].size}, {"sha1", files[0].sha1}}}};
  for (std::size_t i = 1; i < first_asset; ++i)
    d["libraries"].push_back({{"name", "org.example:lib" + std::to_string(i) + ":1.0"},
                              {"downloads", {{"artifact", {{"path", files[i].path.substr(5)},
                                                           {"url", std::string(kOrigin) + files[i].path},
                                                           {"sha1", files[i].sha1}, {"size", files[i].size}}}}}});
  d["assetIndex"] = {{"id", "5"}, {"url", std::string(kOrigin) + "/v/index.json"}, {"totalSize", asset_total}};
  const std::string description = d.dump(2);
  // The same version with no SHA-1 listed for its libraries: a re-run then keeps every present jar by
  // its presence alone, the baseline of a re-run that checks them.
  for (auto& lib : d["libraries"]) lib["downloads"]["artifact"].erase("sha1");
  const std::string unlisted = d.dump(2);

  // The fake, in a child process; it answers until stopped.
  auto fake = bench::start_child_fake([&](fakes::FakeServer& server) {
    auto by_path = std::make_shared<std::map<std::string, const FileSpec*>>();
    for (const auto& f : files) (*by_path)[f.path] = &f;
    const std::string origin = server.url();
    auto with_origin = [&](std::string text) {
      for (auto at = text.find(kOrigin); at != std::string::npos; at = text.find(kOrigin, at + origin.size()))
        text.replace(at, kOrigin.size(), origin);
      return text;
    };
    server.route_prefix("/", [by_path, served_description = with_origin(description),
                              served_unlisted = with_origin(unlisted), &index](const fakes::FakeRequest& r) {
      const auto latency = std::chrono::milliseconds(20);
      if (r.path == "/v/1.20.1.json") return fakes::FakeResponse{.body = served_description, .delay = latency};
      if (r.path == "/v/unlisted.json") return fakes::FakeResponse{.body = served_unlisted, .delay = latency};
      if (r.path == "/v/index.json") return fakes::FakeResponse{.body = index, .delay = latency};
      auto it = by_path->find(r.path);
      if (it == by_path->end()) return fakes::FakeResponse{.status = 404, .delay = latency};
      return fakes::FakeResponse{.body = body_of(*it->second), .delay = latency};
    });
  });
  if (!fake) return 1;
  const std::string origin = fake->origin;

  testing::TempDir dir("bench-install");
  // curl's run: every file of the install, 12 at a time, from the same fake.
  {
    std::ofstream cfg(dir / "curl.cfg");
    auto add = [&](const std::string& path) {
      cfg << "url = \"" << origin << path << "\"\noutput = \"" << (dir / "curl" / path.substr(1)).string() << "\"\n";
    };
    add("/v/1.20.1.json");
    add("/v/index.json");
    for (const auto& f : files) add(f.path);
  }
  const std::string curl = "curl --parallel --parallel-max 12 --silent --no-progress-meter --show-error --fail --create-dirs -K " +
                           (dir / "curl.cfg").string();
  const Folders folders = testing::folders_under(dir.path());
  install::InstallContext ctx{folders, http::shared_http_client(), [](std::string_view, std::string_view) {}, {},
                              origin + "/meta", origin + "/assets", "linux"};
  const long idle_kb = status_kb("VmRSS:");
  int curl_rc = 0;
  std::vector<double> t_curls, t_installs;
  long peak_over_idle_kb = 0;
  std::expected<void, std::string> first{};
  for (int round = 0; round < 5 && curl_rc == 0 && first; ++round) {
    t_curls.push_back(seconds_of([&] { curl_rc = std::system(curl.c_str()); }));
    std::filesystem::remove_all(dir / "curl");
    // Each cold install starts from nothing: no game folder, no hash cache.
    std::filesystem::remove_all(folders.data);
    const long before_kb = status_kb("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    t_installs.push_back(seconds_of([&] { first = install::install_version(ctx, "1.20.1", origin + "/v/1.20.1.json"); }));
    peak_over_idle_kb = std::max(peak_over_idle_kb, status_kb("VmHWM:") - std::min(before_kb, idle_kb));
  }
  const double t_curl = bench::median(t_curls);
  const double t_install = bench::median(t_installs);
  std::expected<void, std::string> second;
  const double t_again = seconds_of([&] { second = install::install_version(ctx, "1.20.1", origin + "/v/1.20.1.json"); });
  // Present jars taken by their presence, as before they were checked: the same re-run's baseline.
  std::expected<void, std::string> third, fourth;
  const double t_presence = seconds_of([&] { third = install::install_version(ctx, "1.20.1", origin + "/v/unlisted.json"); });
  // And with the hash cache gone: every present jar hashed again.
  std::filesystem::remove(settings::launcher_cache_dir(folders).value_or("") / std::string(install::kHashCacheFileName));
  const double t_uncached = seconds_of([&] { fourth = install::install_version(ctx, "1.20.1", origin + "/v/1.20.1.json"); });

  fake->stop();

  if (!first || !second || !third || !fourth || curl_rc != 0) {
    std::fprintf(stderr, "failed: install %s, second %s, unlisted %s, uncached %s, curl rc %d\n",
                 first ? "ok" : first.error().c_str(), second ? "ok" : second.error().c_str(),
                 third ? "ok" : third.error().c_str(), fourth ? "ok" : fourth.error().c_str(), curl_rc);
    return 1;
  }
  std::printf("cold install (%zu files, 20 ms per request, median of %zu): %.2f s\n", files.size() + 2,
              t_installs.size(), t_install);
  std::printf("curl --parallel --parallel-max 12 (median of %zu):           %.2f s\n", t_curls.size(), t_curl);
  std::printf("ratio install / curl:                   %.3f (goal <= 0.85)\n", t_install / t_curl);
  std::printf("  each round, curl / install:           ");
  for (std::size_t i = 0; i < t_installs.size(); ++i) std::printf("%s%.2f / %.2f s", i ? ", " : "", t_curls[i], t_installs[i]);
  std::printf("\n");
  std::printf("peak RSS over idle:                     %.1f MB (highest of the cold installs; idle %.1f MB)\n",
              peak_over_idle_kb / 1024.0, idle_kb / 1024.0);
  std::printf("second install, everything present:     %.3f s (goal < 1)\n", t_again);
  std::printf("  jars taken by presence alone:         %.3f s\n", t_presence);
  std::printf("  jars checked, hash cache gone:        %.3f s\n", t_uncached);
  std::printf("ratio checked re-run / presence re-run: %.3f (goal <= 2)\n", t_again / t_presence);
  return 0;
}
