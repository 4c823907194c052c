/*
 * Compares a profile's content files with what Modrinth and CurseForge know of them, and answers
 * either the updates on offer or the files that do not fit the game version and loader; a separate
 * command downloads chosen updates and removes what they replace. A check settles version, loader
 * and folder, digests the files, asks both services and joins the answers by file key. That key is
 * the file name without its disabled suffix, so it stands for the file in either state. Modrinth's
 * rows win over CurseForge's for the same key, and one service failing does not stop the other.
 */
#include "services/modrinth/updates.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <type_traits>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <set>
#include <system_error>

#include "core/fs_faults.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/downloads/modrinth_file.hpp"
#include "services/modrinth/dependencies.hpp"
#include "services/modrinth/jar_compat.hpp"
#include "services/profiles/content.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::modrinth {

namespace stdfs = std::filesystem;

namespace {

// One digest for each service: Modrinth is asked by SHA-1, CurseForge by fingerprint.
struct FileDigests {
  std::string sha1;
  std::uint32_t fingerprint = 0;
};

// The SHA-1 and fingerprint of one file from one read in large blocks, or the system's error text.
// Each block goes to SHA-1 and is then stripped in place, so `scratch` ends up holding only the
// fingerprint's kept bytes (whose count the fingerprint needs before its first byte).
std::expected<FileDigests, std::string> digest_file(const stdfs::path& p, std::vector<unsigned char>& scratch) {
  // 1 MiB, the most that one read asks for and the free space the buffer must have before each
  // read.
  constexpr std::size_t block = 1 << 20;
  if (auto ec = fs::faults::check(fs::faults::Op::read, p)) return std::unexpected(ec.message());
  // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::generic_category().message(errno));
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  struct stat st {};
  // Room for the whole file plus one block, so that the last read, which returns 0, still has a
  // full block free. A 3 MiB file gets 4 MiB. Where fstat fails or reports no size, one block is
  // the start and the loop grows it.
  std::size_t want = block;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) want += static_cast<std::size_t>(st.st_size);
  // The buffer is never shrunk: the caller passes the same one for each file, so it settles at the
  // size the largest file needed.
  if (scratch.size() < want) scratch.resize(want);
  hashing::StreamHash sha1(hashing::Algorithm::sha1);
  std::size_t kept = 0;
  for (;;) {
    // The size from fstat is only a hint, as the file may grow while it is read. Resizing can move
    // the buffer, so `at` must be computed after it.
    if (scratch.size() - kept < block) scratch.resize(std::max(scratch.size() * 2, kept + block));
    unsigned char* at = scratch.data() + kept;
    const ssize_t n = ::read(fd, at, block);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any byte came, so the same read is simply repeated.
      if (errno == EINTR) continue;
      // close() may overwrite errno, so the read's error is saved first.
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::generic_category().message(err));
    }
    const auto got = static_cast<std::size_t>(n);
    sha1.update(std::string_view(reinterpret_cast<const char*>(at), got));
    // Source and destination are the same address, and the count returned is what was kept. If
    // 1000 bytes are read and 40 dropped, `kept` grows by 960 and the next read lands right behind
    // them.
    kept += fingerprint_strip(at, got, at);
  }
  ::close(fd);
  FingerprintHash fingerprint(kept);
  fingerprint.feed_kept(scratch.data(), kept);
  return FileDigests{sha1.hex(), fingerprint.finish()};
}

// At most this many requests of one check are in flight at once.
constexpr std::size_t requests_in_flight = 8;

