/*
 * Splits the chosen files into downloads that Modrinth can serve and files the archive must carry.
 * resolve_export_files drives the rest: it filters by path, groups by SHA-1, asks for the hashes
 * in batches, picks the matching file of each returned version and builds a sorted list of
 * downloads. A file that drops out at some step is simply missing from `resolved`. The pointers
 * used on the way refer into the caller's list and the local answers, while the result holds its
 * own copies.
 */
#include "services/export/modrinth_plan.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "core/hashing.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/modrinth/client.hpp"

// The maker's contact in the Modrinth user agent: a build setting (TARNWICK_CONTACT in CMake).
#ifndef TARNWICK_CONTACT
#define TARNWICK_CONTACT "https://github.com/pellmore/tarnwick"
#endif

namespace tarnwick::exporting {
namespace stdfs = std::filesystem;

namespace {

// Brings hashes to one form, so that letter case or stray blanks in an answer cannot hide a match.
std::string hash_key(std::string_view s) { return text::ascii_lower(text::trim(s)); }

bool is_disabled_name(std::string_view relative) { return text::ascii_lower(relative).ends_with(".disabled"); }

std::expected<std::string, std::string> file_hex(const stdfs::path& path, hashing::Algorithm a,
                                                 std::string_view label) {
  std::ifstream in(path, std::ios::binary);
  auto failure = [&] {
    return std::unexpected(std::string(label) + " read " + path.string() + ": " +
                           std::generic_category().message(errno ? errno : EIO));
  };
  errno = 0;
  if (!in) return failure();
  hashing::StreamHash h(a);
  std::string buf(128 * 1024, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read is usually short: it marks the stream as failed yet still delivers bytes, so
    // they are hashed before the loop condition is tested again. A file of 200000 bytes arrives as
    // 131072 and then 68928.
    if (in.gcount() > 0) h.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end also leaves the stream in a failed state, so bad() is what tells a read error
  // from a normal finish.
  if (in.bad()) return failure();
  return h.hex();
}

}  // namespace

ModrinthLookup default_modrinth_lookup() {
  return ModrinthLookup{http::shared_http_client(), services::service_url(services::Service::modrinth_api),
                        std::string("Tarnwick/2.0.0 (") + TARNWICK_CONTACT + ")"};
}

std::expected<std::map<std::string, ModrinthVersion>, std::string> modrinth_versions_by_sha1(
    const ModrinthLookup& lookup, const std::vector<std::string>& hashes) {
  return modrinth::lookup_versions_by_sha1<ModrinthVersion>(lookup.client, lookup.api_origin + "/v2", lookup.user_agent,
                                                            hashes);
}

void emit_export_progress(const ProgressSink& sink, std::uint64_t total, std::string_view current,
                          std::uint64_t written) {
  if (sink) sink(ExportProgress{written, std::string(current), total});
}

// Works on a lower-cased copy, so "Mods/A.JAR" qualifies. Disabled names qualify here too;
// resolve_export_files drops them with its own test.
bool is_modrinth_candidate_path(std::string_view relative) {
  std::string p = text::ascii_lower(relative);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (!p.starts_with("mods/") && !p.starts_with("resourcepacks/") && !p.starts_with("shaderpacks/")) return false;
  // The folder test above guarantees a slash, so rfind cannot miss: "mods/sub/x.jar" gives
  // "x.jar".
  const std::string_view name = std::string_view(p).substr(p.rfind('/') + 1);
  if (name.starts_with(".")) return false;
  for (std::string_view end : {".jar", ".zip", ".jar.disabled", ".zip.disabled"})
    if (name.ends_with(end)) return true;
  return false;
}

std::string mrpack_index_path(std::string_view relative) {
  std::string p(relative);
  std::replace(p.begin(), p.end(), '\\', '/');
  // ".disabled" has 9 characters: "mods/a.jar.disabled" shrinks from 19 to 10 and becomes
  // "mods/a.jar".
  if (text::ascii_lower(p).ends_with(".disabled")) p.resize(p.size() - 9);
  return p;
}

// The result points into `version`, which must outlive it. An equal SHA-1 on any file wins; the
// primary file is considered only when there is none.
const ModrinthVersionFile* find_version_file_by_sha1(const ModrinthVersion& version, std::string_view hash) {
  const std::string target = hash_key(hash);
  auto sha1_of = [](const ModrinthVersionFile& f) { return hash_key(f.hashes.sha1.value_or("")); };
  for (const ModrinthVersionFile& f : version.files) {
    const std::string s = sha1_of(f);
    // A file listed without a SHA-1 yields an empty text here, which must not count as a match.
    if (!s.empty() && s == target) return &f;
  }
  if (version.files.empty()) return nullptr;
  const ModrinthVersionFile* chosen = &version.files.front();
  for (const ModrinthVersionFile& f : version.files)
    if (f.primary) {
      chosen = &f;
      break;
    }
  // The loop above has already taken any equal non-empty hash, so what the chosen file can still
  // offer is an address that contains the hash. Otherwise the version is not accepted for this
  // file.
  if (sha1_of(*chosen) == target || chosen->url.find(target) != std::string::npos) return chosen;
  return nullptr;
}

std::expected<std::string, std::string> sha1_file_hex(const stdfs::path& path) {
  return file_hex(path, hashing::Algorithm::sha1, "SHA1");
}

std::expected<std::string, std::string> sha512_file_hex(const stdfs::path& path) {
  return file_hex(path, hashing::Algorithm::sha512, "SHA512");
}

ExportResolution resolve_export_files(const std::vector<ExportFile>& files, const ModrinthLookup& lookup,
                                      const ProgressSink& progress) {
  ExportResolution result;
  std::vector<const ExportFile*> candidates;
  for (const ExportFile& f : files)
    if (is_modrinth_candidate_path(f.relative) && !is_disabled_name(f.relative)) candidates.push_back(&f);
  // With no candidates there is neither a progress message nor a request.
  if (candidates.empty()) return result;

  emit_export_progress(progress, 0, hashing_phase_text, 0);
  // Files with the same content share one key, so their hash is asked for once and each copy is
  // still planned under its own path.
  std::map<std::string, std::vector<const ExportFile*>> groups;
  for (const ExportFile* f : candidates) {
    auto sha1 = sha1_file_hex(f->absolute);
    if (!sha1) {
      std::cerr << "[export] skip hash " << f->relative << ": " << sha1.error() << '\n';
      continue;
    }
    groups[*sha1].push_back(f);
  }

  std::vector<std::string> hashes;
  for (const auto& [sha1, group] : groups) hashes.push_back(sha1);
  emit_export_progress(progress, 0, lookup_phase_text, 0);
  std::map<std::string, ModrinthVersion> answers;
  // The end of each batch is capped at the list's size: 200 hashes go out as 96, 96 and 8.
  for (std::size_t at = 0; at < hashes.size(); at += modrinth_batch_size) {
    const std::vector<std::string> batch(hashes.begin() + static_cast<std::ptrdiff_t>(at),
                                         hashes.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(hashes.size(), at + modrinth_batch_size)));
    auto answer = modrinth_versions_by_sha1(lookup, batch);
    if (!answer) {
      std::cerr << "[export] Modrinth version_files batch failed: " << answer.error() << '\n';
      // Only this batch is lost; its files find no answer below, and the other batches still
      // count.
      continue;
    }
    for (auto& [key, version] : *answer) answers.insert_or_assign(hash_key(key), std::move(version));
  }

