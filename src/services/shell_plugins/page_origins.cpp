/*
 * Gathers the outside addresses the page may reach into one record and turns such a record into
 * the page's content-security policy. The policy cuts each web address down to its origin with
 * origin_of and drops empties and repeats before joining them. The STUN servers are in the record
 * but take no part in the policy.
 */
#include "services/shell_plugins/page_origins.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::shell_plugins {

PageOrigins get_page_origins() {
  using services::Service;
  using services::service_url;
  PageOrigins o;
  o.news = service_url(Service::news);
  o.news_mirror = service_url(Service::news_mirror);
  o.platform_api = settings::platform_api_base_url();
  o.modrinth_api = service_url(Service::modrinth_api);
  o.ely_account = service_url(Service::ely_account);
  o.ely_auth = service_url(Service::ely_auth);
  o.ely_skins = service_url(Service::ely_skins);
  o.skin_render = service_url(Service::skin_render);
  o.forge_mirror = service_url(Service::forge_mirror);
  o.stun_servers = services::stun_servers();
  return o;
}

std::string origin_of(const std::string& url) {
  auto u = boost::urls::parse_absolute_uri(url);
  // A URL can have an authority part with nothing in it, so the host is checked too; the empty
  // result makes the policy skip that address.
  if (!u || !u->has_authority() || u->encoded_host().empty()) return {};
  // Path and user part are left out: Example.org:8443/v1 keeps only example.org:8443 after its
  // scheme. Lower case lets equal origins compare equal.
  return text::ascii_lower(std::string(u->scheme()) + "://" + std::string(u->encoded_host_and_port()));
}

std::string content_security_policy(const PageOrigins& o) {
  std::vector<std::string> sources{"'self'"};
  auto add = [&](std::string origin) {
    if (!origin.empty() && std::find(sources.begin(), sources.end(), origin) == sources.end())
      sources.push_back(std::move(origin));
  };
  const std::string platform = origin_of(o.platform_api);
  add(platform);
  if (platform.starts_with("https://")) add("wss://" + platform.substr(8));
  else if (platform.starts_with("http://")) add("ws://" + platform.substr(7));
  for (const std::string* url : {&o.modrinth_api, &o.ely_account, &o.ely_auth, &o.ely_skins, &o.skin_render, &o.news,
                                 &o.news_mirror, &o.forge_mirror})
    add(origin_of(*url));
  add("https://github.com");
  for (const char* loopback : {"http://localhost:*", "http://127.0.0.1:*", "ws://localhost:*", "ws://127.0.0.1:*"})
    add(loopback);
  std::string connect;
  for (const auto& s : sources) connect += (connect.empty() ? "" : " ") + s;
  return "default-src 'self'; connect-src " + connect +
         "; img-src 'self' https: asset: http://asset.localhost data: blob:; "
         "media-src 'self' https: asset: http://asset.localhost data: blob:; "
         "style-src 'self' 'unsafe-inline'";
}

}  // namespace tarnwick::shell_plugins
