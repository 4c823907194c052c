#pragma once
// The version description: how one game version is installed and started. Read from the metadata
// service's text or from versions/<id>/<id>.json; values are held as the text gives them (rules are
// evaluated, parents joined and natives chosen by the operations that use the description).
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace tarnwick::versions {

struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;
};
TW_RECORD(OsRule, name, arch)

struct ArgRule {
  std::string action;
  std::optional<OsRule> os;
  std::optional<nlohmann::json> features;
};
TW_RECORD(ArgRule, action, os, features)

struct WithRules {
  std::vector<ArgRule> rules;
  nlohmann::json value;  // the argument text or texts, unchanged (null stays null)
};
TW_RECORD(WithRules, rules, value)
TW_RECORD_REQUIRED(WithRules, "rules", "value")

// One element of `jvm` or `game`: a plain text, or a value with the rules that select it.
struct ArgumentValue {
  std::variant<std::string, WithRules> content;

  const std::string* plain() const { return std::get_if<std::string>(&content); }
  const WithRules* with_rules() const { return std::get_if<WithRules>(&content); }
};

struct VersionArguments {
  std::vector<ArgumentValue> jvm;
  std::vector<ArgumentValue> game;
};
TW_RECORD(VersionArguments, jvm, game)

struct LibraryArtifact {
  std::string path;
  std::string url;
  std::optional<std::string> sha1;
  std::uint64_t size = 0;
};
TW_RECORD(LibraryArtifact, path, url, sha1, size)
TW_RECORD_REQUIRED(LibraryArtifact, "path", "url")

struct LibraryDownloads {
  std::optional<LibraryArtifact> artifact;
  std::optional<std::map<std::string, LibraryArtifact>> classifiers;
};
TW_RECORD(LibraryDownloads, artifact, classifiers)

struct LibraryRule {
  std::string action;
  std::optional<OsRule> os;
};
TW_RECORD(LibraryRule, action, os)
TW_RECORD_REQUIRED(LibraryRule, "action")

struct LibraryExtract {
  std::vector<std::string> exclude;
};
TW_RECORD(LibraryExtract, exclude)

struct Library {
  std::string name;  // group:artifact:version
  LibraryDownloads downloads;
  std::vector<LibraryRule> rules;
  std::optional<LibraryExtract> extract;
  std::optional<std::map<std::string, nlohmann::json>> natives;  // os name -> classifier (may hold "${arch}")
  // The repository root of a library without `downloads` (as loader installers write them); the
  // file is at the maven path of `name` there.
  std::optional<std::string> url;
};
TW_RECORD(Library, name, downloads, rules, extract, natives, url)
TW_RECORD_REQUIRED(Library, "name")

struct AssetIndexRef {
  std::string id;
  std::string url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> totalSize;
};
TW_RECORD(AssetIndexRef, id, url, sha1, totalSize)
TW_RECORD_REQUIRED(AssetIndexRef, "id", "url")

struct JavaVersionInfo {
  std::string component;
  std::uint8_t majorVersion = 0;
};
TW_RECORD(JavaVersionInfo, component, majorVersion)
TW_RECORD_REQUIRED(JavaVersionInfo, "component", "majorVersion")

struct VersionDownloadInfo {
  std::string url;
  std::optional<std::string> sha1;
  std::uint64_t size = 0;
};
TW_RECORD(VersionDownloadInfo, url, sha1, size)
TW_RECORD_REQUIRED(VersionDownloadInfo, "url", "size")

struct VersionDownloads {
  VersionDownloadInfo client;
};
TW_RECORD(VersionDownloads, client)
TW_RECORD_REQUIRED(VersionDownloads, "client")

// `logging.client`: the JVM argument that names the game's log configuration ("${path}" in it).
struct LoggingClient {
  std::optional<std::string> argument;
  std::optional<std::string> type;
};
TW_RECORD(LoggingClient, argument, type)

struct LoggingInfo {
  std::optional<LoggingClient> client;
};
TW_RECORD(LoggingInfo, client)

struct VersionDetail {
  std::optional<VersionDownloads> downloads;
  std::optional<std::string> inheritsFrom;
  std::string mainClass;
  std::vector<Library> libraries;
  VersionArguments arguments;
  std::optional<std::string> minecraftArguments;
  std::optional<AssetIndexRef> assetIndex;
  std::optional<std::string> assets;
  std::optional<JavaVersionInfo> javaVersion;
  std::optional<LoggingInfo> logging;
};
TW_RECORD(VersionDetail, downloads, inheritsFrom, mainClass, libraries, arguments, minecraftArguments, assetIndex,
          assets, javaVersion, logging)
TW_RECORD_REQUIRED(VersionDetail, "mainClass")

// The whole text of one description; only white space may follow the value. Failures are
// "{reason} at line {l} column {c}".
std::expected<VersionDetail, std::string> parse_version_detail(std::string_view text);

// The `arguments` value at `n` (also the `arguments` of a loader profile).
json::Status deserialize_version_arguments(const json::Document& doc, const json::Node& n, VersionArguments& out);

}  // namespace tarnwick::versions

namespace tarnwick::json {

// An element is tried as a text, then as a WithRules; the inner reason of a failed try is not told.
template <>
struct Codec<versions::ArgumentValue> {
  static Status read(const Document& doc, const Node& n, versions::ArgumentValue& out);
  static void write(Writer& w, const versions::ArgumentValue& v);
};

}  // namespace tarnwick::json