  std::set<std::string> index_paths;
  for (const auto& [sha1, group] : groups) {
    const auto answer = answers.find(sha1);
    if (answer == answers.end()) continue;
    const ModrinthVersionFile* file = find_version_file_by_sha1(answer->second, sha1);
    if (!file) continue;
    const std::string url(text::trim(file->url));
    if (!url.starts_with("https://") && !url.starts_with("http://")) continue;
    std::string reported_sha512;
    if (file->hashes.sha512 && !text::is_blank(*file->hashes.sha512)) reported_sha512 = hash_key(*file->hashes.sha512);
    for (const ExportFile* f : group) {
      std::string index_path = mrpack_index_path(f->relative);
      // A file whose index path another download already has stays an override: dropping it
      // would lose a file the player chose.
      if (result.resolved.contains(f->relative) || index_paths.contains(index_path)) continue;
      std::string sha512 = reported_sha512;
      // The SHA-512 is computed from the local file only when Modrinth gave none, which saves a
      // second full read.
      if (sha512.empty()) {
        auto computed = sha512_file_hex(f->absolute);
        if (!computed) continue;
        sha512 = std::move(*computed);
      }
      // The path is claimed only once the SHA-512 is known, so a file that failed above does not
      // block another with the same index path. It must also come before the next line, which
      // moves the text away.
      index_paths.insert(index_path);
      result.downloads.push_back({std::move(index_path), sha1, std::move(sha512), {url}, f->size});
      result.resolved.insert(f->relative);
    }
  }
  // The groups were walked in hash order, so the downloads need sorting by path.
  std::sort(result.downloads.begin(), result.downloads.end(),
            [](const ExportDownload& a, const ExportDownload& b) { return a.index_path < b.index_path; });
  return result;
}

}  // namespace tarnwick::exporting
