/*
 * Builds Modrinth requests with their shared headers and sends them, turning each kind of failure
 * into a text that starts with the caller's context. A request is made first and then sent once;
 * the caller receives the raw body and decodes it itself.
 */
#include "services/modrinth/client.hpp"

#include "core/service_urls.hpp"

namespace tarnwick::modrinth {

// Compilation stops here if the agent's ending changes without this literal.
static_assert(modrinth_user_agent.ends_with("(support@pellmore.com)"));

std::string modrinth_api_base() { return services::service_url(services::Service::modrinth_api) + "/v2"; }

ContentContext default_content_context(const Folders& folders) {
  return ContentContext{folders, http::shared_http_client(), {}, modrinth_api_base()};
}

// The result points into `v.files`, so it is valid only while `v` lives and that list is
// unchanged.
const ModrinthVersionFile* chosen_file(const ModrinthVersion& v) {
  for (const auto& f : v.files)
    if (f.primary) return &f;
  return v.files.empty() ? nullptr : &v.files.front();
}

http::Request modrinth_request(std::string method, std::string url) {
  http::Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  http::set_header(r, "User-Agent", modrinth_user_agent);
  // A header without a value keeps libcurl from sending its own "Accept: */*".
  http::set_header(r, "Accept", "");
  return r;
}

std::expected<std::string, std::string> modrinth_send(const http::Client& client, const http::Request& request,
                                                      std::string_view context) {
  auto resp = http::send(client, request);
  if (!resp) return std::unexpected(str_cat(context, ": сеть: ", resp.error()));
  if (!resp->success()) return std::unexpected(str_cat(context, ": Modrinth HTTP ", http::status_text(resp->status)));
  // A success status does not prove a whole body: the transfer can break off after the headers, so
  // this is checked before the body is handed out.
  if (resp->body_error) return std::unexpected(str_cat(context, ": ошибка разбора JSON: ", *resp->body_error));
  return std::move(resp->body);
}

}  // namespace tarnwick::modrinth
