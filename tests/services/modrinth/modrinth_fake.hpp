#pragma once
// A profile home whose Modrinth API and platform service are one loopback fake, and the content
// context the services take, with the retry waits recorded instead of slept.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/modrinth_commands.hpp"
#include "core/hashing.hpp"
#include "fakes/fake_server.hpp"
#include "services/curseforge/cf_fake.hpp"
#include "services/install/install_support.hpp"
#include "services/modrinth/curseforge.hpp"
#include "support/api_real.hpp"
#include "support/env_guard.hpp"
#include "support/profile_fixture.hpp"
#include "support/query_text.hpp"

namespace tarnwick::modrinth::testing {

using fakes::FakeRequest;
using fakes::FakeResponse;
using fakes::FakeServer;
using nlohmann::json;
using tarnwick::testing::write_file;

// CurseForge's API behind the platform service.
inline const std::string cf_base = "/platform/integrations/curseforge/v1";

// Every path under `root`, relative, sorted, with each file's bytes: a whole-tree listing.
inline std::map<std::string, std::string> tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    const auto rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_symlink()) out[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = tarnwick::testing::read_file(it->path()).value_or("?");
    else out[rel] = "<dir>";
  }
  return out;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_sorted(const std::filesystem::path& dir) {
  auto out = tarnwick::testing::names_in(dir);
  std::sort(out.begin(), out.end());
  return out;
}

// Whether Modrinth lets `version` through a filter of loaders and game versions as it filters a
// project's version list and the update lookup: one of its loaders among `loaders` and one of its game
// versions among `game_versions`; an empty or absent list lets every version through.
inline bool passes_modrinth_filter(const json& version, const json& loaders, const json& game_versions) {
  const auto shares = [](const json& wanted, const json& have) {
    if (!wanted.is_array() || wanted.empty()) return true;
    if (!have.is_array()) return false;
    for (const auto& w : wanted)
      if (std::find(have.begin(), have.end(), w) != have.end()) return true;
    return false;
  };
  return shares(loaders, version.value("loaders", json::array())) &&
         shares(game_versions, version.value("game_versions", json::array()));
}

// A project's version list as GET /project/{id}/version answers the request: only the versions that
// pass its `loaders` and `game_versions` parameters (JSON arrays), in the list's order.
inline json modrinth_project_versions_for(const json& list, const FakeRequest& r) {
  const auto param = [&](std::string_view name) {
    const std::string text = tarnwick::testing::query_param(r.query, name);
    return text.empty() ? json::array() : json::parse(text, nullptr, false);
  };
  const json loaders = param("loaders"), games = param("game_versions");
  json out = json::array();
  for (const auto& v : list)
    if (passes_modrinth_filter(v, loaders, games)) out.push_back(v);
  return out;
}

class ContentHome : public ::testing::Test {
 protected:
  ContentHome() {
    env_.set("TARNWICK_MODRINTH_API_URL", server.url());
    env_.set("PLATFORM_API_BASE_URL", server.url("/platform"));
  }

  ContentContext ctx() {
    return ContentContext{home.env.folders, http::Client(http::shared_client_config()),
                          [this](std::chrono::milliseconds d) {
                            std::lock_guard lock(mu);
                            waits.push_back(d);
                          },
                          server.url("/v2")};
  }

  // A file served at /files/<name> and its SHA-1.
  std::string serve(const std::string& name, const std::string& bytes) {
    server.route("/files/" + name, FakeResponse{.body = bytes});
    return server.url("/files/" + name);
  }

