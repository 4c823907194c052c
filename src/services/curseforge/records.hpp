#pragma once
// CurseForge's own records as its proxy answers them, and the smaller records the front end reads.
//
// The CurseForge records keep CurseForge's key names and are only read. They read from objects only
// (never the array form): keys exact, a declared key twice refused, integers only and in range,
// null only for optional fields, undeclared keys skipped with whatever they carry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace tarnwick::curseforge {

// ---- CurseForge's records -------------------------------------------------------------------------

// The envelope of most answers: the payload under "data".
template <class T>
struct CfApiResponse {
  T data{};
  BOOST_DESCRIBE_CLASS(CfApiResponse, (), (data), (), ())
};
template <class T>
constexpr std::string_view tw_record_name(const CfApiResponse<T>*) noexcept {
  return "CfApiResponse";
}
template <class T>
constexpr auto tw_required_fields(const CfApiResponse<T>*) noexcept {
  return std::to_array<std::string_view>({"data"});
}
template <class T>
constexpr bool tw_object_only(const CfApiResponse<T>*) noexcept {
  return true;
}

struct CfPagination {
  std::uint32_t totalCount = 0;
  std::uint32_t index = 0;
  std::uint32_t pageSize = 0;
};
TW_RECORD(CfPagination, totalCount, index, pageSize)
TW_RECORD_OBJECT_ONLY(CfPagination)

struct CfAuthor {
  std::string name;
};
TW_RECORD(CfAuthor, name)
TW_RECORD_REQUIRED(CfAuthor, "name")
TW_RECORD_OBJECT_ONLY(CfAuthor)

struct CfLogo {
  std::optional<std::string> thumbnailUrl;
  std::optional<std::string> url;
};
TW_RECORD(CfLogo, thumbnailUrl, url)
TW_RECORD_OBJECT_ONLY(CfLogo)

struct CfModLinks {
  std::optional<std::string> websiteUrl;
  std::optional<std::string> wikiUrl;
  std::optional<std::string> issuesUrl;
  std::optional<std::string> sourceUrl;
};
TW_RECORD(CfModLinks, websiteUrl, wikiUrl, issuesUrl, sourceUrl)
TW_RECORD_OBJECT_ONLY(CfModLinks)

struct CfScreenshot {
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> thumbnailUrl;
};
TW_RECORD(CfScreenshot, title, url, thumbnailUrl)
TW_RECORD_OBJECT_ONLY(CfScreenshot)

struct CfCategory {
  std::uint32_t id = 0;
  std::string name;
  std::string slug;
  std::optional<std::string> iconUrl;
  std::optional<std::uint32_t> classId;
  std::optional<std::uint32_t> parentCategoryId;
  std::optional<bool> isClass;
};
TW_RECORD(CfCategory, id, name, slug, iconUrl, classId, parentCategoryId, isClass)
TW_RECORD_REQUIRED(CfCategory, "id", "name")
TW_RECORD_OBJECT_ONLY(CfCategory)

struct CfMod {
  std::uint32_t id = 0;
  std::string slug;
  std::string name;
  std::string summary;
  std::string description;
  std::uint64_t downloadCount = 0;
  std::uint32_t classId = 0;
  std::vector<CfAuthor> authors;
  std::optional<CfLogo> logo;
  std::optional<CfModLinks> links;
  std::vector<CfCategory> categories;
  std::vector<CfScreenshot> screenshots;
};
TW_RECORD(CfMod, id, slug, name, summary, description, downloadCount, classId, authors, logo, links, categories,
          screenshots)
TW_RECORD_REQUIRED(CfMod, "id", "slug", "name", "summary", "downloadCount", "classId", "authors")
TW_RECORD_OBJECT_ONLY(CfMod)

// The search answer, read whole (no envelope).
struct CfSearchModsResponse {
  std::vector<CfMod> data;
  CfPagination pagination;
};
TW_RECORD(CfSearchModsResponse, data, pagination)
TW_RECORD_REQUIRED(CfSearchModsResponse, "data", "pagination")
TW_RECORD_OBJECT_ONLY(CfSearchModsResponse)