// Runs job(0) … job(count - 1), up to `requests_in_flight` at once, and answers their results in
// index order. Where no thread can be started the jobs run one after another on this one.
template <class Job>
auto run_together(std::size_t count, const Job& job) {
  using Result = std::invoke_result_t<const Job&, std::size_t>;
  // Optional slots spare Result a default constructor. The vector keeps its size while the workers
  // run and each slot is written by one worker, so no lock is needed.
  std::vector<std::optional<Result>> results(count);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // The atomic increment gives each index to exactly one worker. A worker stops at its first
    // index past the end, so `next` finishes above `count`.
    for (std::size_t i = next++; i < count; i = next++) results[i].emplace(job(i));
  };
  std::vector<std::future<void>> workers;
  // Counting starts at 1 because the calling thread works too: 3 jobs start two helpers, 20 jobs
  // start seven, and one job or none starts no helper.
  for (std::size_t w = 1; w < std::min(count, requests_in_flight); ++w)
    workers.push_back(std::async(std::launch::async | std::launch::deferred, worker));
  worker();
  // Waits for jobs still running on other threads. A deferred worker runs here instead and finds
  // no index left. An exception thrown by a job on a helper comes out of get().
  for (auto& w : workers) w.get();
  std::vector<Result> out;
  out.reserve(count);
  // All workers have finished by now and each index was handed out, so each slot holds a value.
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

// Falls back to the id only when the number is empty; a number of blanks is kept as it is.
std::string or_id(std::string_view number, std::string_view id) { return std::string(number.empty() ? id : number); }

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// A key with no recorded state counts as enabled, which is also the result for each file when the
// states could not be listed.
bool enabled_of(const EnabledStates& enabled, std::string_view key) {
  auto it = enabled.find(key);
  return it == enabled.end() || it->second;
}

}  // namespace

