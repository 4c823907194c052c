// Titles and icons of 300 installed mods (resolve_profile_item_metadata) against the fake with 20 ms
// added to every request, Modrinth knowing every file.
//   1. The first resolution: the request count (goal 8: 4 identify requests and one projects request
//      per identify batch, no CurseForge request), the wall time and its ratio to count x 20 ms.
//   2. The second resolution, answered from the cache: its request count (goal 0) and wall time.
//   build/bench/bench_item_metadata [files]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "support/env_guard.hpp"
#include "support/query_text.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using tarnwick::fakes::FakeRequest;
using tarnwick::fakes::FakeResponse;

constexpr auto kDelay = std::chrono::milliseconds(20);

double seconds_of(auto&& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  tarnwick::testing::TempDir tmp("bench-item-metadata");
  const tarnwick::Folders folders = tarnwick::testing::folders_under(tmp.path());
  const stdfs::path profile = folders.data / "game" / "instances" / "Bench";
  stdfs::create_directories(profile / "mods");
  std::ofstream(profile / "config.json")
      << R"({"id":"bench","name":"Bench","game_version":"1.20.1","loader":"fabric","created_at":1})";
  std::map<std::string, std::string> project_of;  // SHA-1 to project id
  for (std::size_t i = 0; i < files; ++i) {
    const std::string bytes = "mod number " + std::to_string(i) + std::string(2048, 'x');
    std::ofstream(profile / "mods" / ("m" + std::to_string(i) + ".jar"), std::ios::binary) << bytes;
    project_of[tarnwick::hashing::sha1_hex(bytes)] = "proj" + std::to_string(i);
  }

  tarnwick::fakes::FakeServer server;
  server.route("/v2/version_files", [&](const FakeRequest& r) {
    json out = json::object();
    const json asked = json::parse(r.body);
    for (const auto& h : asked["hashes"])
      if (auto it = project_of.find(h.get<std::string>()); it != project_of.end())
        out[it->first] = {{"id", "v-" + it->second}, {"project_id", it->second}, {"name", "n"}, {"version_number", "1"}};
    return FakeResponse{.body = out.dump(), .delay = kDelay};
  });
  server.route("/v2/projects", [](const FakeRequest& r) {
    json out = json::array();
    const json ids = json::parse(tarnwick::testing::query_param(r.query, "ids"));
    for (const auto& id : ids)
      out.push_back({{"id", id}, {"title", "Title " + id.get<std::string>()}, {"icon_url", "https://cdn/" + id.get<std::string>()}});
    return FakeResponse{.body = out.dump(), .delay = kDelay};
  });
  server.route_prefix("/platform/", [](const FakeRequest&) {
    return FakeResponse{.body = R"({"data":{}})", .delay = kDelay};
  });
  tarnwick::testing::EnvGuard platform("PLATFORM_API_BASE_URL", server.url("/platform"));
  tarnwick::modrinth::ContentContext ctx{folders, tarnwick::http::shared_http_client(), {}, server.url("/v2")};

  bool failed = false;
  std::size_t described = 0;
  const auto resolve = [&] {
    auto got = tarnwick::modrinth::resolve_profile_item_metadata(ctx, "bench", "mods");
    failed = failed || !got;
    described = 0;
    if (got)
      for (const auto& item : *got) described += item.source.has_value();
  };
  const double t_first = seconds_of(resolve);
  const std::size_t first_requests = server.requests().size();
  server.clear_log();
  const double t_second = seconds_of(resolve);
  const std::size_t second_requests = server.requests().size();

  const double floor_s = static_cast<double>(first_requests) * 0.020;
  std::printf("item metadata of %zu mods, 20 ms per request, %zu described\n", files, described);
  std::printf("  first resolution: %zu requests (goal %zu); wall time %.3f s; ratio to %.3f s: %.2f\n", first_requests,
              2 * ((files + 95) / 96), t_first, floor_s, floor_s > 0 ? t_first / floor_s : 0.0);
  std::printf("  second resolution (cache): %zu requests (goal 0); wall time %.3f s\n", second_requests, t_second);
  return failed ? 1 : 0;
}