  // CurseForge's fingerprints lookup: `cf_matches`, or `cf_status` when that is not 200; the bodies asked
  // are kept in `cf_bodies`. No answer of it is kept, so it is the FingerprintsMatchesResult of
  // CurseForge's API reference (docs.curseforge.com, "Get Fingerprints Matches"), the matches made of
  // CurseForge's real file records (`cf_file`): each FingerprintMatch is {id: the project's id, file,
  // latestFiles}, and `exactFingerprints` lists the matched files' `fileFingerprint`s.
  void serve_cf_fingerprints() {
    server.route(cf_base + "/fingerprints/432", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      cf_bodies.push_back(r.body);
      if (cf_status != 200) return FakeResponse{.status = cf_status, .body = "cf down"};
      const json asked = json::parse(r.body, nullptr, false).value("fingerprints", json::array());
      json exact = json::array(), unmatched = json::array();
      for (const auto& m : cf_matches) exact.push_back(m.at("file").value("fileFingerprint", 0));
      for (const auto& f : asked)
        if (std::find(exact.begin(), exact.end(), f) == exact.end()) unmatched.push_back(f);
      return FakeResponse{.body = json{{"data", {{"isCacheBuilt", true}, {"exactMatches", cf_matches},
                                                 {"exactFingerprints", exact}, {"partialMatches", json::array()},
                                                 {"partialMatchFingerprints", json::object()},
                                                 {"installedFingerprints", asked}, {"unmatchedFingerprints", unmatched}}}}
                                  .dump()};
    });
  }

  // The SHA-1s a version_files request asks for.
  static std::vector<std::string> asked_hashes(const FakeRequest& r) {
    return json::parse(r.body).at("hashes").get<std::vector<std::string>>();
  }

  // GET /version/{id} answered from `versions_by_id` (404 for an id it lacks).
  void serve_versions_by_id() {
    server.route_prefix("/v2/version/", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      auto it = versions_by_id.find(r.path.substr(std::string("/v2/version/").size()));
      return it == versions_by_id.end() ? FakeResponse{.status = 404} : FakeResponse{.body = it->second.dump()};
    });
  }

  std::size_t file_requests() const {
    std::size_t n = 0;
    for (const auto& r : server.requests())
      if (r.path.starts_with("/files/")) ++n;
    return n;
  }

  FakeServer server;
  tarnwick::testing::EnvGuard env_;
  tarnwick::testing::ProfileHome home{commands::modrinth_group::commands};
  std::mutex mu;
  std::vector<std::chrono::milliseconds> waits;
  std::map<std::string, json> versions_by_id;
  json cf_matches = json::array();
  std::vector<std::string> cf_bodies;
  int modrinth_status = 200;
  int cf_status = 200;
};

// A version object as Modrinth sends it: Chunky 1.4.16 as recorded in 2024 (a file without `id`),
// with the fields a test scripts put in: its ids, names, dependencies and its file's address, name and
// hashes; made for the fixture's build (Fabric on 1.20.1).
inline nlohmann::json version_json(const std::string& id, const std::string& url, nlohmann::json deps = nlohmann::json::array(),
                                   nlohmann::json hashes = nlohmann::json::object(), std::string filename = "") {
  static const nlohmann::json recorded = [] {
    auto list = tarnwick::testing::api_real_json("modrinth/project-versions-chunky-fabric-1.21.1.json");
    if (!list.is_array() || list.empty()) ADD_FAILURE() << "shared/corpora/api-real is not beside this tree";
    return list.is_array() && !list.empty() ? list[0] : nlohmann::json::object();
  }();
  nlohmann::json v = recorded;
  v["id"] = id;
  v["project_id"] = "p-" + id;
  v["name"] = "Name " + id;
  v["version_number"] = "1.0-" + id;
  v["dependencies"] = std::move(deps);
  v["game_versions"] = nlohmann::json::array({"1.20.1"});
  v["loaders"] = nlohmann::json::array({"fabric"});
  nlohmann::json file = recorded.contains("files") ? recorded["files"][0] : nlohmann::json::object();
  file["url"] = url;
  file["filename"] = filename.empty() ? id + ".jar" : filename;
  file["hashes"] = std::move(hashes);
  v["files"] = nlohmann::json::array({std::move(file)});
  return v;
}

