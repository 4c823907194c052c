#pragma once
// A runtime manifest made from a JDK installed on this machine: its bin/java, lib/, conf/ and
// release, with their sizes, hashes and execute bits. Links that leave the JDK (Debian points many
// at /etc) are served as the files they lead to; links inside it stay links.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

struct JdkFile {
  std::string path;             // in the manifest
  std::filesystem::path source;  // the bytes on disk
  std::uint64_t size = 0;
  std::string sha1;
  bool executable = false;
};

struct JdkLayout {
  std::filesystem::path home;
  std::vector<JdkFile> files;
  std::vector<std::string> directories;
  std::vector<std::pair<std::string, std::string>> links;  // path, target
};

// The JDK home of the java on PATH, found through /usr/bin/java's real path.
inline std::optional<std::filesystem::path> machine_jdk_home() {
  std::error_code ec;
  auto java = std::filesystem::canonical("/usr/bin/java", ec);
  if (ec) return std::nullopt;
  return java.parent_path().parent_path();
}

inline JdkLayout scan_jdk(const std::filesystem::path& home) {
  namespace fsys = std::filesystem;
  JdkLayout out{home, {}, {}, {}};
  auto add_file = [&](const std::string& rel, const fsys::path& src) {
    struct stat st{};
    if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    out.files.push_back({rel, src, static_cast<std::uint64_t>(st.st_size), hashing::compute_file_sha1(src).value_or(""),
                         (st.st_mode & 0111) != 0});
  };
  auto visit = [&](const fsys::path& p) {
    const std::string rel = p.lexically_relative(home).generic_string();
    if (rel == "lib/src.zip" || rel == "lib/ct.sym") return;
    std::error_code ec;
    const auto st = fsys::symlink_status(p, ec);
    if (fsys::is_symlink(st)) {
      const fsys::path target = fsys::read_symlink(p, ec);
      const fsys::path resolved = (p.parent_path() / target).lexically_normal();
      if (target.is_relative() && !resolved.lexically_relative(home).empty() &&
          *resolved.lexically_relative(home).begin() != ".." && fsys::exists(resolved)) {
        out.links.push_back({rel, target.string()});
      } else {
        add_file(rel, fsys::canonical(p, ec));
      }
    } else if (fsys::is_directory(st)) {
      out.directories.push_back(rel);
    } else if (fsys::is_regular_file(st)) {
      add_file(rel, p);
    }
  };
  visit(home / "bin" / "java");
  visit(home / "release");
  for (const char* top : {"lib", "conf"}) {
    visit(home / top);
    for (auto it = fsys::recursive_directory_iterator(home / top); it != fsys::recursive_directory_iterator(); ++it)
      visit(it->path());
  }
  return out;
}

// The manifest, each file's address being `base` + "/" + its path.
inline std::string jdk_manifest_json(const JdkLayout& jdk, const std::string& base) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& d : jdk.directories) files[d] = {{"type", "directory"}};
  for (const auto& [path, target] : jdk.links) files[path] = {{"type", "link"}, {"target", target}};
  for (const auto& f : jdk.files)
    files[f.path] = {{"type", "file"},
                     {"executable", f.executable},
                     {"downloads", {{"raw", {{"url", base + "/" + f.path}, {"sha1", f.sha1}, {"size", f.size}}}}}};
  return nlohmann::json{{"files", files}}.dump();
}

// Serves the JDK's files below `prefix` (read from disk per request), each after `delay`.
inline void serve_jdk(fakes::FakeServer& server, const JdkLayout& jdk, const std::string& prefix,
                      std::chrono::milliseconds delay = {}) {
  auto sources = std::make_shared<std::map<std::string, std::filesystem::path>>();
  for (const auto& f : jdk.files) (*sources)[prefix + "/" + f.path] = f.source;
  server.route_prefix(prefix + "/", [sources, delay](const fakes::FakeRequest& r) {
    fakes::FakeResponse resp;
    resp.delay = delay;
    auto it = sources->find(r.path);
    if (it == sources->end()) {
      resp.status = 404;
      return resp;
    }
    resp.body = read_file(it->second).value_or("");
    return resp;
  });
}

}  // namespace tarnwick::testing