struct CfSortableGameVersion {
  std::optional<std::string> gameVersion;
  // The entry's label: a game version, or a loader ("Forge"), whose `gameVersion` is "".
  std::optional<std::string> gameVersionName;
};
TW_RECORD(CfSortableGameVersion, gameVersion, gameVersionName)
TW_RECORD_OBJECT_ONLY(CfSortableGameVersion)

// One file of a project.
struct CfFile {
  std::uint32_t id = 0;
  std::string displayName;
  std::string fileName;
  std::optional<std::string> downloadUrl;
  std::vector<std::string> gameVersions;
  std::vector<CfSortableGameVersion> sortableGameVersions;
  std::string fileDate;
  // CurseForge's list of {"value", "algo"}, kept as it came: a shape of any kind reads, and only a
  // well-formed SHA-1 entry is used (cf_file_sha1).
  nlohmann::json hashes;
};
TW_RECORD(CfFile, id, displayName, fileName, downloadUrl, gameVersions, sortableGameVersions, fileDate, hashes)
TW_RECORD_REQUIRED(CfFile, "id", "displayName", "fileName", "fileDate")
TW_RECORD_OBJECT_ONLY(CfFile)

// The file list, read whole (no envelope).
struct CfModFilesResponse {
  std::vector<CfFile> data;
};
TW_RECORD(CfModFilesResponse, data)
TW_RECORD_REQUIRED(CfModFilesResponse, "data")
TW_RECORD_OBJECT_ONLY(CfModFilesResponse)

struct CfMinecraftVersion {
  std::string versionString;
};
TW_RECORD(CfMinecraftVersion, versionString)
TW_RECORD_REQUIRED(CfMinecraftVersion, "versionString")
TW_RECORD_OBJECT_ONLY(CfMinecraftVersion)

// ---- the front end's records ----------------------------------------------------------------------

struct CurseForgeSearchHit {
  std::uint32_t id = 0;
  std::string slug;
  std::string name;
  std::string summary;
  std::uint64_t downloadCount = 0;
  std::optional<std::string> thumbnailUrl;
  std::string author;
  std::uint32_t classId = 0;
};
TW_RECORD(CurseForgeSearchHit, id, slug, name, summary, downloadCount, thumbnailUrl, author, classId)

struct CurseForgeSearchPage {
  std::vector<CurseForgeSearchHit> hits;
  std::uint32_t index = 0;
  std::uint32_t pageSize = 0;
  std::uint32_t totalCount = 0;
};
TW_RECORD(CurseForgeSearchPage, hits, index, pageSize, totalCount)

struct CurseForgeCategory {
  std::uint32_t id = 0;
  std::string name;
  std::string slug;
  std::optional<std::string> iconUrl;
};
TW_RECORD(CurseForgeCategory, id, name, slug, iconUrl)

struct CurseForgeScreenshot {
  std::string url;
  std::optional<std::string> title;
};
TW_RECORD(CurseForgeScreenshot, url, title)

struct CurseForgeModDetails {
  std::uint32_t id = 0;
  std::string name;
  std::string summary;
  std::string description;
  std::uint64_t downloadCount = 0;
  std::optional<std::string> thumbnailUrl;
  std::string author;
  std::optional<std::string> websiteUrl;
  std::optional<std::string> wikiUrl;
  std::optional<std::string> issuesUrl;
  std::optional<std::string> sourceUrl;
  std::vector<CurseForgeCategory> categories;
  std::vector<CurseForgeScreenshot> screenshots;
};
TW_RECORD(CurseForgeModDetails, id, name, summary, description, downloadCount, thumbnailUrl, author, websiteUrl,
          wikiUrl, issuesUrl, sourceUrl, categories, screenshots)

struct CurseForgeFileItem {
  std::uint32_t id = 0;
  std::string displayName;
  std::string fileName;
  std::optional<std::string> downloadUrl;
  std::vector<std::string> gameVersions;
  std::vector<std::string> loaders;
  std::string fileDate;
};
TW_RECORD(CurseForgeFileItem, id, displayName, fileName, downloadUrl, gameVersions, loaders, fileDate)

}  // namespace tarnwick::curseforge
