#pragma once
// Managed-runtime tests: a launcher home in a temporary folder and a fake metadata service that
// publishes a runtime index and one file manifest per component, with every file served from it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/java/catalogue.hpp"
#include "services/java/install.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

// One component's file manifest as the fake publishes it.
struct FakeComponent {
  std::map<std::string, nlohmann::json> entries;
};

class JavaHome : public ::testing::Test {
 protected:
  TempDir root{"java"};
  Folders folders = folders_under(root.path());
  fakes::FakeServer server;
  std::map<std::string, FakeComponent> components;
  nlohmann::json extra_platforms = nlohmann::json::object();

  mutable std::mutex seen_mutex;
  mutable std::vector<std::string> lines;
  mutable std::vector<std::chrono::milliseconds> waits;

  std::filesystem::path runtimes() const { return root / "data" / "Tarnwick" / "game" / "runtimes"; }
  std::filesystem::path runtime_dir(std::string_view component, int major) const {
    return runtimes() / (std::string(component) + "-java" + std::to_string(major));
  }

  java::RuntimeSource source(std::size_t parallel = 12) const {
    java::RuntimeSource s{http::Client{}, server.url(),
                          [this](std::chrono::milliseconds d) {
                            std::lock_guard lock(seen_mutex);
                            waits.push_back(d);
                          },
                          java::DiagnosticLog([this](std::string_view line) { lines.emplace_back(line); })};
    s.parallel_files = parallel;
    return s;
  }

  static std::string file_route(std::string_view component, std::string_view path) {
    return "/files/" + std::string(component) + "/" + std::string(path);
  }

  // A file entry served with `body`; `size` and `sha1` as given, or those of the body.
  void file(std::string_view component, std::string path, std::string body, bool executable = false,
            std::optional<std::uint64_t> size = {}, std::optional<std::string> sha1 = {}) {
    const std::string route = file_route(component, path);
    components[std::string(component)].entries[path] = {
        {"type", "file"},
        {"executable", executable},
        {"downloads",
         {{"raw",
           {{"url", server.url(route)},
            {"sha1", sha1.value_or(hashing::sha1_hex(body))},
            {"size", size.value_or(body.size())}}},
          {"lzma", {{"url", server.url("/nowhere")}, {"sha1", "x"}, {"size", 1}}}}}};
    server.route(route, {.body = std::move(body)});
  }
  void entry(std::string_view component, std::string path, nlohmann::json e) {
    components[std::string(component)].entries[std::move(path)] = std::move(e);
  }
  void directory(std::string_view component, std::string path) { entry(component, std::move(path), {{"type", "directory"}}); }
  void link(std::string_view component, std::string path, std::string target) {
    entry(component, std::move(path), {{"type", "link"}, {"target", std::move(target)}});
  }

  // The smallest runtime that passes the readiness test: bin/java, its jvm.cfg and, after 8, a
  // 1 MiB lib/modules.
  void minimal_runtime(std::string_view component, int major, std::string_view tag = "") {
    file(component, "bin/java", "#!/bin/sh\necho java" + std::string(tag) + "\n", true);
    file(component, major <= 8 ? "lib/amd64/jvm.cfg" : "lib/jvm.cfg", "-server KNOWN\n");
    if (major > 8) file(component, "lib/modules", std::string(1048576, 'm') + std::string(tag));
  }

  std::string manifest_route(std::string_view component) const { return "/manifests/" + std::string(component) + ".json"; }

  // Serves the index (every component under the host key, plus `extra_platforms`) and the manifests.
  void publish() {
    nlohmann::json host = nlohmann::json::object();
    for (const auto& [name, c] : components) {
      nlohmann::json files = nlohmann::json::object();
      for (const auto& [path, e] : c.entries) files[path] = e;
      server.route(manifest_route(name), {.body = nlohmann::json{{"files", files}}.dump()});
      host[name] = nlohmann::json::array({{{"availability", {{"group", 1}}}, {"manifest", {{"url", server.url(manifest_route(name))}, {"sha1", "x"}}}}});
    }
    nlohmann::json index = extra_platforms;
    index["linux"] = host;
    server.route(std::string(java::kRuntimeIndexPath), {.body = index.dump()});
  }

  // A runtime folder written directly: marker, bin/java, jvm.cfg and lib/modules of `modules` bytes.
  std::filesystem::path plant_runtime(std::string_view component, int major, std::uint64_t modules = 2 * 1048576,
                                      bool marker = true) const {
    const auto dir = runtime_dir(component, major);
    write_file(dir / "bin" / "java", "#!/bin/sh\n");
    write_file(dir / (major <= 8 ? "lib/amd64/jvm.cfg" : "lib/jvm.cfg"), "-server KNOWN\n");
    if (major > 8) write_file(dir / "lib" / "modules", std::string(modules, 'm'));
    if (marker) write_file(dir / ".install-complete", "ok");
    return dir;
  }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.path);
    return out;
  }
  std::vector<std::string> seen_lines() const {
    std::lock_guard lock(seen_mutex);
    return lines;
  }
};

}  // namespace tarnwick::testing