// Updates are applied in the order given. The first failure ends the call with its error; the
// updates before it stay applied, and their count is not reported.
std::expected<std::uint64_t, std::string> apply_profile_content_updates(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category,
    const std::vector<ApplyProfileContentUpdate>& updates) {
  // Answered before the category or the profile is looked at, so an empty list succeeds even with
  // an unknown category.
  if (updates.empty()) return 0;
  auto type = category_to_content_type(category);
  if (!type) return std::unexpected(std::move(type.error()));
  auto folder_name = content_category_folder(category);
  if (!folder_name) return std::unexpected(std::move(folder_name.error()));
  auto profile = profiles::existing_profile_dir(ctx.folders, profile_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  // Every name is looked at before anything is made or fetched.
  for (const auto& u : updates) {
    if (auto ok = check_content_file_name(u.filename); !ok) return std::unexpected(std::move(ok.error()));
    // A blank latest name is allowed: it means that the file keeps its current name.
    if (!text::is_blank(u.latestFilename)) {
      if (auto ok = check_content_file_name(u.latestFilename); !ok) return std::unexpected(std::move(ok.error()));
    }
  }
  const stdfs::path folder = *profile / std::string(*folder_name);
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  // An existing folder is no error for create_directories. The fault check can add an error to
  // `ec` but does not clear one.
  if (auto f = fs::faults::check(fs::faults::Op::create, folder)) ec = f;
  if (ec) return std::unexpected(str_cat("Не удалось создать папку '", *folder_name, "': ", ec.message()));

  std::uint64_t applied = 0;
  for (const auto& u : updates) {
    const std::string& new_name = text::is_blank(u.latestFilename) ? u.filename : u.latestFilename;
    // The suffix is taken off before it is put back, so it cannot be doubled: "a.jar.disabled"
    // gives the base "a.jar", and the target is "a.jar" when enabled, "a.jar.disabled" when not.
    const std::string base = strip_disabled_suffix(new_name);
    const std::string target_name = u.enabled ? base : base + std::string(disabled_suffix);
    // The name built here can differ by its suffix from the ones checked in the first pass, so it
    // is checked in its own right.
    if (auto ok = check_content_file_name(target_name); !ok) return std::unexpected(std::move(ok.error()));
    const stdfs::path target = folder / target_name;
    const std::optional<std::string_view> sha1 =
        u.latestSha1 ? std::optional<std::string_view>(*u.latestSha1) : std::nullopt;
    auto got = download_modrinth_file_into(ctx, *type, {u.latestUrl, target_name, sha1, std::nullopt}, profile_id);
    if (!got) return std::unexpected(std::move(got.error()));
    // The old file is looked for only once the new one is in place. Without the comparison with
    // `target`, an update that keeps its name would delete the file just downloaded.
    if (auto old = profiles::find_content_file(folder, u.filename); old && *old != target) {
      std::error_code rm;
      // symlink_status does not follow links, so a symbolic link is left alone. A failed removal
      // stays in `rm` and the update still counts as applied.
      if (stdfs::is_regular_file(stdfs::symlink_status(*old, rm))) stdfs::remove(*old, rm);
    }
    // The new name in the opposite state. After an enabled "a.jar" is written, a leftover
    // "a.jar.disabled" would be a second file with the same key, so it is removed.
    const stdfs::path other = folder / (u.enabled ? base + std::string(disabled_suffix) : base);
    std::error_code rm;
    if (stdfs::is_regular_file(stdfs::symlink_status(other, rm))) stdfs::remove(other, rm);
    ++applied;
  }
  return applied;
}

std::expected<ContentCheck, std::string> prepare_content_check(const Folders& folders, std::string_view profile_id,
                                                               std::string_view category) {
  auto cfg = load_profile_config_checked(folders, profile_id);
  if (!cfg) return std::unexpected(std::move(cfg.error()));
  ContentCheck out;
  out.game_version = trimmed(cfg->game_version);
  // Both the Modrinth update query and the fit tests are made against this version, so a blank one
  // ends the check here.
  if (out.game_version.empty()) return std::unexpected(std::string("В сборке не указана версия Minecraft."));
  out.loader = text::to_lower(text::trim(cfg->loader));
  auto folder_name = content_category_folder(category);
  if (!folder_name) return std::unexpected(std::move(folder_name.error()));
  auto profile = settings::resolve_profile_dir(folders, profile_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  stdfs::path folder = *profile / std::string(*folder_name);
  std::error_code ec;
  // A missing folder is not an error: `folder` stays empty, and both checks then answer an empty
  // list.
  if (stdfs::is_directory(folder, ec)) out.folder = std::move(folder);
  return out;
}

// All or nothing: the first file that cannot be read fails the scan and the digests taken so far
// are dropped.
std::expected<ScannedContent, ScanFailure> scan_content_folder(const stdfs::path& dir) {
  auto files = list_content_files(dir);
  // A failure carries two texts because the update check reports it once under Modrinth and once
  // under CurseForge. When the listing itself fails both are the same.
  if (!files) return std::unexpected(ScanFailure{files.error(), files.error()});
  ScannedContent out;
  std::vector<unsigned char> scratch;
  for (const auto& f : *files) {
    auto digests = digest_file(f, scratch);
    if (!digests) {
      return std::unexpected(ScanFailure{str_cat("Не удалось прочитать файл '", f.string(), "' для SHA1: ", digests.error()),
                                         str_cat("Ошибка чтения файла ", f.string(), ": ", digests.error())});
    }
    // "a.jar" and "a.jar.disabled" give the same key, which is how findings are matched whatever
    // state the file is in.
    std::string key = strip_disabled_suffix(f.filename().native());
    const std::uint32_t fp = digests->fingerprint;
    out.hashes.put(key, std::move(digests->sha1));
    out.fingerprints.put(key, fp);
    // The key is moved out last, after both lists have used it. Of two files with the same
    // fingerprint, the later one's name is kept.
    out.names_by_print.insert_or_assign(fp, std::move(key));
  }
  return out;
}

// Serves both questions, with `path` choosing which one is asked. The answer is keyed by hash, and
// a hash that Modrinth does not know has no entry in it.
std::expected<VersionsByHash, std::string> post_modrinth_version_files(const ContentContext& ctx, std::string_view path,
                                                                       const ModrinthUpdateRequest& body,
                                                                       std::string_view label) {
  http::Request rq = modrinth_request("POST", str_cat(ctx.api_base, "/", path));
  http::set_header(rq, "Content-Type", "application/json");
  rq.body = json::to_compact(body);
  return decode_modrinth_answer<VersionsByHash>(modrinth_send(ctx.client, rq, label), label);
}

std::expected<ModrinthContentLookup, std::string> lookup_installed_modrinth_versions(
    const ContentContext& ctx, const stdfs::path& dir, const InstalledHashes& hashes, std::string_view category,
    std::string_view loader, std::string_view game_version) {
  ModrinthContentLookup out;
  // No hashes means no request, and a result with empty `hashes`, which the checks take as nothing
  // left to compare.
  if (hashes.empty()) return out;
  out.hashes = hashes;
  // The states are listed before any request, so a folder that cannot be listed fails the lookup
  // without touching the network.
  auto enabled = list_content_enabled_states(dir);
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  out.enabled = std::move(*enabled);
  std::vector<std::string> all;
  for (const auto& [key, sha1] : hashes.entries) all.push_back(sha1);
  std::vector<std::string> loaders;
  // Only mods are filtered by loader; for other categories the list sent is empty.
  if (category == "mods") loaders = loaders_of_build(loader);
  // Two lookups per batch (identify, then the newer versions), all independent of each other: they
  // go out together and are read back in the order they would have been sent one by one, so the
  // first failure in that order is the one reported and a later batch's answer wins for a hash
  // asked twice.
  const std::size_t batches = (all.size() + modrinth_hash_batch - 1) / modrinth_hash_batch;
  // Even jobs identify a batch and odd jobs ask for its newer versions. Were the batch size 100,
  // 250 hashes would make 3 batches and 6 jobs, and job 5 would ask for updates of hashes 200 to
  // 249, since 5 / 2 is 2.
  auto answers = run_together(2 * batches, [&](std::size_t job) {
    const std::size_t at = (job / 2) * modrinth_hash_batch;
    std::vector<std::string> batch(all.begin() + static_cast<std::ptrdiff_t>(at),
                                   all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + modrinth_hash_batch)));
    if (job % 2 == 0)
      return post_modrinth_version_files(ctx, "version_files", {std::move(batch), "sha1", {}, {}},
                                         "идентификация файлов Modrinth");
    return post_modrinth_version_files(ctx, "version_files/update",
                                       {std::move(batch), "sha1", loaders, {std::string(game_version)}},
                                       "проверка обновлений Modrinth");
  });
  for (std::size_t job = 0; job < answers.size(); ++job) {
    auto& answer = answers[job];
    if (!answer) return std::unexpected(std::move(answer.error()));
    // The same parity as in the job: even answers say what is installed, odd ones what is newest.
    // One failed answer drops both maps, so a caller never sees one half filled without the other.
    VersionsByHash& into = job % 2 == 0 ? out.current : out.latest;
    for (auto& [h, v] : *answer) into.insert_or_assign(h, std::move(v));
  }
  return out;
}

