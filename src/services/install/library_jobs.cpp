#include "services/install/library_jobs.hpp"

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/safe_path.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "services/install/library_select.hpp"

namespace tarnwick::install {

namespace stdfs = std::filesystem;

std::optional<std::string> JarFetcher::expected_sha1(const Jar& jar) const {
  if (jar.sha1 || !jar.ask_sidecar) return jar.sha1;
  return jar.sidecar.valid() ? jar.sidecar.get() : http::fetch_sha1_sidecar(ctx->client, jar.url, ctx->sleep);
}

namespace {

// A jar nobody vouched for by hash must at least be an archive: a portal's page or an error text
// served with 200 is never kept in its place.
std::expected<void, std::string> keep_only_if_archive(const Jar& jar, FileHashCache* hashes) {
  auto readable = zip::check_readable(jar.path);
  if (readable) return {};
  std::error_code ec;
  stdfs::remove(jar.path, ec);
  if (hashes) hashes->forget(jar.path);
  return std::unexpected(text::fill("Файл не является jar-архивом: {} (загружен с {}): {}", fs::display(jar.path),
                                    jar.url, readable.error()));
}

}  // namespace

std::expected<void, std::string> JarFetcher::fetch(const Jar& jar) const {
  if (!jar.sha1 && jar.ask_sidecar && env.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
  const std::optional<std::string> sha = expected_sha1(jar);
  auto r = downloads::download_file(
      env, ctx->client,
      {.url = jar.url, .target = jar.path, .progress_id = progress_id, .job_total = total,
       .policy = http::RequestPolicy::files(kMaxAttempts), .counter = counter,
       .sha1 = sha ? std::optional<std::string_view>(*sha) : std::nullopt});
  if (!r) return std::unexpected(std::move(r.error()));
  // The file now at the target holds the hash it was checked against.
  if (auto checked = usable_sha1(sha)) {
    if (hashes) hashes->remember(jar.path, std::move(*checked));
  } else if (!jar.natives_dir) {
    // (A natives jar proves itself by unpacking, with one more fetch when it does not.)
    if (auto whole = keep_only_if_archive(jar, hashes.get()); !whole) return whole;
  }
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
  if (have && *have == listed) return keep_present(jar);
  // Damaged or unreadable: the listed file takes its place.
  return refetch(jar);
}

std::expected<void, std::string> JarFetcher::keep_present(const Jar& jar) const {
  if (jar.natives_dir) return unpack_or_refetch(jar);
  count_present(jar);
  return {};
}

std::expected<void, std::string> JarFetcher::refetch(const Jar& jar) const {
  std::error_code ec;
  stdfs::remove(jar.path, ec);
  if (hashes) hashes->forget(jar.path);
  return fetch_and_unpack(jar);
}

std::expected<void, std::string> JarFetcher::check_present(const Jar& jar) const {
  if (env.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
  if (auto published = jar.check_present_by_sidecar ? usable_sha1(expected_sha1(jar)) : std::nullopt) {
    Jar checked = jar;
    checked.sha1 = *published;
    if (!known_good(checked, *published)) return verify_or_refetch(checked, *published);
    return keep_present(checked);
  }
  // No hash to hold it to: kept when it reads as an archive, fetched again when it does not.
  if (zip::check_readable(jar.path)) return keep_present(jar);
  return refetch(jar);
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
  auto listed = usable_sha1(jar.sha1);
  if (!listed) {
    // Held to the repository's sidecar, or else to being an archive at all.
    group.submit([fetcher, jar] { return fetcher.check_present(jar); }, weight);
    return;
  }
  if (!fetcher.known_good(jar, *listed)) {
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

void sweep_dead_partials(const stdfs::path& game_dir, std::initializer_list<std::string_view> version_ids) {
  // A download's temporary is "<name>.part-<pid>-<n>"; an unpacked entry's or a replaced text's
  // "<name>.tmp-<pid>-<n>".
  std::vector<stdfs::path> folders{game_dir / "libraries", game_dir / "assets"};
  for (std::string_view id : version_ids)
    if (fs::make_safe_relative(id)) folders.push_back(game_dir / "versions" / std::string(id));
  for (const auto& folder : folders)
    for (std::string_view marker : {".part-", ".tmp-"}) fs::remove_files_of_dead_writers_below(folder, marker);
  for (std::string_view id : version_ids)
    if (fs::make_safe_relative(id)) fs::remove_files_of_dead_writers(game_dir, str_cat(id, ".part-"));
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
