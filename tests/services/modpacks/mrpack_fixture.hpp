#pragma once
// A launcher home for the pack imports: its folders, the fake file host, the recorded events, and
// packs built by the test (an index and entries, written with zip::Writer, or raw entries through
// zip_fixture for names and checksums that the writer never makes).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cancel.hpp"
#include "core/hashing.hpp"
#include "core/zip.hpp"
#include "fakes/fake_server.hpp"
#include "services/install/install_support.hpp"
#include "services/modpacks/mrpack_import.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::testing {

using fakes::FakeRequest;
using fakes::FakeResponse;

struct PackEntry {
  std::string name;
  std::string data;
};

// One element of "files": path, address and the body's own hashes.
inline nlohmann::json file_entry(std::string path, std::string url, std::string_view body) {
  return {{"path", std::move(path)},
          {"hashes", {{"sha1", hashing::sha1_hex(body)}, {"sha512", hashing::sha512_hex(body)}}},
          {"env", {{"client", "required"}, {"server", "required"}}},
          {"downloads", {std::move(url)}},
          {"fileSize", body.size()}};
}

class MrpackHome : public ::testing::Test {
 protected:
  void SetUp() override { download_cancel_flag() = false; }
  void TearDown() override { download_cancel_flag() = false; }

  modpacks::MrpackContext ctx() {
    return modpacks::MrpackContext{folders, http::Client{http::shared_client_config()}, events.sink(),
                                   modpacks::kParallelDownloads};
  }

  // A pack with `index` (none: no index entry) first and then `entries`, in that order.
  std::filesystem::path pack(const std::optional<nlohmann::json>& index, const std::vector<PackEntry>& entries = {},
                             std::string name = "pack.mrpack") {
    const auto path = home.path() / "packs" / name;
    std::filesystem::create_directories(path.parent_path());
    auto w = zip::Writer::create(path);
    EXPECT_TRUE(w.has_value());
    if (index) {
      EXPECT_TRUE(w->add_bytes("modrinth.index.json", index->dump()));
    }
    for (const auto& e : entries) {
      if (e.name.ends_with('/')) {
        EXPECT_TRUE(w->add_directory(e.name));
      } else {
        EXPECT_TRUE(w->add_bytes(e.name, e.data));
      }
    }
    EXPECT_TRUE(w->finish());
    return path;
  }
  std::filesystem::path raw_pack(const std::vector<RawZipEntry>& entries, std::string name = "raw.mrpack") {
    const auto path = home.path() / "packs" / name;
    std::filesystem::create_directories(path.parent_path());
    write_zip(path, entries);
    return path;
  }

  // Serves `body` at `path` and answers its address.
  std::string serve(const std::string& path, std::string body) {
    server.route(path, fakes::FakeResponse{.body = std::move(body)});
    return server.url(path);
  }

  std::filesystem::path instances() const { return folders.data / "game" / "instances"; }
  // The profile folders that exist now.
  std::vector<std::filesystem::path> profile_dirs() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(instances(), ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The "mrpack-import-progress" events as [phase, current, total, message] lists.
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> out;
    for (const auto& p : events.payloads("mrpack-import-progress"))
      out.push_back({p.at("phase"), p.at("current"), p.at("total"), p.at("message")});
    return out;
  }

  TempDir home{"mrpack"};
  Folders folders = folders_under(home.path());
  fakes::FakeServer server;
  EventLog events;
};

// Event rows as `progress()` gives them.
inline nlohmann::json row(std::string phase) { return {std::move(phase), nullptr, nullptr, nullptr}; }
inline nlohmann::json row(std::uint32_t current, std::uint32_t total, std::optional<std::string> label = std::nullopt) {
  return {"files", current, total, label ? nlohmann::json(*label) : nlohmann::json(nullptr)};
}

// Every regular file below `root`, relative to it, sorted.
inline std::vector<std::string> files_below(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_directory()) out.push_back(std::filesystem::relative(it->path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarnwick::testing