// Names made only of blanks count as missing. The result is also the key by which rows are sorted,
// so it is trimmed.
std::string modrinth_version_title(const ModrinthVersion& v) {
  if (!text::is_blank(v.name)) return trimmed(v.name);
  if (!text::is_blank(v.version_number)) return trimmed(v.version_number);
  return v.project_id;
}

// A row needs the file's hash in both maps: the current version to compare with, and a newest one
// that fits. Files missing from either are passed over.
std::vector<ProfileContentUpdate> join_modrinth_updates(const InstalledHashes& hashes, const EnabledStates& enabled,
                                                        const VersionsByHash& current, const VersionsByHash& latest) {
  std::vector<ProfileContentUpdate> rows;
  for (const auto& [key, sha1] : hashes.entries) {
    auto c = current.find(sha1);
    auto l = latest.find(sha1);
    if (c == current.end() || l == latest.end()) continue;
    // The newest fitting version is the one installed, so there is nothing to offer.
    if (c->second.id == l->second.id) continue;
    const ModrinthVersionFile* file = chosen_file(l->second);
    // A version with no file to pick has nothing to download and gives no row.
    if (file == nullptr) continue;
    rows.push_back(ProfileContentUpdate{key, enabled_of(enabled, key), l->second.project_id,
                                        modrinth_version_title(l->second), c->second.id,
                                        or_id(c->second.version_number, c->second.id), l->second.id,
                                        or_id(l->second.version_number, l->second.id), file->url, file->filename,
                                        normalized_hash(file->hashes.sha1)});
  }
  return rows;
}

