#pragma once
// A profile to export and a fake Modrinth that knows some of its files by SHA-1.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/export/modrinth_plan.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::exporting::test {

// What the fake answers for one known SHA-1: the version's one file.
struct KnownFile {
  std::string url;
  std::optional<std::string> sha512;  // none: Modrinth reports no SHA-512
  std::string key;                    // the answer's key; empty: the hash as asked
};

class FakeModrinth {
 public:
  FakeModrinth() {
    server.route("/v2/version_files", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(mutex);
      auto body = nlohmann::json::parse(r.body);
      nlohmann::json answer = nlohmann::json::object();
      for (const auto& h : body["hashes"]) {
        auto it = known.find(h.get<std::string>());
        if (it == known.end()) continue;
        nlohmann::json hashes = {{"sha1", h}};
        if (it->second.sha512) hashes["sha512"] = *it->second.sha512;
        answer[it->second.key.empty() ? h.get<std::string>() : it->second.key] = {
            {"id", "v1"}, {"files", {{{"url", it->second.url}, {"primary", true}, {"hashes", hashes}, {"size", 1}}}}};
      }
      return fakes::FakeResponse{.body = answer.dump()};
    });
  }
  void know(std::string_view content, KnownFile file) {
    std::lock_guard lock(mutex);
    known[hashing::sha1_hex(content)] = std::move(file);
  }
  ModrinthLookup lookup() const { return ModrinthLookup{http::Client(), server.url(), "Tarnwick/2.0.0 (test)"}; }
  // The hashes of each request, in order.
  std::vector<std::vector<std::string>> batches() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : server.requests())
      if (r.path == "/v2/version_files") out.push_back(nlohmann::json::parse(r.body)["hashes"]);
    return out;
  }

  fakes::FakeServer server;
  std::mutex mutex;
  std::map<std::string, KnownFile> known;
};

}  // namespace tarnwick::exporting::test
