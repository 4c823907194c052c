// The content update check.
//   1. Its hashing (SHA-1 and fingerprint from one read of each file, as the check does it) of 300
//      jars of 1 to 5 MB of random bytes, against `sha1sum` over the same files, best of 3. Goal:
//      a ratio (sha1sum time / ours) of at least 0.8.
//   2. check_profile_content_updates of 300 small mods against the fake with 20 ms added to every
//      request: the request count (goal 9) and the wall time against ceil(300/96) x 20 ms (goal:
//      at most 2.5).
//   build/bench/bench_content_check [files]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"
#include "services/modrinth/updates.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "timing.hpp"

namespace {

using tarnwick::bench::best_of;
namespace stdfs = std::filesystem;

void write_random(const stdfs::path& p, std::size_t bytes, std::uint64_t& x) {
  std::vector<char> block(bytes);
  for (auto& c : block) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  std::ofstream(p, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  tarnwick::testing::TempDir tmp("bench-content");

  // 1. Hashing.
  const stdfs::path mods = tmp / "mods";
  stdfs::create_directories(mods);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  std::size_t total = 0;
  for (std::size_t i = 0; i < files; ++i) {
    const std::size_t size = (1 + i % 5) * 1024 * 1024;
    write_random(mods / ("m" + std::to_string(i) + ".jar"), size, x);
    total += size;
  }
  const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
  std::size_t hashed = 0;
  const double t_ours = best_of([&] {
    auto scan = tarnwick::modrinth::scan_content_folder(mods);
    hashed = scan ? scan->hashes.entries.size() : 0;
  });
  const std::string cmd = "cd '" + mods.string() + "' && sha1sum *.jar > /dev/null";
  const double t_sys = best_of([&] {
    if (std::system(cmd.c_str()) != 0) std::printf("sha1sum failed\n");
  });
  std::printf("hashing %zu files, %.0f MB\n", hashed, mb);
  std::printf("  ours (SHA-1 + fingerprint): %.3f s  %.0f MB/s\n", t_ours, mb / t_ours);
  std::printf("  sha1sum:                    %.3f s  %.0f MB/s\n", t_sys, mb / t_sys);
  std::printf("  ratio (sha1sum time / ours): %.2f  (goal >= 0.8)\n", t_sys / t_ours);
  stdfs::remove_all(mods);

  // 2. The whole check against the fake, 20 ms per request.
  tarnwick::fakes::FakeServer server;
  const auto slow = [](const tarnwick::fakes::FakeRequest&) {
    return tarnwick::fakes::FakeResponse{.body = "{}", .delay = std::chrono::milliseconds(20)};
  };
  server.route("/v2/version_files", slow);
  server.route("/v2/version_files/update", slow);
  server.route("/platform/integrations/curseforge/v1/fingerprints/432", [](const tarnwick::fakes::FakeRequest&) {
    return tarnwick::fakes::FakeResponse{.body = R"({"data":{}})", .delay = std::chrono::milliseconds(20)};
  });
  tarnwick::testing::EnvGuard platform("PLATFORM_API_BASE_URL", server.url("/platform"));
  const tarnwick::Folders folders = tarnwick::testing::folders_under(tmp.path());
  const stdfs::path profile = folders.data / "game" / "instances" / "Bench";
  stdfs::create_directories(profile / "mods");
  std::ofstream(profile / "config.json")
      << R"({"id":"bench","name":"Bench","game_version":"1.20.1","loader":"fabric","created_at":1})";
  for (std::size_t i = 0; i < files; ++i) write_random(profile / "mods" / ("s" + std::to_string(i) + ".jar"), 2048, x);
  tarnwick::modrinth::ContentContext ctx{folders, tarnwick::http::shared_http_client(), {}, server.url("/v2")};
  std::size_t requests = 0;
  bool failed = false;
  const double t_check = best_of([&] {
    server.clear_log();
    auto rows = tarnwick::modrinth::check_profile_content_updates(ctx, "bench", "mods");
    failed = failed || !rows;
    requests = server.requests().size();
  });
  const double floor_s = static_cast<double>((files + 95) / 96) * 0.020;
  std::printf("update check of %zu mods, 20 ms per request\n", files);
  std::printf("  requests: %zu  (goal %zu)\n", requests, 2 * ((files + 95) / 96) + 1);
  std::printf("  wall time: %.3f s; ratio to %.3f s: %.2f  (goal <= 2.5)\n", t_check, floor_s, t_check / floor_s);
  return failed ? 1 : 0;
}