bool loader_accepts(const std::vector<std::string>& tags, std::string_view file_name, std::string_view loader) {
  const std::string l = text::ascii_lower(text::trim(loader));
  if (l.empty()) return true;
  static constexpr std::string_view known[] = {"neoforge", "forge", "fabric", "quilt"};
  // Loaders outside these four are not judged, so their files are accepted.
  if (std::find(std::begin(known), std::end(known), l) == std::end(known)) return true;
  std::vector<std::string> runs = loaders_of_build(l);
  // A file's loader tags, when it has any, are all there is to know: a file tagged only for another
  // loader does not load whatever its name says. The name is read only for files tagged with none.
  bool tagged = false;
  // CurseForge keeps game versions and loaders in one list, so a tag that is neither an accepted
  // loader nor a known one is passed over. In {"1.20.1", "Fabric"} the first says nothing; the
  // second accepts the file for a Fabric build.
  for (const auto& tag : tags) {
    const std::string t = text::ascii_lower(text::trim(tag));
    if (std::find(runs.begin(), runs.end(), t) != runs.end()) return true;
    if (std::find(std::begin(known), std::end(known), t) != std::end(known)) tagged = true;
  }
  if (tagged) return false;
  const std::string name = text::ascii_lower(file_name);
  // "neoforge" contains "forge", so a NeoForge name sets both flags. That is why the NeoForge rule
  // refuses "forge" only without "neoforge", and the Forge rule tests for "neoforge" first.
  const bool neoforge = name.find("neoforge") != std::string::npos;
  const bool forge = name.find("forge") != std::string::npos;
  const bool fabric = name.find("fabric") != std::string::npos;
  const bool quilt = name.find("quilt") != std::string::npos;
  if (l == "neoforge") return !(fabric || quilt || (forge && !neoforge));
  // Fabric and Quilt names are accepted for each other. A name that mentions no loader passes each
  // of these rules.
  if (l == "fabric" || l == "quilt") return !(neoforge || forge);
  return !(neoforge || fabric || quilt);  // forge
}

// A blank needle matches even an empty list, so an unset value filters nothing. Whole entries are
// compared: "1.20" does not match "1.20.1".
bool list_contains_ignore_case(const std::vector<std::string>& texts, std::string_view needle) {
  const std::string_view n = text::trim(needle);
  if (n.empty()) return true;
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return text::ascii_iequals(text::trim(t), n); });
}

