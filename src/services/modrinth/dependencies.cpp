/*
 * Walks the required dependencies of a Modrinth version depth first, over an explicit stack, and
 * collects the files to download so that a version comes after those it needs. One ResolveContext
 * per call holds what the helpers share: fetched versions, the folder's projects once learnt, and
 * the sets that keep repeats out of the result. A version goes through the stack twice, first to
 * gather its children and then to add its own file. A dependency that names only a project costs
 * an extra request to pick a version, and a project already in the folder is listed without being
 * followed.
 */
#include "services/modrinth/dependencies.hpp"

#include <set>
#include <utility>

#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/modrinth/updates.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::modrinth {

namespace {

// ["<text>", ...] with JSON escapes, then percent-encoded.
std::string encoded_array(const std::vector<std::string>& texts) {
  json::Writer w;
  w.raw("[");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) w.raw(",");
    w.string(texts[i]);
  }
  w.raw("]");
  // The array is a single query value, so its brackets, quotes and commas are encoded together
  // with the names: ["1.20.1"] becomes %5B%221.20.1%22%5D.
  return text::percent_encode_component(w.out);
}

// A stack item. While `expanded` is false the version's dependencies are still to be read; once
// true, everything pushed above it has been dealt with and its own file may be added.
struct Entry {
  std::string id;
  bool expanded = false;
};

// State of one resolution. `client` is a reference and `api_base` a view, so both must outlive it.
// It is filled by position in resolve_modrinth_dependencies, so a new or moved field has to be
// matched there.
struct ResolveContext {
  const http::Client& client;
  std::string_view api_base;
  std::string game_version;
  std::string loader;
  // Version ids whose dependencies were already gathered; this is what ends a dependency cycle.
  std::set<std::string, std::less<>> expanded;
  VersionCache cache;
  // URLs already in `result`, so two version ids that lead to the same file give one download.
  std::set<std::string, std::less<>> urls;
  std::vector<ModrinthResolvedDownload> result;
  // Null when there is no target folder; dependencies are then not checked against installed
  // projects, and "incompatible" ones have no effect.
  const InstalledProjectsSource* installed_source = nullptr;
  std::optional<InstalledProjects> installed;
  std::set<std::string, std::less<>> present;  // projects already listed as present
};

// The installed project of that id, learning the folder's projects on first use; none without a folder.
std::expected<const InstalledProject*, std::string> installed_project(ResolveContext& ctx, std::string_view project) {
  if (ctx.installed_source == nullptr) return nullptr;
  // The optional, not the map's emptiness, tells whether the source was asked, so a folder without
  // projects is not learnt again for each dependency.
  if (!ctx.installed) {
    auto got = (*ctx.installed_source)();
    if (!got) return std::unexpected(std::move(got.error()));
    ctx.installed = std::move(*got);
  }
  auto it = ctx.installed->find(project);
  // The pointer goes into ctx.installed, which is not replaced once filled, so it stays good for
  // the rest of the resolution.
  return it == ctx.installed->end() ? nullptr : &it->second;
}

// The project a dependency names: its own `project_id`, else that of the version it names.
std::expected<std::string, std::string> dependency_project(ResolveContext& ctx, const ModrinthDependency& d) {
  if (d.project_id) return *d.project_id;
  // Naming neither id is not an error here: the caller rejects that for a required dependency
  // only.
  if (!d.version_id) return std::string();
  auto v = fetch_modrinth_version(ctx.client, ctx.api_base, ctx.cache, *d.version_id);
  if (!v) return std::unexpected(std::move(v.error()));
  return (*v)->project_id;
}

// The installed file as the answer lists it: present, under its own name.
ModrinthResolvedDownload present_download(const InstalledProject& p) {
  const ModrinthVersionFile* file = nullptr;
  // An absent published hash compares unequal, so only a real match counts. Only the published
  // side is normalized, so `p.sha1` must already be lower case.
  for (const auto& f : p.version.files)
    if (normalized_hash(f.hashes.sha1) == p.sha1) file = &f;
  // No published file has the installed hash, so the id and URL come from the version's chosen
  // file, while the name and SHA-1 remain those of the file on disk.
  if (file == nullptr) file = chosen_file(p.version);
  ModrinthResolvedDownload out{p.version.id, p.version.project_id, std::nullopt, std::string(), p.filename, p.sha1,
                               true, std::nullopt};
  if (file != nullptr) {
    out.fileId = file->id;
    out.url = file->url;
  }
  return out;
}

