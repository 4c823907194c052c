// A managed Java install of this machine's JDK (bin/java, lib/, conf/, release) from the loopback
// fake with 20 ms added to every file request, against a baseline of the same run: curl fetching
// the same files with --parallel --parallel-max 12. Prints both wall times and their ratio (goal:
// at most 1.05).
//   build/bench/bench_java_install [delay_ms]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "timing.hpp"
#include "core/folders.hpp"
#include "fakes/fake_server.hpp"
#include "services/java/install.hpp"
#include "services/java/jdk_manifest.hpp"
#include "support/temp_dir.hpp"

namespace fsys = std::filesystem;
using namespace tarnwick;

int main(int argc, char** argv) {
  const auto delay = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 20);
  auto home = testing::machine_jdk_home();
  if (!home) {
    std::puts("no JDK on this machine");
    return 0;
  }
  const testing::JdkLayout jdk = testing::scan_jdk(*home);
  std::uint64_t bytes = 0;
  for (const auto& f : jdk.files) bytes += f.size;

  fakes::FakeServer server;
  testing::serve_jdk(server, jdk, "/jdk", delay);
  server.route("/manifest.json", {.body = testing::jdk_manifest_json(jdk, server.url("/jdk"))});
  server.route(std::string(java::kRuntimeIndexPath),
               {.body = "{\"linux\":{\"java-runtime-gamma\":[{\"manifest\":{\"url\":\"" + server.url("/manifest.json") +
                        "\"}}]}}"});

  testing::TempDir work("java-bench");
  // The baseline: one curl run over a config file that names every file and where it goes.
  const fsys::path config = work / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& f : jdk.files)
      out << "url = \"" << server.url("/jdk/" + f.path) << "\"\noutput = \"" << (work / "curl" / f.path).string() << "\"\n";
  }
  const std::string curl = "curl -s --create-dirs --parallel --parallel-max 12 -K '" + config.string() + "' 2>/dev/null";
  int curl_failed = 0;
  const double t_curl = bench::best_of([&] {
    fsys::remove_all(work / "curl");
    if (std::system(curl.c_str()) != 0) ++curl_failed;
  });

  int install_failed = 0;
  int run = 0;
  const double t_install = bench::best_of([&] {
    const Folders folders = testing::folders_under(work / ("home" + std::to_string(run++)));
    java::RuntimeSource source{http::Client(java::java_runtime_client_config()), server.url(), {},
                               java::DiagnosticLog([](std::string_view) {})};
    if (!java::ensure_java_runtime(folders, source, "java-runtime-gamma", 17, false)) ++install_failed;
    fsys::remove_all(work / ("home" + std::to_string(run - 1)));
  });

  std::printf("java install: %zu files, %.1f MiB, %lld ms per request\n", jdk.files.size(), bytes / 1048576.0,
              static_cast<long long>(delay.count()));
  std::printf("  curl --parallel-max 12: %.3f s%s\n", t_curl, curl_failed ? " (curl failed)" : "");
  std::printf("  managed install:        %.3f s%s\n", t_install, install_failed ? " (install failed)" : "");
  std::printf("  ratio install/curl:     %.2f (goal <= 1.05)\n", t_install / t_curl);
  return curl_failed || install_failed ? 1 : 0;
}
