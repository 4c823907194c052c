#include "services/curseforge/api.hpp"

#include "core/http.hpp"
#include "core/str_cat.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::curseforge {

std::string cf_api_root() { return str_cat(settings::platform_api_base_url(), kCfRoot); }

std::expected<std::string, std::string> cf_api_get_body(std::string_view path) {
  const http::Client client = http::shared_http_client();
  http::Request request = http::get(str_cat(cf_api_root(), path));
  http::set_header(request, "Accept", "application/json");
  auto resp = http::send(client, request);
  if (!resp) return std::unexpected(str_cat(kCfRequestError, resp.error()));
  if (!resp->success()) {
    const std::string body = resp->body_error ? std::string() : http::body_text(*resp);
    std::string text = str_cat(kCfStatusError, http::status_text(resp->status));
    if (!body.empty()) text += str_cat(": ", body);
    return std::unexpected(std::move(text));
  }
  if (resp->body_error) return std::unexpected(str_cat(kCfParseError, kCfDecodeFailure));
  return std::move(resp->body);
}

}  // namespace tarnwick::curseforge