// The first version of the project's list for the game version (and loader).
std::expected<std::string, std::string> project_version_id(ResolveContext& ctx, std::string_view project_id) {
  const bool filtered = loader_filter_applies(ctx.loader);
  const std::string context = str_cat("поиск версии проекта ", project_id, " для MC ", ctx.game_version, " ",
                                      filtered ? str_cat("(", ctx.loader, ")") : std::string());
  auto list = modrinth_get_json<std::vector<ModrinthVersion>>(
      ctx.client, modrinth_project_versions_url(ctx.api_base, project_id, ctx.game_version, ctx.loader), context);
  if (!list) return std::unexpected(std::move(list.error()));
  if (list->empty()) {
    return std::unexpected(str_cat("Не найдена версия проекта ", project_id, " для Minecraft ", ctx.game_version, " ",
                                   filtered ? str_cat("и загрузчика ", ctx.loader) : std::string()));
  }
  // The server's order decides; nothing here sorts the list by date or release type.
  return std::move(list->front().id);
}

// Adds the version's chosen file to the result. A version without a file or URL fails the whole
// resolution instead of leaving a gap in the list; a URL seen before counts as success and adds
// nothing.
std::expected<void, std::string> add_resolved_download(ResolveContext& ctx, const ModrinthVersion& v) {
  const ModrinthVersionFile* file = chosen_file(v);
  if (file == nullptr) return std::unexpected(str_cat("У версии Modrinth ", v.id, " нет прикреплённых файлов"));
  if (file->url.empty()) return std::unexpected(str_cat("У версии Modrinth ", v.id, " нет URL файла для скачивания"));
  if (!ctx.urls.insert(file->url).second) return {};
  ctx.result.push_back(ModrinthResolvedDownload{v.id, v.project_id, file->id, file->url, file->filename,
                                                normalized_hash(file->hashes.sha1), false,
                                                normalized_hash(file->hashes.sha512)});
  return {};
}

}  // namespace

std::optional<std::string> normalized_hash(const std::optional<std::string>& h) {
  if (!h) return std::nullopt;
  std::string_view t = text::trim(*h);
  if (t.empty()) return std::nullopt;
  return text::ascii_lower(t);
}

// The key is the id as requested, not the id in the answer, so asking again with the same text
// always hits. std::map does not move its nodes, which keeps earlier pointers good while later
// versions are inserted.
std::expected<const ModrinthVersion*, std::string> fetch_modrinth_version(const http::Client& client,
                                                                          std::string_view api_base,
                                                                          VersionCache& cache, std::string_view id) {
  if (auto it = cache.find(id); it != cache.end()) return &it->second;
  auto v = modrinth_get_json<ModrinthVersion>(client, str_cat(api_base, "/version/", id),
                                              str_cat("получение версии Modrinth ", id));
  if (!v) return std::unexpected(std::move(v.error()));
  cache.emplace(std::string(id), std::move(*v));
  if (auto it = cache.find(id); it != cache.end()) return &it->second;
  return std::unexpected(str_cat("внутренняя ошибка кэша версий Modrinth (", id, ")"));
}

bool loader_filter_applies(std::string_view loader) {
  const std::string l = text::ascii_lower(text::trim(loader));
  return !l.empty() && l != "vanilla" && l != "any";
}

// The table is matched in lower case but the given spelling is kept in the answer: " Quilt " gives
// ["Quilt", "fabric"].
std::vector<std::string> loaders_of_build(std::string_view loader) {
  if (!loader_filter_applies(loader)) return {};
  const std::string_view l = text::trim(loader);
  std::vector<std::string> out{std::string(l)};
  for (const auto& row : loaders_also_run)
    if (text::ascii_lower(l) == row.loader) out.emplace_back(row.also);
  return out;
}

std::string modrinth_project_versions_url(std::string_view api_base, std::string_view project_id,
                                          std::string_view game_version, std::string_view loader) {
  std::string url = str_cat(api_base, "/project/", project_id, "/version?game_versions=",
                            encoded_array({std::string(game_version)}));
  // When the filter does not apply, the parameter is left out altogether rather than sent as an
  // empty array.
  if (const auto loaders = loaders_of_build(loader); !loaders.empty()) url += str_cat("&loaders=", encoded_array(loaders));
  return url;
}

