/*
 * Loads the description a launch runs from, completes it with its parent and then answers what
 * depends on the result: where the client jar is and which features are on. A description comes
 * from a given address, the installed version JSON or a loader profile, in that order of
 * preference, and the JSON texts among them pass through `read_description`, which completes
 * library downloads before anything is merged. `client_jar_for_launch` and `launch_facts` expect
 * the merged `LoadedVersion`, with `effective_id` already set. Network access goes through
 * `VersionSources`, and failures come back as message texts.
 */
#include "services/launch/assembly.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/fs.hpp"
#include "core/http.hpp"
#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "core/text_fetch.hpp"
#include "services/launch/version_numbers.hpp"
#include "services/versions/installed.hpp"
#include "services/versions/manifest.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::launch {

namespace {

constexpr std::uint64_t kFetchAttempts = 6;

// Removes every trailing slash, so that `maven_library` can add exactly one: roots written as
// "repo", "repo/" and "repo//" all give "repo/" before the path.
std::string trim_slashes(std::string_view root) {
  while (root.ends_with('/')) root.remove_suffix(1);
  return std::string(root);
}

versions::Library maven_library(std::string name, std::string_view repository_root, std::uint64_t size) {
  versions::Library lib;
  // The path has to be derived before `name` is moved into the library on the next line. Callers
  // that know no size pass 0.
  const std::string path = maven_name_to_path(name);
  lib.name = std::move(name);
  lib.downloads.artifact = versions::LibraryArtifact{path, trim_slashes(repository_root) + "/" + path, std::nullopt, size};
  return lib;
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream does not tell why it failed to open, so every such failure is reported as a missing
  // file.
  if (!in) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory).message());
  std::ostringstream out;
  out << in.rdbuf();
  // Only a read error counts as failure here. An empty file gives an empty text, and the parser
  // decides what to make of it.
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error).message());
  return out.str();
}

// With the error code overload, a missing or unreachable path gives false instead of an exception.
// Links are followed, unlike in `find_client_jar`.
bool plain_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Completes the child with its parent and uses the parent up. Lists are joined with the parent's
// entries first, so libraries [A, B] and [C] become [A, B, C]; most single values come from the
// parent only where the child has none.
void merge_parent(LoadedVersion& child, ReadDescription parent) {
  auto& c = child.detail;
  auto& p = parent.detail;
  // Worked out here because the lists it looks at are joined and moved below.
  const bool legacy_child = !c.minecraftArguments && c.arguments.game.empty() && p.arguments.game.empty();
  p.libraries.insert(p.libraries.end(), std::make_move_iterator(c.libraries.begin()),
                     std::make_move_iterator(c.libraries.end()));
  c.libraries = std::move(p.libraries);
  p.arguments.jvm.insert(p.arguments.jvm.end(), c.arguments.jvm.begin(), c.arguments.jvm.end());
  c.arguments.jvm = std::move(p.arguments.jvm);
  p.arguments.game.insert(p.arguments.game.end(), c.arguments.game.begin(), c.arguments.game.end());
  c.arguments.game = std::move(p.arguments.game);
  // Taken from the parent even when the child has its own, and left empty when the parent has
  // none. `client_jar_for_launch` later tests this field.
  c.downloads = std::move(p.downloads);
  if (!c.assetIndex) c.assetIndex = std::move(p.assetIndex);
  if (!c.assets) c.assets = std::move(p.assets);
  if (!c.javaVersion) c.javaVersion = std::move(p.javaVersion);
  // A legacy child that lists no game arguments of its own starts with its parent's, or the game
  // would get no session, folders or class path arguments at all.
  if (legacy_child) c.minecraftArguments = std::move(p.minecraftArguments);
  // The argument and the logging block move together, so that the argument of one version is not
  // paired with the log configuration of another.
  if (!child.logging_argument) {
    child.logging_argument = std::move(parent.logging_argument);
    c.logging = std::move(p.logging);
  }
}

