#pragma once
// The one version description a launch reads: found in the versions folder (a version JSON or a
// Fabric/Quilt loader profile) or at a given address, with its parent merged in; the client jar;
// and the launch facts the argument rules read.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/json.hpp"
#include "core/required.hpp"
#include "services/launch/arguments.hpp"
#include "services/loaders/fabric_profile.hpp"
#include "services/versions/version_detail.hpp"

namespace tarnwick::launch {

// Where descriptions come from besides the versions folder.
struct VersionSources {
  using Fetch = std::function<std::expected<std::string, std::string>(std::string_view url)>;
  // The body at an address (6 attempts in the default).
  Required<Fetch> fetch_text;
  // The description address of a game version from the official version list.
  Required<std::function<std::expected<std::string, std::string>(std::string_view version_id)>> resolve_version_url;
  std::string fabric_maven_root;  // ends with "/"
  // The same fetch where an installed copy can stand in: one attempt (the default), so a host that
  // fails, is busy or goes quiet for the stall limit hands over to the copy at once. Empty:
  // `fetch_text`.
  Fetch fetch_text_while_reachable;
};
// The shared client, the official version list and the configured Fabric repository. Every fetch
// and its retry waits obey `cancel` (a launch's own token), never the download-cancel flag.
VersionSources default_version_sources(const CancelToken& cancel);

// A description read from its text: a library that names only its repository (`url` and no
// `downloads`) gets the artifact at its maven path in that repository, and the
// `logging.client.argument` is taken out.
struct ReadDescription {
  versions::VersionDetail detail;
  std::optional<std::string> logging_argument;
};
std::expected<ReadDescription, std::string> read_description(std::string_view text);

struct LoadedVersion {
  versions::VersionDetail detail;  // merged
  std::string effective_id;
  bool loader_profile = false;
  std::optional<std::string> logging_argument;  // the game's log configuration argument, "${path}" in it
  // Set when the description at the given address could not be fetched and the installed copy of
  // the same id stands in: the fetch's failure.
  std::optional<std::string> installed_copy_because;
};

// Appends net.fabricmc:intermediary:<game version> from the Fabric repository when no library has that name.
void ensure_intermediary_library(std::vector<versions::Library>& libraries, std::string_view game_version,
                                 std::string_view fabric_maven_root);

// The first of <game>/<parent>.jar, <versions>/<parent>/<parent>.jar (only for a parent other than
// the version) and <game>/<version>.jar that is a non-empty regular file.
std::optional<std::filesystem::path> find_client_jar(const std::filesystem::path& game_dir,
                                                     const std::filesystem::path& versions_dir,
                                                     std::string_view version_id,
                                                     const std::optional<std::string>& parent_id);

// With an address, the description is fetched from it; when that fails and versions/<id>/<id>.json
// is a readable description, that installed copy is used (`installed_copy_because` says why).
std::expected<LoadedVersion, std::string> load_launch_version(std::string_view version_id,
                                                              const std::optional<std::string>& version_url,
                                                              const std::filesystem::path& versions_dir,
                                                              const VersionSources& sources);

// The client jar of a loaded version, or the launch's refusal when it is missing.
std::expected<std::filesystem::path, std::string> client_jar_for_launch(const LoadedVersion& v,
                                                                        std::string_view version_id,
                                                                        const std::filesystem::path& game_dir,
                                                                        const std::filesystem::path& versions_dir);

struct LaunchFacts {
  RuleFeatures features;
  bool forge = false;
};
LaunchFacts launch_facts(const LoadedVersion& v, std::string_view version_id,
                         const std::optional<std::string>& join_address);

}  // namespace tarnwick::launch
