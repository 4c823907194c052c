/*
 * Supplies what an Ely.by operation starts from: origins looked up in the service table and the
 * platform settings, a fresh HTTP client with its limits, and the body text that error messages
 * quote.
 */
#include "services/ely/client.hpp"

#include <chrono>

#include "core/service_urls.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::ely {

Endpoints default_endpoints() {
  return {services::service_url(services::Service::ely_auth),
          services::service_url(services::Service::ely_account), settings::platform_api_base_url()};
}

http::Client session_client() {
  http::ClientConfig c;
  c.total_timeout = std::chrono::seconds(60);
  c.connect_timeout = std::chrono::seconds(15);
  c.user_agent = "Tarnwick/1.0";
  return http::Client(c);
}

std::string quoted_body(const http::Response& r) {
  if (r.body_error) return "<no body>";
  return http::body_text(r);
}

}  // namespace tarnwick::ely