// A project as Modrinth sends it: Fabric API's record (modrinth/project-fabric-api.json) made project
// `id` titled `title` with icon `icon` (null: none).
inline nlohmann::json project_json(const std::string& id, const std::string& title, nlohmann::json icon = nullptr) {
  static const nlohmann::json recorded = [] {
    auto project = tarnwick::testing::api_real_json("modrinth/project-fabric-api.json");
    if (!project.is_object()) ADD_FAILURE() << "shared/corpora/api-real is not beside this tree";
    return project.is_object() ? project : nlohmann::json::object();
  }();
  nlohmann::json p = recorded;
  p["id"] = id;
  p["slug"] = id;
  p["title"] = title;
  p["icon_url"] = std::move(icon);
  return p;
}

inline nlohmann::json requires_version(const std::string& id, std::string type = "required") {
  return {{"version_id", id}, {"project_id", nullptr}, {"dependency_type", std::move(type)}};
}

// The update and incompatibility checks' sources: Modrinth's two lookups answer from `current` and
// `latest` by SHA-1, CurseForge's fingerprints lookup with `cf_matches`. A `latest` entry is the
// newest version of the file's project, or the project's versions newest first: the update lookup
// answers the first that passes the body's `loaders` and `game_versions`, as Modrinth does, and
// leaves the hash out when none does.
class UpdateCheck : public ContentHome {
 protected:
  void SetUp() override {
    server.route("/v2/version_files", [this](const FakeRequest& r) { return answer(r, current); });
    server.route("/v2/version_files/update", [this](const FakeRequest& r) { return answer(r, latest); });
    serve_cf_fingerprints();
  }
  FakeResponse answer(const FakeRequest& r, const std::map<std::string, json>& by_hash) {
    if (modrinth_status != 200) return FakeResponse{.status = modrinth_status};
    const json body = json::parse(r.body);
    const json loaders = body.value("loaders", json::array()), games = body.value("game_versions", json::array());
    json out = json::object();
    for (const auto& h : asked_hashes(r)) {
      auto it = by_hash.find(h);
      if (it == by_hash.end()) continue;
      for (const auto& v : it->second.is_array() ? it->second : json::array({it->second})) {
        if (!passes_modrinth_filter(v, loaders, games)) continue;
        out[h] = v;
        break;
      }
    }
    return FakeResponse{.body = out.dump()};
  }
  // Installs mods/<name> and lets Modrinth know it as version cur-<name>, with latest new-<name>.
  void modrinth_mod(const std::string& name, const std::string& title) {
    home.put("mods/" + name, "bytes of " + name);
    const std::string h = hashing::sha1_hex("bytes of " + name);
    current[h] = version_json("cur-" + name, "u");
    json v = version_json("new-" + name, "https://cdn/" + name, json::array(), {{"sha1", " ABC "}});
    v["name"] = title;
    latest[h] = v;
  }
  // CurseForge's real file record made file `id` of mod 77, its game versions `tags`.
  json cf_file(std::uint32_t id, std::string file_name, std::vector<std::string> tags, json url = "https://cf/x") {
    return tarnwick::testing::cf_game_versions(
        tarnwick::testing::cf_file(id, 77, std::move(file_name),
                                   {{"displayName", "D" + std::to_string(id)}, {"downloadUrl", url},
                                    {"hashes", json::array({{{"value", "F00"}, {"algo", 1}}})}}),
        tags);
  }
  // A fingerprint match as CurseForge gives it: the project's id (77), the matched `file` carrying
  // the fingerprint of `bytes` (the installed file's content), and the project's latest files.
  static json cf_match(std::string_view bytes, json file, json latest = json::array()) {
    file["fileFingerprint"] = curseforge_fingerprint(bytes);
    return {{"id", 77}, {"file", std::move(file)}, {"latestFiles", std::move(latest)}};
  }
  tarnwick::testing::CommandAnswer check(std::string category = "mods") {
    return home.run("check_profile_content_updates", {{"profileId", home.id()}, {"category", category}});
  }
  std::vector<std::string> titles(const tarnwick::testing::CommandAnswer& a) {
    std::vector<std::string> out;
    for (const auto& row : json::parse(a.text)) out.push_back(row["title"].get<std::string>());
    return out;
  }

  std::map<std::string, json> current, latest;
};

}  // namespace tarnwick::modrinth::testing