// The parent from the versions folder, else from the official version list.
std::expected<ReadDescription, std::string> load_parent(std::string_view parent_id,
                                                        const std::filesystem::path& versions_dir,
                                                        const VersionSources& sources, std::string_view read_error,
                                                        std::string_view parse_error,
                                                        std::string_view fetched_parse_error) {
  // The id becomes a folder name and a file name below, so it is checked before any path is built
  // from it.
  if (!versions::is_plain_version_id(parent_id))
    return std::unexpected(text::fill(versions::bad_version_id_error, parent_id));
  const auto local = versions_dir / std::string(parent_id) / (std::string(parent_id) + ".json");
  // A file that exists settles the source: if it cannot be read or parsed, that error is returned
  // and the official list is not asked.
  if (fs::path_exists(local)) {
    auto text = read_text(local);
    if (!text) return std::unexpected(text::fill(read_error, text.error()));
    auto d = read_description(*text);
    if (!d) return std::unexpected(text::fill(parse_error, d.error()));
    return d;
  }
  auto url = sources.resolve_version_url(parent_id);
  if (!url) return std::unexpected(url.error());
  auto body = sources.fetch_text(*url);
  if (!body) return std::unexpected(body.error());
  auto d = read_description(*body);
  // Only the parse error gets the caller's wording; errors from finding the address and fetching
  // the text are passed on as they are.
  if (!d) return std::unexpected(text::fill(fetched_parse_error, d.error()));
  return d;
}

}  // namespace

VersionSources default_version_sources(const CancelToken& cancel) {
  const http::SleepFn sleep = http::sleep_unless_cancelled(cancel);
  versions::ManifestSource manifest = versions::default_manifest_source();
  // Must be set before the lambda below copies `manifest`, or the copy would keep its earlier
  // sleep function. The lambdas capture by value, so the returned sources do not depend on this
  // call's locals.
  manifest.sleep = sleep;
  return VersionSources{
      [cancel, sleep](std::string_view url) {
        return http::http_get_text(http::shared_http_client(), url, kFetchAttempts, sleep, cancel);
      },
      [manifest](std::string_view id) { return versions::resolve_version_json_url(manifest, id); },
      services::service_url(services::Service::fabric_maven) + "/",
      // With a whole installed copy at hand, the first failed attempt hands over to it: a busy,
      // silent or unreachable host never holds a Play for the minutes that six attempts take.
      [cancel, sleep](std::string_view url) {
        return http::http_get_text(http::shared_http_client(), url, 1, sleep, cancel);
      },
  };
}

std::expected<ReadDescription, std::string> read_description(std::string_view text) {
  auto detail = versions::parse_version_detail(text);
  if (!detail) return std::unexpected(detail.error());
  ReadDescription out{std::move(*detail), std::nullopt};
  for (auto& lib : out.detail.libraries) {
    // Only a library that names a repository and lists no downloads gets a derived one. Existing
    // artifacts or classifiers are kept, and a blank repository counts as none.
    if (lib.downloads.artifact || lib.downloads.classifiers || !lib.url || text::is_blank(*lib.url)) continue;
    // Only `downloads` is taken from the helper's result, so the library's other fields stay as
    // they were parsed.
    lib.downloads = maven_library(lib.name, text::trim(*lib.url), 0).downloads;
  }
  const auto& logging = out.detail.logging;
  if (logging && logging->client && logging->client->argument) out.logging_argument = logging->client->argument;
  return out;
}

void ensure_intermediary_library(std::vector<versions::Library>& libraries, std::string_view game_version,
                                 std::string_view fabric_maven_root) {
  const std::string name = "net.fabricmc:intermediary:" + std::string(game_version);
  for (const auto& lib : libraries)
    if (lib.name == name) return;
  libraries.push_back(maven_library(name, fabric_maven_root, 0));
}

