#pragma once
// What every Modrinth API request shares: the API base, the user agent, the records Modrinth's
// answers are read into, and the one JSON GET with its three error texts.
//
//   ContentContext ctx = default_content_context(folders);
//   auto v = modrinth_get_json<ModrinthVersion>(ctx.client, ctx.api_base + "/version/abc", "получение версии");
//
// Every request makes one attempt with the Modrinth user agent set on the request itself (it
// replaces the client's browser-like one), sends no Accept header, and counts only 2xx as success;
// a failed answer's body is left unread.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/str_cat.hpp"
#include "core/text_fetch.hpp"

namespace tarnwick::modrinth {

// The contact address in the user agent.
inline constexpr std::string_view modrinth_contact_email = "support@pellmore.com";
inline constexpr std::string_view modrinth_user_agent = "Tarnwick/2.0.0 (support@pellmore.com)";

// The Modrinth API origin of the address table followed by "/v2".
std::string modrinth_api_base();

// What the content commands work with: the folders, one client for the whole command, the retry
// wait of the file downloads (empty: the real wait) and the Modrinth API base.
struct ContentContext {
  Folders folders;
  http::Client client;
  http::SleepFn sleep;
  std::string api_base;
};
ContentContext default_content_context(const Folders& folders);

struct ModrinthFileHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
};
TW_RECORD(ModrinthFileHashes, sha1, sha512)

// Modrinth's documented version file has no `id`, and answers of most routes until 2025 carry none;
// newer answers of some routes add one.
struct ModrinthVersionFile {
  std::optional<std::string> id;
  std::string url;
  std::string filename;
  bool primary = false;
  ModrinthFileHashes hashes;
};
TW_RECORD(ModrinthVersionFile, id, url, filename, primary, hashes)
TW_RECORD_REQUIRED(ModrinthVersionFile, "url", "filename")

struct ModrinthDependency {
  std::optional<std::string> version_id;
  std::optional<std::string> project_id;
  std::optional<std::string> file_name;
  std::string dependency_type;
};
TW_RECORD(ModrinthDependency, version_id, project_id, file_name, dependency_type)
TW_RECORD_REQUIRED(ModrinthDependency, "dependency_type")

struct ModrinthVersion {
  std::string id;
  std::string project_id;
  std::string name;
  std::string version_number;
  std::vector<ModrinthDependency> dependencies;
  std::vector<ModrinthVersionFile> files;
};
TW_RECORD(ModrinthVersion, id, project_id, name, version_number, dependencies, files)
TW_RECORD_REQUIRED(ModrinthVersion, "id", "project_id")

// The body of a lookup by file hash (POST /version_files).
struct ModrinthHashesRequest {
  std::vector<std::string> hashes;
  std::string algorithm = "sha1";
};
TW_RECORD(ModrinthHashesRequest, hashes, algorithm)

// The version's main file: the first marked primary, else the first; none without files.
const ModrinthVersionFile* chosen_file(const ModrinthVersion& v);

// A request under the Modrinth rules: the user agent set, no Accept header.
http::Request modrinth_request(std::string method, std::string url);

// One Modrinth request and its answer's body, or the error text beginning with `context`:
// "<context>: сеть: …" (no answer), "<context>: Modrinth HTTP 404 Not Found" (body unread),
// "<context>: ошибка разбора JSON: …" (the body broke off).
std::expected<std::string, std::string> modrinth_send(const http::Client& client, const http::Request& request,
                                                      std::string_view context);

// The body read as T; a body that is not T fails with "<context>: ошибка разбора JSON: …".
template <class T>
std::expected<T, std::string> decode_modrinth_answer(std::expected<std::string, std::string> body,
                                                     std::string_view context) {
  if (!body) return std::unexpected(std::move(body.error()));
  auto value = json::from_text<T>(*body);
  if (!value) return std::unexpected(str_cat(context, ": ошибка разбора JSON: ", value.error()));
  return value;
}

// POST <api base>/version_files for one batch of SHA-1 texts, sent with `user_agent`: each hash Modrinth
// knows with its version, read as `Version`. Errors: "Modrinth version_files: сеть: …" (no answer),
// "Modrinth version_files: HTTP <status>" (body unread), "Modrinth version_files: JSON: …" (the body
// broke off or is not such an object).
template <class Version>
std::expected<std::map<std::string, Version>, std::string> lookup_versions_by_sha1(const http::Client& client,
                                                                                   std::string api_base,
                                                                                   std::string_view user_agent,
                                                                                   std::vector<std::string> hashes) {
  http::Request rq = modrinth_request("POST", std::move(api_base) + "/version_files");
  http::set_header(rq, "User-Agent", user_agent);
  http::set_header(rq, "Content-Type", "application/json");
  rq.body = json::to_compact(ModrinthHashesRequest{std::move(hashes), "sha1"});
  auto resp = http::send(client, rq);
  if (!resp) return std::unexpected(str_cat("Modrinth version_files: сеть: ", resp.error()));
  if (!resp->success()) return std::unexpected(str_cat("Modrinth version_files: HTTP ", http::status_text(resp->status)));
  if (resp->body_error) return std::unexpected(str_cat("Modrinth version_files: JSON: ", *resp->body_error));
  auto versions = json::from_text<std::map<std::string, Version>>(resp->body);
  if (!versions) return std::unexpected(str_cat("Modrinth version_files: JSON: ", versions.error()));
  return std::move(*versions);
}

template <class T>
std::expected<T, std::string> modrinth_get_json(const http::Client& client, std::string url, std::string_view context) {
  return decode_modrinth_answer<T>(modrinth_send(client, modrinth_request("GET", std::move(url)), context), context);
}

}  // namespace tarnwick::modrinth
