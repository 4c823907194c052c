#pragma once
// The outside origins the page itself reaches, from the one address table, so that each
// TARNWICK_<SERVICE>_URL (and PLATFORM_API_BASE_URL) points the page and the back end at the same
// service. The page asks once at start; the content-security policy and the page HTTP client's scope
// are built from the same values.
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::shell_plugins {

// Each value is an address without a trailing slash.
struct PageOrigins {
  std::string news;          // the news repository on the raw-content host
  std::string news_mirror;   // the same repository on the CDN mirror
  std::string platform_api;  // the platform service
  std::string modrinth_api;
  std::string ely_account;
  std::string ely_auth;
  std::string ely_skins;
  std::string skin_render;
  std::string forge_mirror;
  std::vector<std::string> stun_servers;  // the rooms' STUN fallback, "stun:host:port" each
};
TW_RECORD(PageOrigins, news, news_mirror, platform_api, modrinth_api, ely_account, ely_auth, ely_skins, skin_render,
          forge_mirror, stun_servers)

// The values in force now (the environment and the ".env" files are read on each call).
PageOrigins get_page_origins();

// "scheme://host[:port]" of an address; empty when it is not an absolute URL with a host.
std::string origin_of(const std::string& url);

// The content-security policy of the page for these origins: the page's own files, the origins above
// (the platform service also over ws/wss), the code host's web origin and loopback servers.
std::string content_security_policy(const PageOrigins& origins);

}  // namespace tarnwick::shell_plugins
