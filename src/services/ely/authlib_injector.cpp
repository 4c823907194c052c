#include "services/ely/authlib_injector.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/downloads/download_file.hpp"
#include "services/ely/client.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::ely {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kMetaLabel = "authlib-injector latest meta";
constexpr std::string_view kFeedLabel = "GitHub API latest release";
// A manifest larger than this is not an agent's manifest.
constexpr std::size_t kManifestLimit = 1 << 20;

std::string system_text(int err) { return std::generic_category().message(err); }

std::string not_sent(std::string_view url, std::string_view reason) {
  return text::fill("error sending request for url ({}): {}", url, reason);
}

std::string refused(std::string_view label, const http::Response& r) {
  return text::fill("{}: {} \u2014 {}", label, http::status_text(r.status), r.body_error ? "<no body>" : http::body_text(r));
}

// A 2xx answer read into T, or the error text of the metadata and feed requests.
template <class T>
std::expected<T, std::string> fetch_record(const http::Client& client, const std::string& url, std::string_view label) {
  auto sent = http::send(client, http::get(url));
  if (!sent) return std::unexpected(not_sent(url, sent.error()));
  if (!sent->success()) return std::unexpected(refused(label, *sent));
  if (sent->body_error) return std::unexpected(text::fill("Ошибка парсинга {}: {}", label, *sent->body_error));
  auto record = json::from_text<T>(http::body_text(*sent));
  if (!record) return std::unexpected(text::fill("Ошибка парсинга {}: {}", label, record.error()));
  return record;
}

bool begins_like_zip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K'; }

// The whole of `bytes` in a new file that has reached stable storage; the error text otherwise.
std::expected<void, std::string> write_new_file(const stdfs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_text(errno));
  int err = fs::write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    fs::remove_quietly(path);
    return std::unexpected(system_text(err));
  }
  return {};
}

// Does the manifest text name a Premain-Class? Header names are matched without regard to case,
// as the JVM reads them; continuation lines (starting with a blank) belong to the header above.
bool names_premain_class(std::string_view manifest) {
  std::size_t start = 0;
  while (start < manifest.size()) {
    std::size_t end = manifest.find('\n', start);
    if (end == std::string_view::npos) end = manifest.size();
    std::string_view line = manifest.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && text::to_lower(line.substr(0, colon)) == "premain-class" &&
        !text::trim(line.substr(colon + 1)).empty())
      return true;
    start = end + 1;
  }
  return false;
}

// What became of downloaded bytes: in place as the jar, refused (not a usable agent jar, or not
// the bytes the metadata's checksum names), or not written (the error text of the disk).
enum class Outcome { kept, not_a_jar, checksum_mismatch, write_failed };
struct Candidate {
  Outcome outcome;
  std::string error;
};

// Writes the bytes beside the jar, checks them there and renames them into place.
Candidate install_candidate(const stdfs::path& jar, const std::string& bytes, const std::optional<std::string>& sha256) {
  if (!begins_like_zip(bytes)) return {Outcome::not_a_jar, {}};
  if (sha256 && !text::ascii_iequals(text::trim(*sha256), hashing::sha256_hex(bytes))) return {Outcome::checksum_mismatch, {}};
  const stdfs::path temporary = downloads::temporary_download_path(jar);
  if (auto written = write_new_file(temporary, bytes); !written) return {Outcome::write_failed, written.error()};
  if (!is_usable_agent_jar(temporary)) {
    fs::remove_quietly(temporary);
    return {Outcome::not_a_jar, {}};
  }
  std::error_code ec;
  stdfs::rename(temporary, jar, ec);
  if (ec) {
    fs::remove_quietly(temporary);
    return {Outcome::write_failed, ec.message()};
  }
  return {Outcome::kept, {}};
}

std::string display_path(const stdfs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

stdfs::path use(const stdfs::path& jar) {
  const std::string line = text::fill("[ElyAuth] Используется authlib-injector: {}\n", display_path(jar));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return jar;
}

}  // namespace

AuthlibSources default_authlib_sources() {
  using services::Service;
  return {{services::service_url(Service::authlib_meta) + std::string(authlib_meta_path),
           services::service_url(Service::authlib_mirror) + std::string(authlib_mirror_meta_path)},
          services::service_url(Service::releases_api) + std::string(authlib_release_path)};
}

// The same settings as the sign-in requests' client.
http::Client authlib_http_client() { return session_client(); }

