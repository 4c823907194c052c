#pragma once
// The authlib-injector Java agent that an Ely.by launch runs with: found in the data folder, or
// fetched from the project's artifact host, then a public library mirror, then the code-hosting
// release feed.
//
// A jar is kept only when it opens as a ZIP archive whose entries all read back intact and whose
// manifest names a Premain-Class; when the metadata gives a SHA-256 checksum the bytes must match
// it. Downloads go through a temporary file beside the jar and a rename, so a broken transfer never
// leaves a file under the jar's name, and a cached jar that fails the check is fetched again.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/json.hpp"

namespace tarnwick::ely {

inline constexpr std::string_view authlib_meta_path = "/artifact/latest.json";
inline constexpr std::string_view authlib_mirror_meta_path = "/mirrors/authlib-injector/artifact/latest.json";
inline constexpr std::string_view authlib_release_path = "/repos/yushijinhun/authlib-injector/releases/latest";
// The domain the agent asks for the Ely.by authentication API.
inline constexpr std::string_view ely_agent_api_root = "ely.by";

struct AuthlibChecksums {
  std::optional<std::string> sha256;
};
TW_RECORD(AuthlibChecksums, sha256)

struct AuthlibArtifactMeta {
  std::string download_url;
  std::optional<AuthlibChecksums> checksums;
};
TW_RECORD(AuthlibArtifactMeta, download_url, checksums)
TW_RECORD_REQUIRED(AuthlibArtifactMeta, "download_url")

struct GithubReleaseAsset {
  std::string name;
  std::string browser_download_url;
};
TW_RECORD(GithubReleaseAsset, name, browser_download_url)
TW_RECORD_REQUIRED(GithubReleaseAsset, "name", "browser_download_url")

struct GithubRelease {
  std::vector<GithubReleaseAsset> assets;
};
TW_RECORD(GithubRelease, assets)
TW_RECORD_REQUIRED(GithubRelease, "assets")

// Where the agent comes from: the metadata addresses in the order they are tried, then the feed.
struct AuthlibSources {
  std::vector<std::string> meta;
  std::string release_feed;
};
// From the address table: the artifact host, the library mirror, the release feed.
AuthlibSources default_authlib_sources();

// 60 s in all, 15 s to connect, user agent "Tarnwick/1.0"; one client serves one provisioning.
http::Client authlib_http_client();

// GETs `url` into memory. Errors: "error sending request for url ({url}): {reason}",
// "authlib-injector download body: {reason}", "authlib-injector download {status}: {body}".
std::expected<std::string, std::string> download_authlib_injector_bytes(const http::Client& client,
                                                                        std::string_view url);

// The first asset whose lower-cased name ends with ".jar" and contains "authlib-injector".
std::optional<GithubReleaseAsset> pick_authlib_asset(const std::vector<GithubReleaseAsset>& assets);

// "<data>/authlib/authlib-injector.jar".
std::filesystem::path authlib_injector_jar(const std::filesystem::path& data_dir);

// True when `jar` opens as a ZIP whose entries all read intact and whose manifest has a non-empty
// Premain-Class.
bool is_usable_agent_jar(const std::filesystem::path& jar);

// The agent jar for an Ely.by launch: the kept one when it passes the check (no request then),
// else a fresh download. On success writes "[ElyAuth] Используется authlib-injector: {path}" to
// standard error. The error text is the reason alone; the launch words its own refusal around it.
// Calls run one at a time.
std::expected<std::filesystem::path, std::string> ensure_authlib_injector(
    const Folders& folders, const AuthlibSources& sources = default_authlib_sources());

// "-javaagent:{jar}=ely.by", the jar path written with "/" only.
std::string authlib_agent_argument(const std::filesystem::path& jar);

}  // namespace tarnwick::ely
