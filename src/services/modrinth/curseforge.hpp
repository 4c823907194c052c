#pragma once
// CurseForge files known by their fingerprint, through the platform service's CurseForge
// integration (<platform address>/integrations/curseforge/v1/…): the fingerprint itself, the
// fingerprints lookup in the two answer shapes its callers read, and projects by id.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"

namespace tarnwick::modrinth {

// MurmurHash2 (32-bit, seed 1) over the bytes without tab, line feed, carriage return and space.
std::uint32_t curseforge_fingerprint(std::string_view bytes) noexcept;

// The same fingerprint in pieces, for bytes read in blocks. The hash's seed holds the count of kept
// bytes, so it is known first: strip each block (`fingerprint_strip`, which may write over the
// block itself), keep the kept bytes, then feed them once their count is known.
std::size_t fingerprint_kept_count(const unsigned char* bytes, std::size_t n) noexcept;
// Writes the kept bytes of [bytes, bytes + n) to `out` (which may be `bytes` itself or lie before
// it) and answers how many.
std::size_t fingerprint_strip(const unsigned char* bytes, std::size_t n, unsigned char* out) noexcept;
class FingerprintHash {
 public:
  explicit FingerprintHash(std::uint64_t kept_count) noexcept;
  void feed_kept(const unsigned char* kept, std::size_t n) noexcept;
  std::uint32_t finish() noexcept;

 private:
  void mix(std::uint32_t k) noexcept;
  std::uint32_t h_;
  std::uint32_t tail_ = 0;
  unsigned have_ = 0;
};

// File name to fingerprint, in the order names were first put; a name put again keeps its place
// and takes the new fingerprint.
struct FingerprintMap {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  void put(std::string name, std::uint32_t fingerprint);
  bool empty() const { return entries.empty(); }
};

// {"fingerprints":[…]} with each fingerprint's 32 bits read as a signed number.
struct CfFingerprintRequest {
  std::vector<std::int32_t> fingerprints;
};
TW_RECORD(CfFingerprintRequest, fingerprints)
std::string cf_fingerprint_body(const FingerprintMap& map);

// A matched file's `fileFingerprint` as a fingerprint; none when absent or beyond 32 bits.
inline std::optional<std::uint32_t> matched_fingerprint(const std::optional<std::int64_t>& file_fingerprint) {
  if (!file_fingerprint || *file_fingerprint < 0 || *file_fingerprint > std::int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<std::uint32_t>(*file_fingerprint);
}

namespace updates {

struct CfFileHash {
  std::string value;
  std::uint32_t algo = 0;
};
TW_RECORD(CfFileHash, value, algo)
TW_RECORD_REQUIRED(CfFileHash, "value", "algo")

struct CfFingerprintFile {
  std::uint32_t id = 0;
  std::uint32_t modId = 0;
  std::string displayName;
  std::string fileName;
  std::optional<std::string> downloadUrl;
  std::vector<CfFileHash> hashes;
  std::vector<std::string> gameVersions;
  // The file's fingerprint (a match's file: the fingerprint it matched); CurseForge documents it as
  // a 64-bit integer.
  std::optional<std::int64_t> fileFingerprint;
};
TW_RECORD(CfFingerprintFile, id, modId, displayName, fileName, downloadUrl, hashes, gameVersions, fileFingerprint)
TW_RECORD_REQUIRED(CfFingerprintFile, "id", "modId")

struct CfFingerprintExactMatch {
  std::int32_t id = 0;  // the project's id (the file's modId), not a fingerprint
  CfFingerprintFile file;
  std::vector<CfFingerprintFile> latestFiles;
};
TW_RECORD(CfFingerprintExactMatch, id, file, latestFiles)
TW_RECORD_REQUIRED(CfFingerprintExactMatch, "file")

struct CfFingerprintResponseData {
  std::vector<CfFingerprintExactMatch> exactMatches;
};
TW_RECORD(CfFingerprintResponseData, exactMatches)

struct CfFingerprintResponse {
  CfFingerprintResponseData data;
};
TW_RECORD(CfFingerprintResponse, data)
TW_RECORD_REQUIRED(CfFingerprintResponse, "data")

}  // namespace updates

namespace content_metadata {

struct CfFingerprintFile {
  std::uint32_t modId = 0;
  std::string fileName;
  std::optional<std::int64_t> fileFingerprint;
};
TW_RECORD(CfFingerprintFile, modId, fileName, fileFingerprint)
TW_RECORD_REQUIRED(CfFingerprintFile, "modId", "fileName")

struct CfFingerprintExactMatch {
  CfFingerprintFile file;
};
TW_RECORD(CfFingerprintExactMatch, file)
TW_RECORD_REQUIRED(CfFingerprintExactMatch, "file")

struct CfFingerprintResponseData {
  std::vector<CfFingerprintExactMatch> exactMatches;
};
TW_RECORD(CfFingerprintResponseData, exactMatches)

struct CfFingerprintResponse {
  CfFingerprintResponseData data;
};
TW_RECORD(CfFingerprintResponse, data)
TW_RECORD_REQUIRED(CfFingerprintResponse, "data")

}  // namespace content_metadata

struct CfLogo {
  std::optional<std::string> thumbnailUrl;
  std::optional<std::string> url;
};
TW_RECORD(CfLogo, thumbnailUrl, url)

struct CfModBrief {
  std::uint32_t id = 0;
  std::string name;
  std::optional<CfLogo> logo;
};
TW_RECORD(CfModBrief, id, name, logo)
TW_RECORD_REQUIRED(CfModBrief, "id", "name")

struct CfApiResponse {
  std::vector<CfModBrief> data;
};
TW_RECORD(CfApiResponse, data)
TW_RECORD_REQUIRED(CfApiResponse, "data")

// <platform address>/integrations/curseforge/v1
std::string curseforge_base();

// The fingerprints lookup (POST …/fingerprints/432, all fingerprints at once). None: no request was
// needed (empty map), or, for item metadata, a non-2xx answer. Failure texts by family:
//   updates:          "проверка обновлений CurseForge: сеть: …" / ": HTTP <status>: <body>" / ": ошибка разбора JSON: …"
//   content_metadata: "CurseForge fingerprints: сеть: …" / "CurseForge fingerprints: JSON: …"
template <class Response>
std::expected<std::optional<Response>, std::string> fetch_cf_fingerprint_matches(const http::Client& client,
                                                                                 const FingerprintMap& map);

// {"modIds":[1,2],"filterPcOnly":true}, the body of CurseForge's mods by id.
struct CfModsRequest {
  std::vector<std::uint32_t> modIds;
  bool filterPcOnly = true;
};
TW_RECORD(CfModsRequest, modIds, filterPcOnly)

// POST …/mods with CfModsRequest; empty for no ids or a non-2xx answer. "CurseForge mods: сеть: …" /
// "CurseForge mods: JSON: …".
std::expected<std::vector<CfModBrief>, std::string> fetch_cf_mod_briefs(const http::Client& client,
                                                                        const std::vector<std::uint32_t>& project_ids);

}  // namespace tarnwick::modrinth
