#pragma once
// A skins context pointed at one loopback fake: every origin is the fake (the render service under
// /render, the OptiFine server under /optifine), waits are recorded instead of slept and log lines
// are kept.
#include <chrono>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "core/data_uri.hpp"
#include "fakes/fake_server.hpp"
#include "services/skins/fetch.hpp"

namespace tarnwick::skins::testing_skins {

struct Recorder {
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::string> lines;
};

inline Context fake_context(const fakes::FakeServer& server, Recorder& rec) {
  Context ctx;
  const std::string origin = server.url();
  ctx.at = {origin, origin, origin + "/legacy", origin + "/render", origin + "/ely", origin + "/optifine"};
  ctx.sleep = [&rec](std::chrono::milliseconds d) {
    std::lock_guard lock(rec.mutex);
    rec.waits.push_back(d);
  };
  ctx.log = [&rec](std::string_view line) {
    std::lock_guard lock(rec.mutex);
    rec.lines.emplace_back(line);
  };
  return ctx;
}

// A session profile whose "textures" property carries `textures_json`.
inline std::string session_profile(std::string_view textures_json) {
  return R"({"id":"x","name":"n","properties":[{"name":"textures","value":")" +
         data_uri::base64_encode(textures_json) + R"("}]})";
}

// The failure text of a result, or an empty text when it succeeded.
template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

inline std::string session_path_for(std::string_view uuid) {
  return "/session/minecraft/profile/" + std::string(uuid);
}

inline constexpr std::string_view kUuid = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view kHyphenated = "01234567-89AB-CDEF-0123-456789ABCDEF";

}  // namespace tarnwick::skins::testing_skins
