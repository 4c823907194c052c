#pragma once
// The library and natives jars of an install, fetched through the install's TaskGroup: each jar
// is checked by its listed SHA-1 or its repository's ".sha1" sidecar, and a natives jar is unpacked
// (a jar that will not unpack is fetched once more; a second failure is the install's). A jar
// already on disk whose SHA-1 is listed is kept only when it matches (the install's hash cache
// answers for files unchanged since they were last hashed); one that differs is fetched again. A jar
// with no usable hash, fetched or present, is kept only when it reads as a ZIP.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "services/downloads/download_file.hpp"
#include "services/install/context.hpp"
#include "services/install/hash_cache.hpp"
#include "services/install/task_group.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::install {

// One library or natives jar.
struct Jar {
  std::string url;
  std::optional<std::string> sha1;  // none: the sidecar is asked (a missing one means no check)
  std::filesystem::path path;
  std::optional<std::filesystem::path> natives_dir;  // unpacked here when set
  std::uint64_t listed_size = 0;
  bool ask_sidecar = true;  // false: without a listed SHA-1 the file is taken unchecked
  // The sidecar's answer when it was asked ahead (see prefetch_sidecar); else it is asked here.
  std::shared_future<std::optional<std::string>> sidecar;
  // A present jar without a listed SHA-1 is held to its sidecar's hash too (the loaders' libraries,
  // which list none); otherwise only to being an archive.
  bool check_present_by_sidecar = false;
};

// Starts asking the ".sha1" sidecar of `url` at once, beside the work that comes before its jar.
std::shared_future<std::optional<std::string>> prefetch_sidecar(const InstallContext& ctx, std::string url);

// What every jar of one install shares.
struct JarFetcher {
  const InstallContext* ctx = nullptr;
  downloads::DownloadEnv env;
  std::string progress_id;
  std::uint64_t total = 0;
  downloads::ByteCounter counter;
  // A finished (or present) jar brings its share of the counter to its listed size: the counter then
  // holds the listed sizes of the finished files plus the bytes in flight.
  bool count_listed = false;
  // The SHA-1s of present files; without one every present jar with a listed SHA-1 is hashed.
  std::shared_ptr<FileHashCache> hashes;

  std::expected<void, std::string> fetch(const Jar& jar) const;
  std::expected<void, std::string> unpack_or_refetch(const Jar& jar) const;
  std::expected<void, std::string> fetch_and_unpack(const Jar& jar) const;
  // Counts a jar that needs no transfer.
  void count_present(const Jar& jar) const;
  // A present jar found sound: counted (a natives jar: unpacked, fetched again when that fails).
  std::expected<void, std::string> keep_present(const Jar& jar) const;
  // A present jar found unsound: removed and fetched again.
  std::expected<void, std::string> refetch(const Jar& jar) const;
  // A present jar: hashed against `listed`, kept (and unpacked) when it matches, else fetched again.
  std::expected<void, std::string> verify_or_refetch(const Jar& jar, const std::string& listed) const;
  // A present jar without a listed SHA-1: held to its sidecar's hash when it asks for that and one
  // can be had, else kept only when it reads as an archive; fetched again otherwise.
  std::expected<void, std::string> check_present(const Jar& jar) const;
  // The listed SHA-1, or the sidecar's answer when the jar asks for one.
  std::optional<std::string> expected_sha1(const Jar& jar) const;
  // Whether the cache already vouches that the present jar holds `listed`.
  bool known_good(const Jar& jar, const std::string& listed) const;
};

// A listed SHA-1 in the form hashes are compared in (40 lower-case digits), or nothing when the
// listing holds no usable one.
std::optional<std::string> usable_sha1(const std::optional<std::string>& listed);

// A fetcher whose downloads also stop when a task of `group` fails.
JarFetcher in_group(JarFetcher fetcher, const TaskGroup& group);

// Removes the download temporaries that writers no longer running (an install killed mid-transfer)
// left in what an install of `version_ids` writes: the libraries, the assets, those versions'
// folders and their client jars' names in the game folder. A running writer's stay.
void sweep_dead_partials(const std::filesystem::path& game_dir, std::initializer_list<std::string_view> version_ids);

// Submits every jar of the allowed libraries of `detail` that is not present yet (an artifact, then
// its natives); a present natives jar is unpacked again, and fetched again when that fails.
// Artifact paths that would leave the libraries folder are never used.
void submit_game_libraries(TaskGroup& group, const JarFetcher& fetcher, const versions::VersionDetail& detail,
                           const std::filesystem::path& libraries, const std::filesystem::path& natives_root,
                           std::string_view game_version, std::string_view os);

// Submits one jar unless it is present and sound (then counted, and unpacked when it is a natives
// jar). A present jar with a listed SHA-1 that the cache cannot vouch for is hashed in a task.
// Tasks are weighed by the jar's listed size: the largest start first.
void submit_jar(TaskGroup& group, const JarFetcher& fetcher, Jar jar);

}  // namespace tarnwick::install
