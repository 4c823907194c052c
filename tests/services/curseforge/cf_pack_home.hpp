#pragma once
// A launcher home for the pack tests: the fake as proxy and file host, the installation's
// "curseforge-install-progress" events, pack archives built on the spot.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/curseforge_commands.hpp"
#include "core/cancel.hpp"
#include "core/zip.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "support/profile_fixture.hpp"

namespace tarnwick::testing {

struct FlagReset {
  ~FlagReset() { download_cancel_flag().store(false); }
};

struct PackHome : ProfileHome {
  CfProxyFake fake;
  std::mutex events_mutex;
  std::vector<nlohmann::json> events;
  PackHome() : ProfileHome(commands::curseforge_group::commands) {
    env.send_event = [this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(events_mutex);
      if (name == "curseforge-install-progress") events.push_back(nlohmann::json::parse(payload));
    };
  }
  // A pack file: its record with a direct address, and the file behind it (`delay` before it answers).
  void file(std::uint32_t pid, std::uint32_t fid, const std::string& name, int status = 200,
            std::chrono::milliseconds delay = {}) {
    const std::string path = "/files/" + std::to_string(fid) + "/" + name;
    fake.server.route(path, fakes::FakeResponse{.status = status, .body = "jar " + name, .delay = delay});
    record(pid, fid, name, path, "jar " + name);
  }
  // The record alone (CurseForge's real file record made this one), its address pointing at `path`
  // of the fake, which serves `bytes` there.
  void record(std::uint32_t pid, std::uint32_t fid, const std::string& name, const std::string& path,
              std::string_view bytes) {
    fake.answer_json("/mods/" + std::to_string(pid) + "/files/" + std::to_string(fid),
                     nlohmann::json{{"data", cf_file_served(fid, pid, name, fake.server.url(path), bytes)}}.dump());
  }
  // The pack archive: a manifest with `files` and the given other entries.
  std::string pack(const nlohmann::json& files, const std::vector<std::pair<std::string, std::string>>& entries = {},
                   const nlohmann::json& loaders = nlohmann::json::array({{{"id", "forge-47.2.0"}, {"primary", true}}})) {
    const std::filesystem::path path = root() / "pack.zip";
    auto w = zip::Writer::create(path);
    nlohmann::json manifest = {{"minecraft", {{"version", "1.20.1"}, {"modLoaders", loaders}}}, {"name", "Test Pack"},
                     {"files", files}};
    EXPECT_TRUE(w->add_bytes("manifest.json", manifest.dump()).has_value());
    for (const auto& [name, data] : entries) EXPECT_TRUE(w->add_bytes(name, data).has_value());
    EXPECT_TRUE(w->finish().has_value());
    return path.string();
  }
  std::vector<std::string> event_lines() {
    std::vector<std::string> out;
    for (const nlohmann::json& e : events) out.push_back(e.dump());
    return out;
  }
};

inline nlohmann::json entry(std::uint32_t pid, std::uint32_t fid, bool required = true) {
  return {{"projectID", pid}, {"fileID", fid}, {"required", required}};
}

}  // namespace tarnwick::testing
