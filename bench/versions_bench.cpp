// The one JSON reader on the two large documents of the version subsystem, against nlohmann's plain
// json::parse of the same text measured in the same run (a whole tree the reader does not need):
// the service's real version manifest (shared/corpora/api-real/mojang, about 900 entries) parsed and
// sorted newest first, and a version description with 400 libraries read by parse_version_detail.
// Prints median and p99 of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/versions/manifest.hpp"
#include "services/versions/version_detail.hpp"
#include "support/api_real.hpp"

namespace {

using namespace tarnwick;

std::string library(int i) {
  const std::string n = std::to_string(i);
  const std::string path = "org/example/lib" + n + "/" + n + ".0/lib" + n + "-" + n + ".0.jar";
  std::string out = "{\"name\": \"org.example:lib" + n + ":" + n + ".0\", \"downloads\": {\"artifact\": {\"path\": \"" +
                    path + "\", \"sha1\": \"" + std::string(40, 'c') + "\", \"size\": " + std::to_string(100000 + i) +
                    ", \"url\": \"https://libraries.minecraft.net/" + path + "\"}";
  if (i % 4 == 0) {
    out += ", \"classifiers\": {\"natives-linux\": {\"path\": \"" + path + "-natives-linux\", \"sha1\": \"" +
           std::string(40, 'd') + "\", \"size\": 4096, \"url\": \"https://libraries.minecraft.net/" + path + "\"}}";
  }
  out += "}";
  if (i % 3 == 0) out += ", \"rules\": [{\"action\": \"allow\"}, {\"action\": \"disallow\", \"os\": {\"name\": \"osx\"}}]";
  if (i % 4 == 0) out += ", \"natives\": {\"linux\": \"natives-linux\", \"windows\": \"natives-windows-${arch}\"}, "
                         "\"extract\": {\"exclude\": [\"META-INF/\"]}";
  return out + "}";
}

std::string detail_text() {
  std::string out = "{\n  \"arguments\": {\n    \"game\": [\"--username\", \"${auth_player_name}\", \"--version\", "
                    "\"${version_name}\", {\"rules\": [{\"action\": \"allow\", \"features\": {\"is_demo_user\": true}}], "
                    "\"value\": \"--demo\"}, {\"rules\": [{\"action\": \"allow\", \"features\": {\"has_custom_resolution\": "
                    "true}}], \"value\": [\"--width\", \"${resolution_width}\", \"--height\", \"${resolution_height}\"]}],\n"
                    "    \"jvm\": [{\"rules\": [{\"action\": \"allow\", \"os\": {\"name\": \"osx\"}}], \"value\": "
                    "[\"-XstartOnFirstThread\"]}, {\"rules\": [{\"action\": \"allow\", \"os\": {\"arch\": \"x86\"}}], "
                    "\"value\": \"-Xss1M\"}, \"-Djava.library.path=${natives_directory}\", \"-cp\", \"${classpath}\"]\n  },\n"
                    "  \"assetIndex\": {\"id\": \"17\", \"sha1\": \"" + std::string(40, 'e') +
                    "\", \"size\": 444887, \"totalSize\": 629532321, \"url\": \"https://piston-meta.mojang.com/17.json\"},\n"
                    "  \"assets\": \"17\",\n  \"complianceLevel\": 1,\n  \"downloads\": {\"client\": {\"sha1\": \"" +
                    std::string(40, 'f') + "\", \"size\": 26836906, \"url\": \"https://piston-data.mojang.com/client.jar\"}, "
                    "\"server\": {\"sha1\": \"" + std::string(40, 'f') + "\", \"size\": 51627615, \"url\": \"https://x/s.jar\"}},\n"
                    "  \"id\": \"1.21.4\",\n  \"javaVersion\": {\"component\": \"java-runtime-delta\", \"majorVersion\": 21},\n"
                    "  \"libraries\": [";
  for (int i = 0; i < 400; ++i) out += (i ? ",\n    " : "\n    ") + library(i);
  out += "\n  ],\n  \"mainClass\": \"net.minecraft.client.main.Main\",\n  \"releaseTime\": \"2024-12-03T10:12:57+00:00\",\n"
         "  \"type\": \"release\"\n}";
  return out;
}

struct Figures {
  double median_us;
  double p99_us;
};

Figures measure(int runs, auto&& fn) {
  using clock_type = std::chrono::steady_clock;
  for (int i = 0; i < runs / 10 + 1; ++i) fn();  // warm up
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto t0 = clock_type::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

void report(const char* what, std::size_t bytes, Figures reader, Figures baseline) {
  std::printf("%-44s %8zu bytes  median %9.1f us  p99 %9.1f us\n", what, bytes, reader.median_us, reader.p99_us);
  std::printf("%-44s %8s        median %9.1f us  p99 %9.1f us\n", "  nlohmann::json::parse of the same text", "",
              baseline.median_us, baseline.p99_us);
  std::printf("%-44s %8s        median x%.2f  p99 x%.2f\n", "  ratio to nlohmann", "",
              reader.median_us / baseline.median_us, reader.p99_us / baseline.p99_us);
}

}  // namespace

int main() {
  const auto real = tarnwick::testing::api_real("mojang/version_manifest_v2.json");
  if (!real) {
    std::fprintf(stderr, "shared/corpora/api-real is not beside this tree\n");
    return 1;
  }
  const std::string& manifest = *real;
  const std::string detail = detail_text();

  // Both readers must accept the documents, or the figures mean nothing.
  auto parsed = versions::parse_version_manifest(manifest);
  if (!parsed || parsed->versions.size() != nlohmann::json::parse(manifest).at("versions").size()) {
    std::fprintf(stderr, "manifest not read: %s\n", parsed ? "wrong count" : parsed.error().c_str());
    return 1;
  }
  auto read = versions::parse_version_detail(detail);
  if (!read || read->libraries.size() != 400) {
    std::fprintf(stderr, "description not read: %s\n", read ? "wrong count" : read.error().c_str());
    return 1;
  }

  std::size_t sink = 0;
  const Figures manifest_reader = measure(200, [&] {
    auto m = versions::parse_version_manifest(manifest);
    sink += versions::manifest_rows(*m).size();
  });
  const Figures manifest_plain = measure(200, [&] { sink += nlohmann::json::parse(manifest).size(); });
  const Figures detail_reader = measure(1000, [&] { sink += versions::parse_version_detail(detail)->libraries.size(); });
  const Figures detail_plain = measure(1000, [&] { sink += nlohmann::json::parse(detail).size(); });

  const std::string manifest_what = "manifest, " + std::to_string(parsed->versions.size()) + " entries: parse and sort";
  report(manifest_what.c_str(), manifest.size(), manifest_reader, manifest_plain);
  report("description, 400 libraries: parse_version_detail", detail.size(), detail_reader, detail_plain);
  std::printf("(%zu)\n", sink % 10);
  return 0;
}