std::optional<std::string> curseforge_file_sha1(const std::vector<updates::CfFileHash>& hashes) {
  for (const auto& h : hashes) {
    if (h.algo != 1) continue;
    std::string v = text::ascii_lower(text::trim(h.value));
    // The first entry of this kind decides: when its value is blank the answer is nothing, and
    // later entries are not tried.
    if (v.empty()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

// Ties each match to a scanned file, then files it as an update, as incompatible, or as neither
// when the installed file fits and there is nothing to replace it with.
CurseForgeFindings pair_curseforge_matches(const updates::CfFingerprintResponse& answer, const ScannedContent& scan,
                                           std::string_view game_version, std::string_view loader,
                                           const EnabledStates& enabled) {
  CurseForgeFindings out;
  std::vector<std::string> seen;
  // gameVersions is passed twice because it holds both the game versions and the loader tags.
  const auto fits = [&](const updates::CfFingerprintFile& f) {
    return list_contains_ignore_case(f.gameVersions, game_version) && loader_accepts(f.gameVersions, f.fileName, loader);
  };
  for (const auto& match : answer.data.exactMatches) {
    const auto& file = match.file;
    std::optional<std::string> key;
    const std::optional<std::uint32_t> print = matched_fingerprint(file.fileFingerprint);
    // The fingerprint identifies the bytes, so it is tried first. Only when it is missing or not
    // in the scan is the file name compared, ignoring case, with the keys.
    const auto by_print = print ? scan.names_by_print.find(*print) : scan.names_by_print.end();
    if (by_print != scan.names_by_print.end()) {
      key = by_print->second;
    } else if (const std::string_view name = text::trim(file.fileName); !name.empty()) {
      for (const auto& [k, fp] : scan.fingerprints.entries) {
        if (text::ascii_iequals(k, name)) {
          key = k;
          break;
        }
      }
    }
    // The first match for a key settles it, even when it leads to no finding; later matches for
    // the same key are ignored.
    if (!key || std::find(seen.begin(), seen.end(), *key) != seen.end()) continue;
    seen.push_back(*key);
    const bool on = enabled_of(enabled, *key);
    const updates::CfFingerprintFile* candidate = nullptr;
    for (const auto& l : match.latestFiles) {
      // A candidate must be another file than the installed one, have a download address, and fit
      // both version and loader. The first such file in the answer's order is taken.
      if (l.id != file.id && l.downloadUrl && !text::is_blank(*l.downloadUrl) && fits(l)) {
        candidate = &l;
        break;
      }
    }
    if (candidate != nullptr) {
      const std::string cur_id = std::to_string(file.id);
      const std::string new_id = std::to_string(candidate->id);
      // The title prefers the new file's display name, then the installed one's, then the new id,
      // so it is never blank.
      std::string title = !text::is_blank(candidate->displayName) ? trimmed(candidate->displayName)
                          : !text::is_blank(file.displayName)     ? trimmed(file.displayName)
                                                                  : new_id;
      out.updates.push_back(ProfileContentUpdate{
          *key, on, std::to_string(candidate->modId), std::move(title), cur_id,
          text::is_blank(file.displayName) ? cur_id : trimmed(file.displayName), new_id,
          text::is_blank(candidate->displayName) ? new_id : trimmed(candidate->displayName), *candidate->downloadUrl,
          candidate->fileName, curseforge_file_sha1(candidate->hashes)});
    } else if (!fits(file)) {
      // Reached only when no replacement was found: a file that does not fit but can be updated is
      // reported as an update instead.
      out.incompatible.push_back(IncompatibleContentItem{
          *key, on, text::is_blank(file.displayName) ? *key : trimmed(file.displayName), std::to_string(file.modId)});
    }
  }
  return out;
}

std::expected<CurseForgeFindings, std::string> check_curseforge_installed_content(const ContentContext& ctx,
                                                                                  const ScannedContent& scan,
                                                                                  std::string_view game_version,
                                                                                  std::string_view loader,
                                                                                  const EnabledStates& enabled) {
  if (scan.fingerprints.empty()) return CurseForgeFindings{};
  auto answer = fetch_cf_fingerprint_matches<updates::CfFingerprintResponse>(ctx.client, scan.fingerprints);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // An answer without content counts as no findings, not as a failure.
  if (!*answer) return CurseForgeFindings{};
  return pair_curseforge_matches(**answer, scan, game_version, loader, enabled);
}

std::expected<std::vector<ProfileContentUpdate>, std::string> check_profile_content_updates(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category) {
  auto check = prepare_content_check(ctx.folders, profile_id, category);
  if (!check) return std::unexpected(std::move(check.error()));
  if (!check->folder) return std::vector<ProfileContentUpdate>{};
  const stdfs::path& dir = *check->folder;

  // Each source that failed, with its error, for the answer when no row remains.
  std::vector<std::string> failed;
  auto scan = scan_content_folder(dir);
  // The CurseForge lookup needs only the scan: it goes out beside Modrinth's and is read after them.
  using CfAnswer = std::expected<std::optional<updates::CfFingerprintResponse>, std::string>;
  // Declared after `scan`, so it is destroyed first. A future from std::async waits for its
  // running thread when destroyed, which keeps the referenced fingerprints alive until the request
  // ends, even if this function is left early.
  std::future<CfAnswer> cf_answer;
  if (scan && !scan->fingerprints.empty()) {
    // If no thread can be started the call is deferred and runs inside get(), so the answer is the
    // same but comes later.
    cf_answer = std::async(std::launch::async | std::launch::deferred, [&ctx, &prints = scan->fingerprints] {
      return fetch_cf_fingerprint_matches<updates::CfFingerprintResponse>(ctx.client, prints);
    });
  }
  ModrinthContentLookup found;
  std::optional<std::string> modrinth_error;
  if (!scan) {
    modrinth_error = scan.error().sha1_text;
  } else {
    auto lookup = lookup_installed_modrinth_versions(ctx, dir, scan->hashes, category, check->loader,
                                                     check->game_version);
    if (lookup) found = std::move(*lookup);
    else modrinth_error = std::move(lookup.error());
  }
  if (modrinth_error) {
    std::cerr << "Modrinth content updates check failed (ignored): " << *modrinth_error << "\n";
    failed.push_back(str_cat("Modrinth: ", *modrinth_error));
    // With `current` and `latest` empty Modrinth adds no row, but the hashes put back below keep
    // the function going, so CurseForge's rows can still be used.
    found = {};
    if (scan) {
      found.hashes = scan->hashes;  // the files were read already; the fallback needs no second pass
    } else {
      auto again = hash_content_folder(dir);
      if (again) found.hashes = std::move(*again);
      else failed.push_back(str_cat("повторное чтение папки: ", again.error()));
    }
  }
  if (found.enabled.empty() && !found.hashes.empty()) {
    // A failed listing is not reported here: the map stays empty and the files are shown as
    // enabled.
    if (auto states = list_content_enabled_states(dir)) found.enabled = std::move(*states);
  }
  // Without failures, no rows means that everything is up to date, and the answer is an empty
  // list. Otherwise it is one error with the texts joined, such as "Modrinth: x; CurseForge: y"
  // after the prefix.
  const auto no_rows = [&]() -> std::expected<std::vector<ProfileContentUpdate>, std::string> {
    if (failed.empty()) return std::vector<ProfileContentUpdate>{};
    std::string text = "Не удалось проверить обновления: ";
    for (std::size_t i = 0; i < failed.size(); ++i) text += (i ? "; " : "") + failed[i];
    return std::unexpected(std::move(text));
  };
  if (found.hashes.empty()) {
    // This return comes before the CurseForge part below, so its share of the scan failure is
    // added here.
    if (!scan) failed.push_back(str_cat("CurseForge: ", scan.error().read_text));
    return no_rows();
  }

  std::vector<ProfileContentUpdate> rows = join_modrinth_updates(found.hashes, found.enabled, found.current, found.latest);
  // Names are gathered before any CurseForge row is appended. A key already in this list keeps its
  // Modrinth row, and CurseForge's is dropped.
  std::vector<std::string> from_modrinth;
  for (const auto& r : rows) from_modrinth.push_back(r.filename);
  std::expected<CurseForgeFindings, std::string> cf = CurseForgeFindings{};
  if (!scan) {
    cf = std::unexpected(scan.error().read_text);
  } else if (cf_answer.valid()) {
    // Waits for the request started beside Modrinth's. get() may be called only once, and valid()
    // is false when no request was started.
    CfAnswer answer = cf_answer.get();
    if (!answer) cf = std::unexpected(std::move(answer.error()));
    else if (*answer) cf = pair_curseforge_matches(**answer, *scan, check->game_version, check->loader, found.enabled);
  }
  if (!cf) {
    std::cerr << "CurseForge content updates check failed (ignored).\n";
    failed.push_back(str_cat("CurseForge: ", cf.error()));
  } else {
    for (auto& r : cf->updates)
      if (std::find(from_modrinth.begin(), from_modrinth.end(), r.filename) == from_modrinth.end())
        rows.push_back(std::move(r));
  }
  // The sort is stable, so among equal titles the Modrinth rows stay ahead of CurseForge's.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ProfileContentUpdate& a, const ProfileContentUpdate& b) { return a.title < b.title; });
  // One row is enough for success: the error of a source that failed then goes only to the log.
  if (rows.empty()) return no_rows();
  return rows;
}

// A file that Modrinth knows but has no fitting version for counts as incompatible; one it does
// not know is not judged. `latest` must come from a complete lookup, since with it empty each
// known file would be listed.
std::vector<IncompatibleContentItem> join_modrinth_incompatible(const InstalledHashes& hashes,
                                                                const EnabledStates& enabled,
                                                                const VersionsByHash& current,
                                                                const VersionsByHash& latest) {
  std::vector<IncompatibleContentItem> items;
  for (const auto& [key, sha1] : hashes.entries) {
    auto c = current.find(sha1);
    if (c == current.end() || latest.contains(sha1)) continue;
    items.push_back(IncompatibleContentItem{key, enabled_of(enabled, key), modrinth_version_title(c->second),
                                            c->second.project_id});
  }
  return items;
}

std::expected<std::vector<IncompatibleContentItem>, std::string> check_profile_incompatible_content(
    const ContentContext& ctx, std::string_view profile_id, std::string_view category) {
  auto check = prepare_content_check(ctx.folders, profile_id, category);
  if (!check) return std::unexpected(std::move(check.error()));
  if (!check->folder) return std::vector<IncompatibleContentItem>{};
  const stdfs::path& dir = *check->folder;

  // Each file is read once for both sources. A file that cannot be read cannot be judged: the check
  // fails (as the update check does) rather than answer that nothing is incompatible.
  auto scan = scan_content_folder(dir);
  if (!scan) return std::unexpected(str_cat("Не удалось проверить совместимость: ", scan.error().sha1_text));
  ModrinthContentLookup found;
  auto lookup = lookup_installed_modrinth_versions(ctx, dir, scan->hashes, category, check->loader, check->game_version);
  // On failure only the hashes are kept. Modrinth then judges nothing, while CurseForge and the
  // jars' own metadata are still consulted.
  if (lookup) {
    found = std::move(*lookup);
  } else {
    std::cerr << "Modrinth incompatible check failed (ignored): " << lookup.error() << "\n";
    found.hashes = scan->hashes;
  }
  if (found.enabled.empty() && !found.hashes.empty()) {
    if (auto states = list_content_enabled_states(dir)) found.enabled = std::move(*states);
  }
  if (found.hashes.empty()) return std::vector<IncompatibleContentItem>{};

  // Keys with an update from either service. Such a file is offered as an update and must not be
  // listed as incompatible too.
  std::set<std::string, std::less<>> updatable;
  for (const auto& row : join_modrinth_updates(found.hashes, found.enabled, found.current, found.latest))
    updatable.insert(row.filename);
  std::vector<IncompatibleContentItem> items =
      join_modrinth_incompatible(found.hashes, found.enabled, found.current, found.latest);

  std::expected<CurseForgeFindings, std::string> cf =
      check_curseforge_installed_content(ctx, *scan, check->game_version, check->loader, found.enabled);
  if (!cf) {
    // The failure is only logged, and what the other sources found is still returned.
    std::cerr << "CurseForge incompatible check failed (ignored).\n";
  } else {
    // All CurseForge updates go in before its incompatible files are filtered, so the order of the
    // two lists in the answer does not matter.
    for (const auto& row : cf->updates) updatable.insert(row.filename);
    std::set<std::string, std::less<>> from_modrinth;
    for (const auto& item : items) from_modrinth.insert(item.filename);
    for (auto& item : cf->incompatible)
      if (!updatable.contains(item.filename) && !from_modrinth.contains(item.filename)) items.push_back(std::move(item));
  }

  if (category == "mods") {
    std::set<std::string, std::less<>> listed;
    for (const auto& item : items) listed.insert(item.filename);
    for (const auto& [key, sha1] : found.hashes.entries) {
      // Only files that neither service has settled are opened, which avoids reading jars whose
      // result would be dropped.
      if (updatable.contains(key) || listed.contains(key)) continue;
      auto file = profiles::find_content_file(dir, key);
      // The file may have been moved or deleted since the scan.
      if (!file) continue;
      JarCompatResult jar = check_jar_game_compat(*file, check->game_version);
      // An undecided jar is left out: only metadata that clearly excludes the game version lists a
      // file here.
      if (jar.verdict != JarCompatVerdict::incompatible) continue;
      // The metadata gives no project id, so that field stays empty; a jar that does not name its
      // mod is shown by its key.
      items.push_back(IncompatibleContentItem{key, enabled_of(found.enabled, key), jar.title.value_or(key), std::nullopt});
    }
  }

  // Modrinth's items were collected before CurseForge's updates were known. A file with no fitting
  // version on Modrinth but an update on CurseForge is removed here.
  std::erase_if(items, [&](const IncompatibleContentItem& item) { return updatable.contains(item.filename); });
  std::stable_sort(items.begin(), items.end(),
                   [](const IncompatibleContentItem& a, const IncompatibleContentItem& b) { return a.title < b.title; });
  return items;
}

}  // namespace tarnwick::modrinth