std::optional<std::filesystem::path> find_client_jar(const std::filesystem::path& game_dir,
                                                     const std::filesystem::path& versions_dir,
                                                     std::string_view version_id,
                                                     const std::optional<std::string>& parent_id) {
  std::vector<std::filesystem::path> candidates;
  // The parent's jar is tried first, in the game folder and then in its versions folder. A parent
  // equal to the version itself is skipped, as it would only repeat the same names.
  if (parent_id && !parent_id->empty() && *parent_id != version_id) {
    candidates.push_back(game_dir / (*parent_id + ".jar"));
    candidates.push_back(versions_dir / *parent_id / (*parent_id + ".jar"));
  }
  candidates.push_back(game_dir / (std::string(version_id) + ".jar"));
  for (const auto& c : candidates) {
    std::error_code ec;
    // The status is taken without following links, so a link is passed over here.
    const auto st = std::filesystem::symlink_status(c, ec);
    if (ec || !std::filesystem::is_regular_file(st)) continue;
    const auto size = std::filesystem::file_size(c, ec);
    // An empty file is skipped too, so it does not hide a usable jar later in the list.
    if (!ec && size != 0) return c;
  }
  return std::nullopt;
}

std::expected<LoadedVersion, std::string> load_launch_version(std::string_view version_id,
                                                              const std::optional<std::string>& version_url,
                                                              const std::filesystem::path& versions_dir,
                                                              const VersionSources& sources) {
  if (!versions::is_plain_version_id(version_id))
    return std::unexpected(text::fill(versions::bad_version_id_error, version_id));
  LoadedVersion v;
  const std::string id(version_id);
  const auto json_path = versions_dir / id / (id + ".json");
  const auto profile_path = versions_dir / id / "profile.json";
  std::optional<ReadDescription> known_parent;
  // The installed copy that may stand in for the description at the address: only a whole one (an
  // install writes it after every file it names).
  std::optional<ReadDescription> installed;
  // Failures are ignored on purpose at this point: the address is still the main source, and an
  // unreadable copy merely means there is nothing to fall back on.
  if (version_url && fs::path_exists(json_path))
    if (auto text = read_text(json_path))
      if (auto d = read_description(*text)) installed = std::move(*d);
  if (version_url) {
    // The quicker fetch is used only when a parsed copy is at hand and the source provides such a
    // function; otherwise the ordinary one runs.
    const auto& fetch =
        installed && sources.fetch_text_while_reachable ? sources.fetch_text_while_reachable : sources.fetch_text;
    auto body = fetch(*version_url);
    if (!body && !installed) return std::unexpected(body.error());
    // Starts with the installed copy, and a fetched text replaces it. The empty default never gets
    // through: without a copy the check above has made sure there is a body. A body that arrives
    // but does not parse is an error, not a reason to use the copy; only a failed fetch is, and
    // its message is kept in `installed_copy_because`.
    std::expected<ReadDescription, std::string> d = std::move(installed).value_or(ReadDescription{});
    if (body) d = read_description(*body);
    else v.installed_copy_because = std::move(body.error());
    if (!d) return std::unexpected(text::fill("Ошибка разбора описания версии: {}", d.error()));
    v.detail = std::move(d->detail);
    v.logging_argument = std::move(d->logging_argument);
  } else if (fs::path_exists(json_path)) {
    auto text = read_text(json_path);
    if (!text) return std::unexpected(text::fill("Ошибка чтения version.json: {}", text.error()));
    auto d = read_description(*text);
    if (!d) return std::unexpected(text::fill("Ошибка разбора version.json: {}", d.error()));
    v.detail = std::move(d->detail);
    v.logging_argument = std::move(d->logging_argument);
  } else if (fs::path_exists(profile_path)) {
    auto text = read_text(profile_path);
    if (!text) return std::unexpected(text::fill("Ошибка чтения profile.json: {}", text.error()));
    auto profile = loaders::read_fabric_profile(*text);
    if (!profile) return std::unexpected(text::fill("Ошибка разбора profile.json: {}", profile.error()));
    // The base is the game version itself; it is also the parent merged below, so it is read once
    // (from the versions folder when installed there, else from the official list).
    auto base = load_parent(profile->inheritsFrom, versions_dir, sources, "Ошибка чтения parent version.json: {}",
                            "Ошибка разбора: {}", "Ошибка разбора: {}");
    if (!base) return std::unexpected(base.error());
    v.loader_profile = true;
    // Copied, not moved, because the same base is merged in as the parent further down.
    v.detail = base->detail;
    v.logging_argument = base->logging_argument;
    v.detail.inheritsFrom = profile->inheritsFrom;
    v.detail.mainClass = profile->mainClass;
    v.detail.arguments.jvm = std::move(profile->arguments.jvm);
    // The lists taken over from the base are replaced or emptied, since the merge puts the base's
    // entries in front again. With base libraries [A] and profile libraries [B] the result is [A,
    // B]; without the clearing it would be [A, A, B].
    v.detail.arguments.game.clear();
    v.detail.libraries.clear();
    for (auto& lib : profile->libraries) {
      // Each library from its own repository (a Quilt profile names Quilt's), the Fabric one when blank.
      const bool own = lib.url && !text::is_blank(*lib.url);
      const std::string root = own ? std::string(text::trim(*lib.url)) : sources.fabric_maven_root;
      v.detail.libraries.push_back(maven_library(std::move(lib.name), root, lib.size));
    }
    ensure_intermediary_library(v.detail.libraries, profile->inheritsFrom, sources.fabric_maven_root);
    known_parent = std::move(*base);
  } else {
    return std::unexpected(std::string("Версия не установлена или не найдена. Сначала установите."));
  }

  // The game version behind the requested one: a loader version that inherits from "1.21.4" gets
  // "1.21.4", and a version without a parent gets its own id.
  v.effective_id = v.detail.inheritsFrom ? *v.detail.inheritsFrom : id;
  if (v.detail.inheritsFrom) {
    // Only the profile branch has its parent in hand already; the other two load it here.
    if (!known_parent) {
      auto parent = load_parent(*v.detail.inheritsFrom, versions_dir, sources, "Ошибка чтения parent version.json: {}",
                                "Ошибка разбора parent version.json: {}", "Ошибка разбора parent версии: {}");
      if (!parent) return std::unexpected(parent.error());
      known_parent = std::move(*parent);
    }
    merge_parent(v, std::move(*known_parent));
  }
  return v;
}

