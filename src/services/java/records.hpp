#pragma once
// The records of the Java runtimes: the runtime index and a build's file manifest as the metadata
// service publishes them, and what the front end gets back (runtimes found, verification counts,
// the verdict on JVM arguments).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::java {

struct ManifestUrl {
  std::string url;
};
TW_RECORD(ManifestUrl, url)
TW_RECORD_REQUIRED(ManifestUrl, "url")

struct IndexEntry {
  ManifestUrl manifest;
};
TW_RECORD(IndexEntry, manifest)
TW_RECORD_REQUIRED(IndexEntry, "manifest")

// The runtime index ("all.json"): platform -> component -> published builds, in document order.
// Every member must have this shape, also on platforms the launcher never looks at.
using JavaIndex = std::map<std::string, std::map<std::string, std::vector<IndexEntry>>>;

struct RawFile {
  std::string url;
  std::string sha1;        // empty: no hash check
  std::uint64_t size = 0;  // 0: no size check
};
TW_RECORD(RawFile, url, sha1, size)
TW_RECORD_REQUIRED(RawFile, "url", "sha1", "size")

struct Downloads {
  std::optional<RawFile> raw;
};
TW_RECORD(Downloads, raw)

struct FileEntry {
  std::optional<std::string> type;  // "directory", "file", "link", ...; absent counts as "file"
  std::optional<bool> executable;
  std::optional<Downloads> downloads;
  std::optional<std::string> target;  // a link's target, relative to the link's own folder
};
TW_RECORD(FileEntry, type, executable, downloads, target)

struct FileManifest {
  std::map<std::string, FileEntry> files;  // path below the runtime folder, "/" separated
};
TW_RECORD(FileManifest, files)
TW_RECORD_REQUIRED(FileManifest, "files")

// One Java installation as the front end sees it.
struct JavaRuntimeInfo {
  std::string path;
  std::string version;
  std::string source;
  bool operator==(const JavaRuntimeInfo&) const = default;
};
TW_RECORD(JavaRuntimeInfo, path, version, source)
TW_RECORD_REQUIRED(JavaRuntimeInfo, "path", "version", "source")

struct JavaRuntimeIntegrityReport {
  bool is_ok = true;
  std::uint32_t checked_files = 0;
  std::uint32_t missing_files = 0;
  std::uint32_t corrupted_files = 0;
  std::uint32_t runtimes_checked = 0;
  bool operator==(const JavaRuntimeIntegrityReport&) const = default;
};
TW_RECORD(JavaRuntimeIntegrityReport, is_ok, checked_files, missing_files, corrupted_files, runtimes_checked)
TW_RECORD_REQUIRED(JavaRuntimeIntegrityReport, "is_ok", "checked_files", "missing_files", "corrupted_files",
                   "runtimes_checked")

struct JavaArgsValidation {
  bool ok = true;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::string output;
};
TW_RECORD(JavaArgsValidation, ok, warnings, errors, output)
TW_RECORD_REQUIRED(JavaArgsValidation, "ok", "warnings", "errors", "output")

}  // namespace tarnwick::java
