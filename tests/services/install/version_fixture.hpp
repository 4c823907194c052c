#pragma once
// A generated game version served by the fake: a description with real-shaped library names, rules
// for other systems, natives (as classifiers and as natives artifacts), a sidecar-only library, an
// asset index of a few hundred objects, and the files they name.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/install_support.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

// The same bytes for the same name for the whole run: the archive records the time it was written,
// and a fixture built twice across a second's turn must still match the hash it published.
inline std::string natives_jar(std::string_view so_name) {
  static std::mutex mu;
  static std::map<std::string, std::string, std::less<>> made;
  std::lock_guard lock(mu);
  if (auto it = made.find(so_name); it != made.end()) return it->second;
  auto tmp = std::filesystem::temp_directory_path() / ("tw-natives-" + std::string(so_name) + std::to_string(::getpid()));
  {
    auto w = zip::Writer::create(tmp);
    EXPECT_TRUE(w);
    EXPECT_TRUE(w->add_bytes("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"));
    EXPECT_TRUE(w->add_bytes(so_name, bytes_of(3000, static_cast<unsigned>(so_name.size()))));
    EXPECT_TRUE(w->finish());
  }
  std::string bytes = *read_file(tmp);
  std::filesystem::remove(tmp);
  made.emplace(std::string(so_name), bytes);
  return bytes;
}

struct VersionFixture {
  std::string id = "1.20.1";
  std::map<std::string, std::string> files;  // URL path -> body
  std::set<std::string> no_sha;              // library paths described without "sha1"
  std::set<std::string> expected;            // paths below the game folder after the install
  std::set<std::string> natives_files;       // names unpacked into versions/<id>/natives
  nlohmann::json description;
  std::string text;                          // the description as served (with odd spacing)

