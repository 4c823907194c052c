/*
 * Fetches CurseForge documents through the platform's API address and returns the raw body or a
 * ready error text. Both public calls share one request routine and differ only in the policy and
 * sleep function they pass.
 */
#include "services/curseforge/api.hpp"

#include "core/request_policy.hpp"
#include "core/str_cat.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::curseforge {

std::string cf_api_root() { return str_cat(settings::platform_api_base_url(), kCfRoot); }

namespace {

// One CurseForge API request under `policy`. No cancel reaches it: the catalogue and the pack
// records are read for the page, never as part of an install's download.
std::expected<std::string, std::string> get_body(std::string_view path, const http::RequestPolicy& policy,
                                                 const http::SleepFn& sleep) {
  const http::Client client = http::shared_http_client();
  http::Request request = http::get(str_cat(cf_api_root(), path));
  http::set_header(request, "Accept", "application/json");
  http::PolicyOutcome out = http::send_with_policy(client, std::move(request), policy, CancelToken::never(), sleep);
  // No response at all means the request itself failed; an HTTP error status still has a response
  // and is handled next.
  if (!out.response) return std::unexpected(str_cat(kCfRequestError, out.error));
  http::Response& resp = *out.response;
  if (!resp.success()) {
    // An unreadable error body is dropped so that the status is still reported; a readable one
    // follows it after ": ".
    const std::string body = resp.body_error ? std::string() : http::body_text(resp);
    std::string text = str_cat(kCfStatusError, http::status_text(resp.status));
    if (!body.empty()) text += str_cat(": ", body);
    return std::unexpected(std::move(text));
  }
  // A success status does not prove the body arrived intact, so this is checked before handing it
  // over.
  if (resp.body_error) return std::unexpected(str_cat(kCfParseError, kCfDecodeFailure));
  return std::move(resp.body);
}

}  // namespace

std::expected<std::string, std::string> cf_api_get_body(std::string_view path) {
  return get_body(path, http::RequestPolicy::once(), {});
}

std::expected<std::string, std::string> cf_api_get_body_retried(std::string_view path, std::uint64_t attempts,
                                                                const http::SleepFn& sleep) {
  return get_body(path, http::RequestPolicy::documents(attempts), sleep);
}

}  // namespace tarnwick::curseforge
