#pragma once
// The game's version list as a fake of the metadata service serves it: the real answer
// (shared/corpora/api-real/mojang/version_manifest_v2.json) with only what the fake owns rewritten.
//
//   server.route("/mc/game/version_manifest_v2.json",
//                {.body = fakes::real_version_list("1.20.1", [&](const std::string& id) {
//                  return server.url("/v/" + id + ".json"); }, {{"1.20.1", hashing::sha1_hex(description)}}).dump()});
#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/api_real.hpp"

namespace tarnwick::fakes {

// The real list as it stood when `newest` was the newest version: its entries from `newest` on (the
// newer ones dropped) and a `latest` naming `newest` as the snapshot and the newest release from it
// on as the release (both `newest` when it is a release). Each entry's "url" is `url_of(id)`, the
// fake's own address for that description; for the ids in `sha1_of` its "sha1" is the hash of the
// description the fake serves. Every other key stays as the service sent it.
inline nlohmann::json real_version_list(std::string_view newest,
                                        const std::function<std::string(const std::string& id)>& url_of,
                                        const std::map<std::string, std::string, std::less<>>& sha1_of = {}) {
  const nlohmann::json real = testing::api_real_json("mojang/version_manifest_v2.json");
  if (!real.is_object())
    throw std::runtime_error("shared/corpora/api-real/mojang/version_manifest_v2.json is not beside this tree");
  const auto& all = real.at("versions");
  const auto from = std::ranges::find_if(all, [&](const nlohmann::json& v) { return v.at("id") == newest; });
  if (from == all.end()) throw std::runtime_error("the real version list has no " + std::string(newest));
  nlohmann::json versions = nlohmann::json::array();
  std::string release;
  for (auto it = from; it != all.end(); ++it) {
    nlohmann::json v = *it;
    const std::string id = v.at("id");
    v["url"] = url_of(id);
    if (auto sha1 = sha1_of.find(id); sha1 != sha1_of.end()) v["sha1"] = sha1->second;
    if (release.empty() && v.at("type") == "release") release = id;
    versions.push_back(std::move(v));
  }
  if (release.empty()) release = newest;
  return {{"latest", {{"release", release}, {"snapshot", newest}}}, {"versions", std::move(versions)}};
}

}  // namespace tarnwick::fakes
