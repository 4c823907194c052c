#include "services/install/library_jobs.hpp"

#include "core/hashing.hpp"
#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/install/library_select.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

std::expected<void, std::string> JarFetcher::fetch(const Jar& jar) const {
  std::optional<std::string> sha = jar.sha1;
  if (!sha && jar.ask_sidecar) {
    if (env.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
    sha = jar.sidecar.valid() ? jar.sidecar.get() : http::fetch_sha1_sidecar(ctx->client, jar.url, ctx->sleep);
  }
  auto r = downloads::download_file(
      env, ctx->client,
      {.url = jar.url, .target = jar.path, .progress_id = progress_id, .job_total = total,
       .max_attempts = kMaxAttempts, .counter = counter,
       .sha1 = sha ? std::optional<std::string_view>(*sha) : std::nullopt});
  if (!r) return std::unexpected(std::move(r.error()));
  // The file now at the target holds the hash it was checked against.
  if (hashes)
    if (auto checked = usable_sha1(sha)) hashes->remember(jar.path, std::move(*checked));
  // Unsigned wrap-around makes this a subtraction when more arrived than the listing said.
  if (count_listed && counter) counter->fetch_add(jar.listed_size - *r);
  return {};
}

std::expected<void, std::string> JarFetcher::unpack_or_refetch(const Jar& jar) const {
  if (zip::extract_jar_to_dir(jar.path, *jar.natives_dir)) return {};
  std::error_code ec;
  stdfs::remove(jar.path, ec);
  if (auto r = fetch(jar); !r) return r;
  return zip::extract_jar_to_dir(jar.path, *jar.natives_dir);
}

std::expected<void, std::string> JarFetcher::fetch_and_unpack(const Jar& jar) const {
  if (auto r = fetch(jar); !r) return r;
  if (!jar.natives_dir) return {};
  return unpack_or_refetch(jar);
}

void JarFetcher::count_present(const Jar& jar) const {
  if (count_listed && counter) counter->fetch_add(jar.listed_size);
}

std::optional<std::string> usable_sha1(const std::optional<std::string>& listed) {
  if (!listed) return std::nullopt;
  const std::string_view sha = text::trim(*listed);
  if (sha.size() != 40 || sha.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
  return text::ascii_lower(sha);
}

bool JarFetcher::known_good(const Jar& jar, const std::string& listed) const {
  if (!hashes) return false;
  auto known = hashes->known_sha1(jar.path);
  return known && *known == listed;
}

std::expected<void, std::string> JarFetcher::verify_or_refetch(const Jar& jar, const std::string& listed) const {
  if (env.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
  auto have = hashes ? hashes->sha1_of(jar.path, {.trust_cache = false}) : hashing::compute_file_sha1(jar.path);
  if (have && *have == listed) {
    if (jar.natives_dir) return unpack_or_refetch(jar);
    count_present(jar);
    return {};
  }
  // Damaged or unreadable: the listed file takes its place.
  std::error_code ec;
  stdfs::remove(jar.path, ec);
  if (hashes) hashes->forget(jar.path);
  return fetch_and_unpack(jar);
}

std::shared_future<std::optional<std::string>> prefetch_sidecar(const InstallContext& ctx, std::string url) {
  return std::async(std::launch::async, [&ctx, url = std::move(url)] {
           return http::fetch_sha1_sidecar(ctx.client, url, ctx.sleep);
         }).share();
}

JarFetcher in_group(JarFetcher fetcher, const TaskGroup& group) {
  fetcher.env.cancel.group = group.abort_bit();
  return fetcher;
}

void submit_jar(TaskGroup& group, const JarFetcher& fetcher, Jar jar) {
  std::error_code ec;
  const std::uint64_t weight = jar.listed_size;
  if (!stdfs::exists(jar.path, ec)) {
    group.submit([fetcher, jar] { return fetcher.fetch_and_unpack(jar); }, weight);
    return;
  }
  if (auto listed = usable_sha1(jar.sha1); listed && !fetcher.known_good(jar, *listed)) {
    group.submit([fetcher, jar, listed = std::move(*listed)] { return fetcher.verify_or_refetch(jar, listed); }, weight);
    return;
  }
  if (jar.natives_dir && !zip::extract_jar_to_dir(jar.path, *jar.natives_dir)) {
    // Counted once the fresh copy arrives.
    group.submit([fetcher, jar] { return fetcher.unpack_or_refetch(jar); }, weight);
    return;
  }
  fetcher.count_present(jar);
}

void submit_game_libraries(TaskGroup& group, const JarFetcher& fetcher, const versions::VersionDetail& detail,
                           const stdfs::path& libraries, const stdfs::path& natives_root, std::string_view game_version,
                           std::string_view os) {
  auto step = [&](const versions::Library& lib, const versions::LibraryArtifact& a, bool natives) {
    auto rel = fs::make_safe_relative(a.path);
    if (!rel) return;  // an absolute or escaping path is never used
    Jar j{a.url, a.sha1, rel->under(libraries), std::nullopt, a.size};
    if (natives) j.natives_dir = natives_dir_for_library(natives_root, game_version, lib.name, a.path);
    submit_jar(group, fetcher, std::move(j));
  };
  for (const auto& lib : detail.libraries) {
    if (group.failed()) break;
    if (!library_rules_allow(lib, os)) continue;
    if (lib.downloads.artifact) step(lib, *lib.downloads.artifact, is_natives_jar_path(lib.downloads.artifact->path));
    if (auto native = find_native_classifier_artifact(lib, os)) step(lib, *native, true);
  }
}

}  // namespace tarnwick::install