std::expected<std::string, std::string> download_authlib_injector_bytes(const http::Client& client,
                                                                        std::string_view url) {
  auto sent = http::send(client, http::get(std::string(url)));
  if (!sent) return std::unexpected(not_sent(url, sent.error()));
  if (!sent->success()) {
    return std::unexpected(text::fill("authlib-injector download {}: {}", http::status_text(sent->status),
                                      sent->body_error ? "<no body>" : http::body_text(*sent)));
  }
  if (sent->body_error) return std::unexpected(text::fill("authlib-injector download body: {}", *sent->body_error));
  return std::move(sent->body);
}

std::optional<GithubReleaseAsset> pick_authlib_asset(const std::vector<GithubReleaseAsset>& assets) {
  for (const GithubReleaseAsset& a : assets) {
    const std::string name = text::ascii_lower(a.name);
    if (name.ends_with(".jar") && name.find("authlib-injector") != std::string::npos) return a;
  }
  return std::nullopt;
}

stdfs::path authlib_injector_jar(const stdfs::path& data_dir) { return data_dir / "authlib" / "authlib-injector.jar"; }

bool is_usable_agent_jar(const stdfs::path& jar) {
  auto reader = zip::Reader::open(jar);
  if (!reader) return false;
  bool premain = false;
  for (;;) {
    auto entry = reader->next();
    if (!entry) return false;
    if (!*entry) break;
    const bool manifest = (*entry)->name == "META-INF/MANIFEST.MF";
    std::string content;
    // Every entry is read through, so a damaged one (CRC, short data) refuses the whole jar.
    auto read = reader->read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
      if (manifest) {
        if (content.size() + chunk.size() > kManifestLimit) return std::unexpected(std::string("manifest too large"));
        content.append(chunk);
      }
      return {};
    });
    if (!read) return false;
    if (manifest && names_premain_class(content)) premain = true;
  }
  return premain;
}

std::expected<stdfs::path, std::string> ensure_authlib_injector(const Folders& folders, const AuthlibSources& sources) {
  // One provisioning at a time: a launch that finds the kept jar bad must not delete the good one
  // another launch has just put in its place.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  auto data = settings::launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  const stdfs::path jar = authlib_injector_jar(*data);

  std::error_code ec;
  const auto status = stdfs::status(jar, ec);
  if (!ec && stdfs::exists(status)) {
    if (is_usable_agent_jar(jar)) return use(jar);
    fs::remove_quietly(jar);
  }
  stdfs::create_directories(jar.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());

  const http::Client client = authlib_http_client();
  std::string mirror_error = "no authlib-injector mirrors tried";
  for (const std::string& source : sources.meta) {
    auto meta = fetch_record<AuthlibArtifactMeta>(client, source, kMetaLabel);
    if (!meta) {
      mirror_error = meta.error();
      continue;
    }
    auto bytes = download_authlib_injector_bytes(client, meta->download_url);
    if (!bytes) {
      mirror_error = bytes.error();
      continue;
    }
    const std::optional<std::string> sha256 = meta->checksums ? meta->checksums->sha256 : std::nullopt;
    Candidate c = install_candidate(jar, *bytes, sha256);
    if (c.outcome == Outcome::kept) return use(jar);
    if (c.outcome == Outcome::write_failed) return std::unexpected(c.error);
    mirror_error = c.outcome == Outcome::checksum_mismatch
                       ? text::fill("Контрольная сумма файла с {} не совпадает с SHA-256 из метаданных.", source)
                       : text::fill("Скачанный файл с {} не является корректным JAR.", source);
  }

  auto feed_failure = [&](std::string feed_error) {
    return std::unexpected(
        text::fill("Не удалось скачать authlib-injector (зеркала: {}; GitHub: {})", mirror_error, feed_error));
  };
  auto release = fetch_record<GithubRelease>(client, sources.release_feed, kFeedLabel);
  if (!release) return feed_failure(release.error());
  auto asset = pick_authlib_asset(release->assets);
  if (!asset) return feed_failure("В релизе не найден authlib-injector.jar");
  auto bytes = download_authlib_injector_bytes(client, asset->browser_download_url);
  if (!bytes) return feed_failure(bytes.error());
  Candidate c = install_candidate(jar, *bytes, std::nullopt);
  if (c.outcome == Outcome::kept) return use(jar);
  if (c.outcome == Outcome::write_failed) return std::unexpected(c.error);
  return std::unexpected(std::string("Скачанный файл не является корректным JAR."));
}

std::string authlib_agent_argument(const stdfs::path& jar) {
  return text::fill("-javaagent:{}={}", display_path(jar), ely_agent_api_root);
}

}  // namespace tarnwick::ely