  void build(const std::string& origin, std::size_t assets = 300) {
    const std::string client = bytes_of(70000, 11);
    files["/v/client.jar"] = client;
    description = {{"id", id}, {"mainClass", "net.minecraft.client.main.Main"}, {"libraries", nlohmann::json::array()}};
    description["downloads"] = {{"client", {{"url", origin + "/v/client.jar"}, {"size", client.size()},
                                            {"sha1", hashing::sha1_hex(client)}}}};
    expected.insert(id + ".jar");

    auto library = [&](const std::string& name, const std::string& path, const std::string& body, bool with_sha) {
      files["/lib/" + path] = body;
      nlohmann::json a = {{"path", path}, {"url", origin + "/lib/" + path}, {"size", body.size()}};
      if (with_sha) a["sha1"] = hashing::sha1_hex(body);
      else files["/lib/" + path + ".sha1"] = hashing::sha1_hex(body) + "  " + path;
      return nlohmann::json{{"name", name}, {"downloads", {{"artifact", a}}}};
    };
    auto& libs = description["libraries"];
    unsigned seed = 100;
    for (const char* coord : {"com.mojang:brigadier:1.1.8", "com.google.guava:guava:31.1-jre",
                              "org.apache.commons:commons-lang3:3.12.0", "io.netty:netty-handler:4.1.82.Final",
                              "com.mojang:authlib:4.0.43", "org.slf4j:slf4j-api:2.0.1"}) {
      std::string c = coord;
      auto g = c.substr(0, c.find(':'));
      auto rest = c.substr(c.find(':') + 1);
      auto art = rest.substr(0, rest.find(':'));
      auto ver = rest.substr(rest.find(':') + 1);
      for (auto& ch : g)
        if (ch == '.') ch = '/';
      std::string path = g + "/" + art + "/" + ver + "/" + art + "-" + ver + ".jar";
      // The one described without a hash is a real archive: a jar nobody vouches for by hash must
      // at least read as one.
      libs.push_back(library(c, path, seed == 101 ? natives_jar(art + ".class") : bytes_of(5000 + seed * 37, seed),
                             seed != 101));
      expected.insert("libraries/" + path);
      ++seed;
    }
    // Only for another system: neither fetched nor counted.
    {
      auto l = library("ca.weblite:java-objc-bridge:1.1", "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
                       bytes_of(999, 5), true);
      l["rules"] = {{{"action", "allow"}, {"os", {{"name", "osx"}}}}};
      libs.push_back(l);
    }
    // A natives artifact for this system (the 1.19+ form), unpacked into the natives folder.
    {
      const std::string path = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar";
      auto l = library("org.lwjgl:lwjgl:3.3.1:natives-linux", path, natives_jar("liblwjgl.so"), true);
      l["rules"] = {{{"action", "allow"}, {"os", {{"name", "linux"}}}}};
      libs.push_back(l);
      expected.insert("libraries/" + path);
      natives_files.insert("liblwjgl.so");
    }
    // The older form: a plain artifact with natives classifiers for every system.
    {
      const std::string base = "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4";
      auto l = library("org.lwjgl.lwjgl:lwjgl-platform:2.9.4", base + ".jar", bytes_of(1200, 8), true);
      nlohmann::json classifiers = nlohmann::json::object();
      for (const auto& [key, so] : std::map<std::string, std::string>{{"natives-linux", "liblwjgl-platform.so"},
                                                                      {"natives-windows", "lwjgl.dll"},
                                                                      {"natives-osx", "liblwjgl.dylib"}}) {
        const std::string path = base + "-" + key + ".jar";
        const std::string body = natives_jar(so);
        files["/lib/" + path] = body;
        classifiers[key] = {{"path", path}, {"url", origin + "/lib/" + path}, {"size", body.size()},
                            {"sha1", hashing::sha1_hex(body)}};
      }
      l["downloads"]["classifiers"] = classifiers;
      l["natives"] = {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}, {"osx", "natives-osx"}};
      libs.push_back(l);
      expected.insert("libraries/" + base + ".jar");
      expected.insert("libraries/" + base + "-natives-linux.jar");
      natives_files.insert("liblwjgl-platform.so");
    }
    // Assets: sizes mixed from tiny to a few kilobytes, one object listed twice.
    nlohmann::json objects = nlohmann::json::object();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < assets; ++i) {
      std::string body = bytes_of(10 + (i * 7919) % 4000, static_cast<unsigned>(1000 + i));
      std::string hash = hashing::sha1_hex(body);
      files["/assets/" + hash.substr(0, 2) + "/" + hash] = body;
      objects["minecraft/sounds/s" + std::to_string(i) + ".ogg"] = {{"hash", hash}, {"size", body.size()}};
      if (i == 3) objects["minecraft/sounds/again.ogg"] = {{"hash", hash}, {"size", body.size()}};
      expected.insert("assets/objects/" + hash.substr(0, 2) + "/" + hash);
      total += body.size();
    }
    files["/v/index.json"] = nlohmann::json{{"objects", objects}}.dump();
    description["assetIndex"] = {{"id", "5"}, {"url", origin + "/v/index.json"}, {"totalSize", total}};
    expected.insert("assets/indexes/5.json");
    expected.insert("versions/" + id + "/" + id + ".json");
    for (const auto& n : natives_files) expected.insert("versions/" + id + "/natives/" + n);
    text = "  " + description.dump(1) + "\n";
    files["/v/" + id + ".json"] = text;
  }

  void serve(fakes::FakeServer& server, std::chrono::milliseconds delay = {}) {
    server.route_prefix("/", [this, delay](const fakes::FakeRequest& r) {
      auto it = files.find(r.path);
      if (it == files.end()) return fakes::FakeResponse{.status = 404, .body = "missing"};
      return fakes::FakeResponse{.body = it->second, .delay = delay};
    });
  }
};

// Every regular file below `root`, as relative generic paths.
inline std::set<std::string> tree_of(const std::filesystem::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
       ++it)
    if (it->is_regular_file()) out.insert(std::filesystem::relative(it->path(), root).generic_string());
  return out;
}

}  // namespace tarnwick::testing