std::expected<std::filesystem::path, std::string> client_jar_for_launch(const LoadedVersion& v,
                                                                        std::string_view version_id,
                                                                        const std::filesystem::path& game_dir,
                                                                        const std::filesystem::path& versions_dir) {
  // When no candidate fits, the path where the game version's jar would be is used and tested once
  // more. That test follows links, so a linked jar at this path is accepted.
  auto jar = find_client_jar(game_dir, versions_dir, version_id, v.detail.inheritsFrom)
                 .value_or(game_dir / (v.effective_id + ".jar"));
  const bool present = plain_file(jar);
  if (v.detail.downloads && !present)
    return std::unexpected(std::string("Версия не установлена. Сначала нажмите «Установить»."));
  if (v.loader_profile && !present)
    return std::unexpected(text::fill(
        "Не найден client.jar для Fabric (ожидался «{}.jar» или «{}.jar» в папке игры). Переустановите версию.",
        v.detail.inheritsFrom ? *v.detail.inheritsFrom : std::string(version_id), version_id));
  // The file may still be absent here: a version with no `downloads` that is not a loader profile
  // gets the expected path without an error.
  return jar;
}

LaunchFacts launch_facts(const LoadedVersion& v, std::string_view version_id,
                         const std::optional<std::string>& join_address) {
  LaunchFacts facts;
  // The quick-play features are set only for a join that the version supports; all others keep
  // their defaults. They decide which ruled entries `evaluate_argument_list` lets through.
  if (join_address && quick_play_supported(version_id, v.effective_id)) {
    facts.features.has_quick_plays_support = true;
    facts.features.is_quick_play_multiplayer = true;
    facts.features.quick_play_active = true;
  }
  // Needs the merged description, because the library list it examines includes the parent's.
  facts.forge = is_forge_launch(version_id, v.detail.mainClass, v.detail.libraries);
  return facts;
}

}  // namespace tarnwick::launch
