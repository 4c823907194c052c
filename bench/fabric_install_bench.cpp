// A Fabric install shaped like a real 1.20.1 Fabric profile (12 loader libraries of about 4 MB, each
// with its ".sha1" sidecar) over an installed vanilla version, from the loopback fake with 20 ms
// added to every request, against `curl --parallel --parallel-max 12` fetching the same files from
// the same fake in the same run: the loader profile, the version list, the base description, the 12
// jars and their 12 sidecars. 15 alternating rounds; prints the medians of the loader-library step
// and of the whole install, their ratio to curl, and the install's requests.
//   taskset -c 0-3 build/bench/bench_fabric_install
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_bench_support.hpp"
#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/real_version_list.hpp"
#include "services/install/vanilla.hpp"
#include "services/loaders/fabric_install.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tarnwick;
using clock_type = std::chrono::steady_clock;

std::string bytes_of(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return s;
}

double seconds_between(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  fakes::FakeServer server;
  const std::string origin = server.url();
  std::map<std::string, std::string> files;  // URL path -> body

  // The base version: a small vanilla description installed before the rounds.
  const std::string client = bytes_of(300000, 1);
  files["/v/client.jar"] = client;
  nlohmann::json d = {{"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}, {"libraries", nlohmann::json::array()}};
  d["downloads"] = {{"client", {{"url", origin + "/v/client.jar"}, {"size", client.size()}, {"sha1", hashing::sha1_hex(client)}}}};
  for (int i = 0; i < 8; ++i) {
    const std::string path = "org/example/base" + std::to_string(i) + "/1.0/base" + std::to_string(i) + "-1.0.jar";
    const std::string body = bytes_of(40000 + i * 5000, 10 + i);
    files["/lib/" + path] = body;
    d["libraries"].push_back({{"name", "org.example:base" + std::to_string(i) + ":1.0"},
                              {"downloads", {{"artifact", {{"path", path}, {"url", origin + "/lib/" + path},
                                                           {"sha1", hashing::sha1_hex(body)}, {"size", body.size()}}}}}});
  }
  nlohmann::json objects = nlohmann::json::object();
  std::uint64_t asset_total = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string body = bytes_of(2000 + i * 37, 100 + i);
    const std::string hash = hashing::sha1_hex(body);
    files["/assets/" + hash.substr(0, 2) + "/" + hash] = body;
    objects["minecraft/a" + std::to_string(i)] = {{"hash", hash}, {"size", body.size()}};
    asset_total += body.size();
  }
  files["/v/index.json"] = nlohmann::json{{"objects", objects}}.dump();
  d["assetIndex"] = {{"id", "5"}, {"url", origin + "/v/index.json"}, {"totalSize", asset_total}};
  files["/v/1.20.1.json"] = d.dump(2);
  files["/meta/mc/game/version_manifest_v2.json"] =
      fakes::real_version_list("1.20.1", [&](const std::string& v) { return origin + "/v/" + v + ".json"; },
                               {{"1.20.1", hashing::sha1_hex(files["/v/1.20.1.json"])}})
          .dump();

  // The loader profile: the libraries of a 1.20.1 Fabric profile, sizes like theirs.
  const std::vector<std::pair<std::string, std::size_t>> libs = {
      {"net.fabricmc:tiny-mappings-parser:0.3.0+build.17", 77000}, {"net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", 1480000},
      {"net.fabricmc:tiny-remapper:0.10.1", 220000},              {"net.fabricmc:access-widener:2.1.0", 30000},
      {"org.ow2.asm:asm:9.6", 123000},                            {"org.ow2.asm:asm-analysis:9.6", 35000},
      {"org.ow2.asm:asm-commons:9.6", 72000},                     {"org.ow2.asm:asm-tree:9.6", 52000},
      {"org.ow2.asm:asm-util:9.6", 91000},                        {"net.fabricmc:intermediary:1.20.1", 560000},
      {"net.fabricmc:fabric-loader:0.15.11", 1330000},           {"net.fabricmc:sponge-mixin-extras:0.3.5", 30000},
  };
  nlohmann::json plibs = nlohmann::json::array();
  std::vector<std::string> loader_paths;
  unsigned seed = 500;
  for (const auto& [name, size] : libs) {
    const auto a = name.find(':'), b = name.find(':', a + 1);
    std::string group = name.substr(0, a);
    std::replace(group.begin(), group.end(), '.', '/');
    const std::string art = name.substr(a + 1, b - a - 1), ver = name.substr(b + 1);
    const std::string path = "/maven/" + group + "/" + art + "/" + ver + "/" + art + "-" + ver + ".jar";
    const std::string body = bytes_of(size, seed++);
    files[path] = body;
    files[path + ".sha1"] = hashing::sha1_hex(body);
    loader_paths.push_back(path);
    plibs.push_back({{"name", name}, {"url", origin + "/maven/"}, {"size", size}});
  }
  const std::string id = "fabric-loader-0.15.11-1.20.1";
  files["/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json"] =
      nlohmann::json{{"id", id}, {"inheritsFrom", "1.20.1"}, {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                     {"arguments", {{"game", nlohmann::json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
                     {"libraries", plibs}}
          .dump();

  server.route_prefix("/", [&](const fakes::FakeRequest& r) {
    const auto latency = std::chrono::milliseconds(20);
    auto it = files.find(r.path);
    if (it == files.end()) return fakes::FakeResponse{.status = 404, .delay = latency};
    return fakes::FakeResponse{.body = it->second, .delay = latency};
  });

  testing::TempDir dir("bench-fabric");
  const Folders folders = testing::folders_under(dir.path());
  const std::filesystem::path game = folders.data / "game";
  std::mutex mu;
  std::optional<clock_type::time_point> libs_start, libs_end;
  install::InstallContext ctx{folders, http::shared_http_client(),
                              [&](std::string_view event, std::string_view payload) {
                                std::lock_guard g(mu);
                                if (event == "game-console-line" && payload.find("Загрузка библиотек и natives") != std::string_view::npos)
                                  libs_start = clock_type::now();
                                if (event == "download-progress") {
                                  auto p = nlohmann::json::parse(payload);
                                  if (p["downloaded"] == p["total"]) libs_end = clock_type::now();
                                }
                              },
                              {}, origin + "/meta", origin + "/assets", "linux"};
  if (auto v = install::install_version(ctx, "1.20.1", origin + "/v/1.20.1.json"); !v) {
    std::fprintf(stderr, "vanilla install failed: %s\n", v.error().c_str());
    return 1;
  }

  {
    std::ofstream cfg(dir / "curl.cfg");
    for (const std::string file : {"/fabric/v2/versions/loader/1.20.1/0.15.11/profile/json",
                                   "/meta/mc/game/version_manifest_v2.json", "/v/1.20.1.json"})
      cfg << "url = \"" << origin << file << "\"\noutput = \"" << (dir / "curl" / file.substr(1)).string() << "\"\n";
    for (const auto& p : loader_paths)
      for (const std::string& file : {p, p + ".sha1"})
        cfg << "url = \"" << origin << file << "\"\noutput = \"" << (dir / "curl" / file.substr(1)).string() << "\"\n";
  }
  // Every transfer on a connection of its own from the start, as the install does.
  const std::string curl = "curl --parallel --parallel-max 12 --parallel-immediate --silent --no-progress-meter --show-error --fail --create-dirs -K " +
                           (dir / "curl.cfg").string();

  std::vector<double> t_curl, t_libs, t_install;
  std::size_t requests = 0, present_requests = 0;
  for (int round = 0; round < 15; ++round) {
    auto c0 = clock_type::now();
    if (std::system(curl.c_str()) != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    t_curl.push_back(seconds_between(c0, clock_type::now()));
    std::filesystem::remove_all(dir / "curl");

    // The loader's files go before each round; the base version stays installed.
    for (const auto& p : loader_paths) std::filesystem::remove(game / "libraries" / p.substr(7));
    std::filesystem::remove_all(game / "versions" / id);
    server.clear_log();
    libs_start.reset();
    libs_end.reset();
    auto i0 = clock_type::now();
    auto r = loaders::install_fabric(ctx, loaders::LoaderOrigins{origin + "/fabric", origin + "/maven", origin + "/quilt",
                                                                 origin + "/qmaven"},
                                     "1.20.1", "0.15.11");
    t_install.push_back(seconds_between(i0, clock_type::now()));
    if (!r) {
      std::fprintf(stderr, "install failed: %s\n", r.error().c_str());
      return 1;
    }
    if (libs_start && libs_end) t_libs.push_back(seconds_between(*libs_start, *libs_end));
    requests = server.requests().size();
    for (const auto& req : server.requests())
      if (req.path.starts_with("/lib/") || req.path.starts_with("/assets/") || req.path == "/v/client.jar" ||
          req.path == "/v/index.json")
        ++present_requests;
  }
  const double curl_med = bench::median(t_curl);
  std::printf("loader libraries: 12 jars of %.1f MB and 12 sidecars (curl: with the profile, the list and the description), "
              "20 ms per request, 15 rounds\n",
              [&] {
                double mb = 0;
                for (const auto& l : libs) mb += l.second / 1e6;
                return mb;
              }());
  std::printf("curl --parallel --parallel-max 12 --parallel-immediate (median): %.3f s\n", curl_med);
  std::printf("loader-library step (median):               %.3f s  ratio %.3f\n", bench::median(t_libs),
              bench::median(t_libs) / curl_med);
  std::printf("whole install (median):                     %.3f s  ratio %.3f (goal <= 1.3)\n", bench::median(t_install),
              bench::median(t_install) / curl_med);
  std::printf("requests per install:                       %zu (requests for files already present: %zu, goal 0)\n",
              requests, present_requests);
  return 0;
}
