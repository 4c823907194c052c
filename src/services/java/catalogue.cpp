/*
 * Turns a component name into its file manifest with two plain GET requests, both sent through
 * fetch_json, which checks and parses the answer. The first fetches the index, select_manifest_url
 * picks the manifest's address from it for the host platform, and the second fetches that address.
 * The first step that fails ends the lookup, and its text is handed up unchanged.
 */
#include "services/java/catalogue.hpp"

#include <iostream>

#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "platform/java_platform.hpp"

namespace tarnwick::java {

namespace {

// The checks run in the order things can go wrong: no answer at all, an error status, a body that
// broke off, then text that does not parse as T. A 404 page is therefore reported by its status
// and not as bad JSON.
template <class T>
std::expected<T, std::string> fetch_json(const http::Client& client, const std::string& url) {
  auto resp = http::send(client, http::get(url));
  if (!resp) return std::unexpected(text::fill("Ошибка запроса {}: {}", url, resp.error()));
  if (resp->status >= 400 && resp->status <= 599)
    return std::unexpected(text::fill("HTTP {} для {}", http::status_text(resp->status), url));
  if (resp->body_error) return std::unexpected(text::fill("Ошибка чтения ответа {}: {}", url, *resp->body_error));
  auto parsed = json::from_text<T>(resp->body);
  if (!parsed) return std::unexpected(text::fill("Ошибка разбора ответа {}: {}", url, parsed.error()));
  return parsed;
}

}  // namespace

http::ClientConfig java_runtime_client_config() {
  http::ClientConfig c;
  c.total_timeout = std::chrono::seconds(300);
  c.connect_timeout = std::chrono::seconds(30);
  c.user_agent = "Tarnwick/1.0";
  return c;
}

http::Client java_runtime_http_client() { return http::Client(java_runtime_client_config()); }

void DiagnosticLog::say(std::string_view line) const {
  // Copies of a log share one mutex. It is held while the sink runs, so a sink must not call say
  // on the same log.
  std::lock_guard lock(*mutex_);
  if (sink_) sink_(line);
  else std::cerr << line << std::endl;
}

RuntimeSource default_runtime_source() {
  return RuntimeSource{java_runtime_http_client(), services::service_url(services::Service::game_meta), {}, {}};
}

std::expected<std::string, std::string> select_manifest_url(const JavaIndex& index, std::string_view component) {
  const std::string_view key = platform::host_java.index_key;
  auto not_found = [&] { return std::unexpected(text::fill("Java не найдена для {}/{}", key, component)); };
  auto platform_map = index.find(std::string(key));
  if (platform_map == index.end()) return not_found();
  auto builds = platform_map->second.find(std::string(component));
  // An empty list counts as not found, which is what makes front() valid below.
  if (builds == platform_map->second.end() || builds->second.empty()) return not_found();
  return builds->second.front().manifest.url;
}

std::expected<FileManifest, std::string> fetch_java_runtime_manifest(const RuntimeSource& source,
                                                                     std::string_view component) {
  auto index = fetch_json<JavaIndex>(source.client, source.origin + std::string(kRuntimeIndexPath));
  if (!index) return std::unexpected(std::move(index.error()));
  auto url = select_manifest_url(*index, component);
  if (!url) return std::unexpected(std::move(url.error()));
  return fetch_json<FileManifest>(source.client, *url);
}

}  // namespace tarnwick::java
