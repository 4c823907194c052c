#pragma once
// The platform service's CurseForge proxy played by the loopback fake: PLATFORM_API_BASE_URL points
// at it for the fixture's life, and `proxy(path)` is where a proxy path lands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "core/hashing.hpp"

#include "fakes/fake_server.hpp"
#include "support/api_real.hpp"
#include "support/env_guard.hpp"

namespace tarnwick::testing {

struct CfProxyFake {
  fakes::FakeServer server;
  EnvGuard env;

  CfProxyFake() {
    env.set("PLATFORM_API_BASE_URL", server.url("/api"));
    env.unset("VITE_API_BASE_URL");
  }
  // The fake's path of a proxy path ("/mods/1" -> "/api/integrations/curseforge/v1/mods/1").
  static std::string proxy(std::string_view path) { return "/api/integrations/curseforge/v1" + std::string(path); }
  void answer(std::string_view path, fakes::FakeResponse response) { server.route(proxy(path), std::move(response)); }
  void answer_json(std::string_view path, std::string body) { answer(path, {.body = std::move(body)}); }
  // Targets (path and query) of every request, in order.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }
};

// CurseForge's real mod record (JEI's, from shared/corpora/api-real/curseforge/mod-238222.json) made
// mod `id` named `name`, without JEI's files, and with whatever `set` sets; every other key keeps its
// real value and type. Null when the corpus is not beside this tree (tests needing it skip first).
inline nlohmann::json cf_mod(std::uint32_t id, std::string name, nlohmann::json set = nlohmann::json::object()) {
  nlohmann::json mod = api_real_json("curseforge/mod-238222.json")["data"];
  if (mod.is_null()) return mod;
  mod["id"] = id;
  mod["slug"] = "mod-" + std::to_string(id);
  mod["name"] = std::move(name);
  mod["mainFileId"] = 0;
  for (const char* key : {"latestFiles", "latestFilesIndexes", "latestEarlyAccessFilesIndexes"}) mod[key] = nlohmann::json::array();
  mod.update(set);
  return mod;
}

// CurseForge's real file record (one of JEI's, mod-238222-file-4615177.json) made file `id` of mod
// `mod_id` named `file_name`, with whatever `set` sets.
inline nlohmann::json cf_file(std::uint32_t id, std::uint32_t mod_id, std::string file_name,
                              nlohmann::json set = nlohmann::json::object()) {
  nlohmann::json file = api_real_json("curseforge/mod-238222-file-4615177.json")["data"];
  if (file.is_null()) return file;
  file["id"] = id;
  file["modId"] = mod_id;
  file["displayName"] = file_name;
  file["fileName"] = std::move(file_name);
  file["downloadUrl"] = nullptr;
  file.update(set);
  return file;
}

// `file` with its game versions and loaders `tags` ("1.20.1", "Fabric"), in both the lists CurseForge
// gives them in (the sortable entries keep the real entry's keys; a loader's "gameVersion" is "").
inline nlohmann::json cf_game_versions(nlohmann::json file, const std::vector<std::string>& tags) {
  const nlohmann::json entry = file["sortableGameVersions"].empty() ? nlohmann::json::object() : file["sortableGameVersions"][0];
  file["gameVersions"] = tags;
  file["sortableGameVersions"] = nlohmann::json::array();
  for (const std::string& tag : tags) {
    nlohmann::json e = entry;
    const bool version = !tag.empty() && tag[0] >= '0' && tag[0] <= '9';
    e["gameVersionName"] = tag;
    e["gameVersion"] = version ? tag : "";
    std::string padded;  // each number ten digits wide: "1.20.1" -> "0000000001.0000000020.0000000001"
    for (std::size_t at = 0; version && at <= tag.size();) {
      const std::size_t dot = std::min(tag.find('.', at), tag.size());
      padded += (padded.empty() ? "" : ".") + std::string(10 - std::min<std::size_t>(10, dot - at), '0') + tag.substr(at, dot - at);
      at = dot + 1;
    }
    e["gameVersionPadded"] = version ? padded : "0";
    file["sortableGameVersions"].push_back(std::move(e));
  }
  return file;
}

// The record of a file the fake serves itself: `cf_file` with its address, length and hashes (SHA-1,
// algo 1, and MD5, algo 2, as CurseForge lists them) those of `bytes` at `url`.
inline nlohmann::json cf_file_served(std::uint32_t id, std::uint32_t mod_id, std::string file_name, std::string url,
                                     std::string_view bytes, nlohmann::json set = nlohmann::json::object()) {
  unsigned char md5[EVP_MAX_MD_SIZE];
  unsigned int md5_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), md5, &md5_size, EVP_md5(), nullptr);
  std::string md5_hex;
  for (unsigned int i = 0; i < md5_size; ++i) md5_hex += "0123456789abcdef"[md5[i] >> 4], md5_hex += "0123456789abcdef"[md5[i] & 15];
  nlohmann::json file = cf_file(id, mod_id, std::move(file_name),
                                {{"downloadUrl", std::move(url)}, {"fileLength", bytes.size()},
                                 {"hashes", {{{"value", hashing::sha1_hex(bytes)}, {"algo", 1}}, {{"value", md5_hex}, {"algo", 2}}}}});
  file.update(set);
  return file;
}

}  // namespace tarnwick::testing
