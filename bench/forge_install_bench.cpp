// install_forge against the installer it runs, with the base version installed and the installer
// kept: each round removes versions/<versionId> and times the whole install (the id checks, the
// version list, launcher_profiles.json, the kept jar's hash against its published one, the preload
// check, the Java check, the "--help" probe, the run and the result's storing). Beside it, the same
// installer started directly in the same run: the same Java, arguments, working folders and
// environment, the probe then the run. The installer is the test's fake, padded to 5 MB, writing a
// 40 KB version description. 15 alternating rounds after one warm-up, compared by medians; the
// launcher's share is the difference (goal: at most 100 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cancel.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/real_version_list.hpp"
#include "services/game/child.hpp"
#include "services/install/version_fixture.hpp"
#include "services/java/install.hpp"
#include "services/loaders/forge_fixture.hpp"
#include "services/loaders/forge_install.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;
constexpr int rounds = 15;
constexpr std::string_view kId = "1.20.1-forge-47.2.0";
constexpr std::string_view kPath = "/mirror/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A version description of about 40 KB with the requested id.
std::string forty_kb_description() {
  std::string libs;
  for (int i = 0; libs.size() < 40'000; ++i)
    libs += (i ? "," : "") + std::string(R"({"name": "net.minecraftforge:lib)") + std::to_string(i) +
            R"(:1.0", "downloads": {"artifact": {"path": "net/minecraftforge/lib/1.0/lib-1.0.jar", "url": "", "size": 1}}})";
  return R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "m", "libraries": [)" + libs + "]}";
}

}  // namespace

int main() {
  auto jdk = tarnwick::testing::machine_jdk();
  if (!jdk || !tarnwick::testing::fake_installer_classes()) {
    std::printf("no JDK with javac on this machine: nothing measured\n");
    return 0;
  }
  tarnwick::testing::TempDir root("bench-forge");
  const Folders folders = tarnwick::testing::folders_under(root.path());
  const auto game_dir = folders.data / "game";
  fakes::FakeServer server;
  tarnwick::testing::VersionFixture base;
  base.build(server.url(), 20);
  std::map<std::string, std::string> files = base.files;
  files["/meta/mc/game/version_manifest_v2.json"] =
      fakes::real_version_list("1.20.1", [&](const std::string& v) { return server.url("/v/" + v + ".json"); },
                               {{"1.20.1", hashing::sha1_hex(base.text)}})
          .dump();
  const std::string jar = tarnwick::testing::pack_fake_installer({.version_folder = std::string(kId),
                                                        .version_json = forty_kb_description(),
                                                        .record = root / "record.txt",
                                                        .size = 5'000'000});
  files[std::string(kPath)] = jar;
  files[std::string(kPath) + ".sha1"] = hashing::sha1_hex(jar);
  server.route_prefix("/", [&files](const fakes::FakeRequest& r) {
    auto it = files.find(r.path);
    if (it == files.end()) return fakes::FakeResponse{.status = 404};
    return fakes::FakeResponse{.headers = {{"Content-Type", "application/java-archive"}}, .body = it->second};
  });
  tarnwick::testing::plant_runtime(folders, jdk->java, "java-runtime-gamma", 17);

  const auto client = http::shared_http1_client();
  loaders::ForgeInstallContext ctx{
      install::InstallContext{folders, client, {}, {}, server.url("/meta"), server.url("/assets"), "linux"},
      java::RuntimeSource{client, server.url("/meta"), {}, {}},
      server.url("/mirror"),
      server.url("/maven"),
      server.url("/neo/releases"),
      &process::system_runner(),
      std::nullopt};
  const std::string url = server.url(kPath);
  // The warm-up installs the base version and keeps the installer.
  if (auto first = loaders::install_forge(ctx, kId, url); !first) {
    std::printf("install failed: %s\n", first.error().c_str());
    return 1;
  }

  const auto java = java::runtime_executable(*java::java_runtime_dir(folders, "java-runtime-gamma", 17));
  const std::string installer = (game_dir / "forge_installers" / kId / "installer.jar").string();
  const auto env = game::game_environment();
  auto direct = [&]() -> bool {
    auto probe = process::run_captured({.program = java, .args = {"-jar", installer, "--help"}, .environment = env});
    auto run = process::run_captured({.program = java,
                                      .args = {"-jar", installer, "--installClient", game_dir.string(), "--mirror",
                                               ctx.forge_mirror},
                                      .working_dir = game_dir,
                                      .environment = env});
    return probe && run && run->exit_code() == 0;
  };
  const auto version_dir = game_dir / "versions" / kId;

  std::vector<double> launcher, alone;
  for (int i = 0; i < rounds; ++i) {
    auto time_direct = [&] {
      std::filesystem::remove_all(version_dir);
      const auto t0 = Clock::now();
      if (!direct()) return -1.0;
      return ms_since(t0);
    };
    auto time_install = [&] {
      std::filesystem::remove_all(version_dir);
      const auto t0 = Clock::now();
      auto ok = loaders::install_forge(ctx, kId, url);
      const double d = ms_since(t0);
      if (!ok) std::printf("install failed: %s\n", ok.error().c_str());
      return ok ? d : -1.0;
    };
    double a, l;
    if (i % 2 == 0) {
      l = time_install();
      a = time_direct();
    } else {
      a = time_direct();
      l = time_install();
    }
    if (a < 0 || l < 0) return 1;
    launcher.push_back(l);
    alone.push_back(a);
  }
  const double l = median(launcher);
  const double a = median(alone);
  std::printf("fixture: fake installer of %zu bytes writing a %zu-byte description, %d alternating rounds\n",
              jar.size(), forty_kb_description().size(), rounds);
  std::printf("%-56s median %8.1f ms\n", "baseline: the installer's probe and run started directly", a);
  std::printf("%-56s median %8.1f ms   ratio to baseline %5.2f\n", "install_forge (base installed, installer kept)", l,
              l / a);
  std::printf("%-56s        %8.1f ms   goal <= 100 ms\n", "launcher's share (install less the direct starts)", l - a);
  return 0;
}
