#pragma once
// The platform service's CurseForge proxy played by the loopback fake: PLATFORM_API_BASE_URL points
// at it for the fixture's life, and `proxy(path)` is where a proxy path lands.
#include <string>
#include <string_view>

#include "fakes/fake_server.hpp"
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

}  // namespace tarnwick::testing