// If A requires B and C, and both require D, the result is D, B, C, A: D is reached through B
// first, and its second arrival through C is dropped.
std::expected<std::vector<ModrinthResolvedDownload>, std::string> resolve_modrinth_dependencies(
    const http::Client& client, std::string_view api_base, std::string_view version_id, std::string_view game_version,
    std::string_view loader, const InstalledProjectsSource* installed) {
  const std::string_view id = text::trim(version_id);
  if (id.empty()) return std::unexpected(std::string("version_id не может быть пустым"));
  const std::string_view game = text::trim(game_version);
  if (game.empty()) return std::unexpected(std::string("game_version не может быть пустым"));

  ResolveContext ctx{client, api_base, std::string(game), std::string(text::trim(loader)), {}, {}, {}, {}, installed,
                     std::nullopt, {}};
  std::vector<Entry> stack{{std::string(id), false}};
  while (!stack.empty()) {
    Entry top = std::move(stack.back());
    stack.pop_back();
    // Second visit: the dependencies have been handled, so the file can take its place in the
    // list. The version normally comes from the cache, without another request.
    if (top.expanded) {
      auto v = fetch_modrinth_version(client, api_base, ctx.cache, top.id);
      if (!v) return std::unexpected(std::move(v.error()));
      if (auto added = add_resolved_download(ctx, **v); !added) return std::unexpected(std::move(added.error()));
      continue;
    }
    // A version reached again stops here. With A requiring B and B requiring A, the inner A is
    // dropped, so B is listed before A and the loop ends.
    if (!ctx.expanded.insert(top.id).second) continue;
    // Pushed before the children, so it is popped only after all of them.
    stack.push_back({top.id, true});
    auto v = fetch_modrinth_version(client, api_base, ctx.cache, top.id);
    if (!v) return std::unexpected(std::move(v.error()));
    // Copied: the project lookups below do not touch the cache, but the list is walked while the
    // children are gathered.
    const std::vector<ModrinthDependency> deps = (*v)->dependencies;
    const std::string title = modrinth_version_title(**v);
    const std::string own_project = (*v)->project_id;
    std::vector<std::string> children;
    for (const auto& d : deps) {
      if (d.dependency_type != "required" && d.dependency_type != "incompatible") continue;
      if (installed != nullptr) {
        auto project = dependency_project(ctx, d);
        if (!project && d.dependency_type == "incompatible") continue;  // a version that cannot be read names nothing here
        if (!project) return std::unexpected(std::move(project.error()));
        // A version naming its own project is not about another file in the folder.
        auto have = *project == own_project ? std::expected<const InstalledProject*, std::string>(nullptr)
                                            : installed_project(ctx, *project);
        if (!have) return std::unexpected(std::move(have.error()));
        // Only the project is compared: any installed version of it stops the install, even when
        // the dependency names one particular version.
        if (*have != nullptr && d.dependency_type == "incompatible") {
          return std::unexpected(str_cat("«", title, "» несовместим с установленным модом ", (*have)->filename,
                                         " (проект ", *project, "): установка отменена"));
        }
        // The file in the folder satisfies the dependency, so it never becomes a child. Several
        // versions may require the same project, and ctx.present lists it once.
        if (*have != nullptr) {
          if (ctx.present.insert(*project).second) ctx.result.push_back(present_download(**have));
          continue;
        }
      }
      if (d.dependency_type != "required") continue;
      // A named version wins over the project when both are given, so the exact one is fetched and
      // no version list is requested.
      if (d.version_id) {
        children.push_back(*d.version_id);
      } else if (!d.project_id) {
        return std::unexpected(std::string("Зависимость Modrinth без version_id и project_id"));
      } else {
        auto child = project_version_id(ctx, *d.project_id);
        if (!child) return std::unexpected(std::move(child.error()));
        children.push_back(std::move(*child));
      }
    }
    // Pushed in reverse, so the first dependency ends up on top of the stack and is resolved
    // first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({std::move(*it), false});
  }
  // A member of a local object is not moved implicitly on return, so without std::move the list
  // would be copied.
  return std::move(ctx.result);
}

}  // namespace tarnwick::modrinth
