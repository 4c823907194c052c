/*
 * Installs a Fabric or Quilt profile: the loader's profile is fetched first, then the base
 * version's description, the client jar, the libraries with their natives, and the assets. Both
 * public installers fill in a flavor and hand over to one shared run, which owns this order and
 * writes the new profile last, so that a run that fails earlier has not written it. The base
 * description and the library sidecars are asked for ahead of their turn to shorten the wait. One
 * byte counter carries the progress from the client jar through the libraries to the assets.
 */
#include "services/loaders/fabric_install.hpp"

#include <algorithm>
#include <future>
#include <limits>
#include <vector>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/safe_path.hpp"
#include "core/service_urls.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/assets.hpp"
#include "services/install/console_line.hpp"
#include "services/install/library_jobs.hpp"
#include "services/install/library_select.hpp"
#include "services/install/task_group.hpp"
#include "services/launch/version_numbers.hpp"
#include "services/loaders/fabric_profile.hpp"
#include "services/loaders/install_errors.hpp"
#include "services/loaders/version_lists.hpp"
#include "services/settings/folders.hpp"
#include "services/versions/manifest.hpp"
#include "services/versions/removal.hpp"

namespace tarnwick::loaders {

namespace stdfs = std::filesystem;
using install::emit_console_line;

namespace {

using Done = std::expected<void, std::string>;

// The sizes come from the services' documents. Comparing with the maximum less `b` cannot itself
// overflow, and a sum that would wrap stays at the maximum instead of becoming a tiny total.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Roots are joined to paths with a "/" of their own, so cutting the trailing ones gives the same
// address whether or not a profile's root ends in a slash.
std::string without_trailing_slashes(std::string_view root) {
  while (root.ends_with('/')) root.remove_suffix(1);
  return std::string(root);
}

// What differs between the two loaders.
struct Flavor {
  // Decides two things in the shared run: whether a missing intermediary library is added to the
  // profile, and which natives count towards the total.
  bool fabric = true;
  std::string_view name;  // "Fabric", "Quilt"
  // The game version is appended directly, so this has to end with the separating slash.
  std::string meta_url;   // the profile's service with its loader path
  std::string default_root;
  std::string intermediary_root;  // Fabric only
};

std::string line(const Flavor& f, std::string_view pattern, std::string_view value) {
  return text::fill(str_cat("[", f.name, "] ", pattern), value);
}
std::string line(const Flavor& f, std::string_view pattern, std::string_view a, std::string_view b) {
  return text::fill(str_cat("[", f.name, "] ", pattern), a, b);
}

// Names from the service become folders and files; each must stay inside its folder.
Done check_profile_names(const FabricProfile& p) {
  // Both ids become folder names and the base id also a file name, so they must pass before
  // anything is created. Library names are tested through the same conversion to a path that the
  // download loop uses, which is what lets that loop dereference the path without testing it
  // again.
  if (auto ok = install::check_plain_id(p.id, "профиля"); !ok) return ok;
  if (auto ok = install::check_plain_id(p.inheritsFrom, "базовой версии"); !ok) return ok;
  for (const auto& lib : p.libraries)
    if (!fs::make_safe_relative(launch::maven_name_to_path(lib.name)))
      return std::unexpected(text::fill("Некорректное имя библиотеки: {}", lib.name));
  return {};
}

// Runs before any folder is made or file fetched for the job. Libraries that the rules exclude on
// this system are skipped, so a bad path meant for another system does not stop the install.
Done check_artifact_paths(const versions::VersionDetail& d, std::string_view os) {
  auto check = [](const versions::LibraryArtifact& a) -> Done {
    if (fs::make_safe_relative(a.path)) return {};
    return std::unexpected(text::fill("Некорректный путь библиотеки: {}", a.path));
  };
  for (const auto& lib : d.libraries) {
    if (!install::library_rules_allow(lib, os)) continue;
    if (lib.downloads.artifact)
      if (auto ok = check(*lib.downloads.artifact); !ok) return ok;
    if (auto native = install::find_native_classifier_artifact(lib, os))
      if (auto ok = check(*native); !ok) return ok;
  }
  return {};
}

// The client, the profile's libraries, each allowed game library's artifact and natives (Fabric:
// the natives jar it picks; Quilt: the system's classifier entry alone), and the assets' total.
std::uint64_t job_total(const Flavor& f, const FabricProfile& p, const versions::VersionDetail& d, std::string_view os) {
  // `downloads` is dereferenced without a test, so the caller must have ruled out a description
  // that lacks it. An intermediary library added by the run has size 0 and leaves the total
  // unchanged.
  std::uint64_t total = d.downloads->client.size;
  for (const auto& lib : p.libraries) total = add_saturating(total, lib.size);
  const std::string key = install::natives_classifier_key(os);
  for (const auto& lib : d.libraries) {
    if (!install::library_rules_allow(lib, os)) continue;
    if (lib.downloads.artifact) total = add_saturating(total, lib.downloads.artifact->size);
    if (f.fabric) {
      if (auto native = install::find_native_classifier_artifact(lib, os)) total = add_saturating(total, native->size);
    } else if (lib.downloads.classifiers) {
      auto it = lib.downloads.classifiers->find(key);
      if (it != lib.downloads.classifiers->end()) total = add_saturating(total, it->second.size);
    }
  }
  if (d.assetIndex && d.assetIndex->totalSize) total = add_saturating(total, *d.assetIndex->totalSize);
  return total;
}

// The base version's description, asked for the game version beside the requests that come before
// it (the profile names that version as its base in all but odd cases): one attempt each, used
// only when it came for the base the profile names; otherwise it is asked in its turn.
struct BaseAhead {
  std::string url;
  std::string text;
};
using BaseAheadFuture = std::future<std::optional<BaseAhead>>;

BaseAheadFuture ask_base_ahead(const install::InstallContext& ctx, std::string game_version) {
  // The version is moved into the task, but the context is held by reference. A future from
  // `std::async` waits for its task when destroyed, so a caller that returns early on an error
  // still stays until the request ends, and the reference remains valid throughout.
  return std::async(std::launch::async, [&ctx, version = std::move(game_version)]() -> std::optional<BaseAhead> {
    auto found = versions::find_manifest_version(versions::ManifestSource{ctx.client, ctx.meta_origin, ctx.sleep},
                                                 version, 1);
    // Each failure here becomes an empty result and not an error, because the run can still ask
    // for the base itself later. A manifest entry under another name is dropped as well.
    if (!found || found->first != version) return std::nullopt;
    auto text = http::http_get_text(ctx.client, found->second, 1, ctx.sleep);
    if (!text) return std::nullopt;
    return BaseAhead{std::move(found->second), std::move(*text)};
  });
}

// The loader libraries' sidecars, asked as soon as the profile is read, beside the base version's
// description: at most a full set of transfers. A library already on disk is held to its sidecar
// too, so a damaged one is replaced.
std::vector<std::shared_future<std::optional<std::string>>> ask_sidecars_ahead(const install::InstallContext& ctx,
                                                                               const Flavor& f,
                                                                               const FabricProfile& profile) {
  // One slot per library, at the same index as in the profile. Libraries whose path is refused and
  // those beyond the limit keep a default future without shared state, so a reader must check
  // `valid()` before waiting on one.
  std::vector<std::shared_future<std::optional<std::string>>> out(profile.libraries.size());
  std::size_t asked = 0;
  // The limit counts requests made, not libraries looked at, so a skipped entry does not use up a
  // place.
  for (std::size_t i = 0; i < profile.libraries.size() && asked < install::kParallelTransfers; ++i) {
    const auto& lib = profile.libraries[i];
    const std::string rel = launch::maven_name_to_path(lib.name);
    if (!fs::make_safe_relative(rel)) continue;
    const std::string root = without_trailing_slashes(lib.url ? std::string_view(*lib.url) : f.default_root);
    out[i] = install::prefetch_sidecar(ctx, str_cat(root, "/", rel));
    ++asked;
  }
  return out;
}

std::expected<std::string, std::string> run_install(const install::InstallContext& ctx, const downloads::Cancel& cancel,
                                                    const Flavor& f, std::string_view game_version,
                                                    std::string_view loader_version, BaseAheadFuture ahead) {
  const std::string os = ctx.os;
  const std::string url = str_cat(f.meta_url, game_version, "/", loader_version, "/profile/json");
  emit_console_line(ctx.events, line(f, "Загрузка профиля с {}", url));
  // Asked as any document of an install: no answer, a busy server and a body that broke off are asked
  // again; a busy answer on the last attempt is named by its status, never read as a profile. Any
  // other answer is the service's own: the status is shown, the body read whatever it is.
  http::PolicyOutcome sent = http::send_with_policy(ctx.client, http::get(url),
                                                    http::RequestPolicy::documents(install::kMaxAttempts),
                                                    cancel.token, ctx.sleep);
  if (sent.cancelled) return std::unexpected(std::string(kCancelledText));
  // The "{}" is left in on purpose: the loader's name is joined in now and the reason is filled in
  // at each of the failures below.
  const std::string load_failed = str_cat("Ошибка загрузки профиля ", f.name, ": {}");
  if (!sent.response) return std::unexpected(text::fill(load_failed, sent.error));
  // Points into `sent`, which therefore has to stay alive and unmoved while the response is read.
  const http::Response* resp = &*sent.response;
  emit_console_line(ctx.events, line(f, "Ответ профиля: HTTP {}", http::status_text(resp->status)));
  if (http::busy_status(resp->status))
    return std::unexpected(text::fill(load_failed, str_cat("HTTP ", http::status_text(resp->status))));
  const auto parse_failed = [&](std::string_view why) {
    return std::unexpected(text::fill(str_cat("Ошибка разбора профиля ", f.name, ": {}"), why));
  };
  // A body that broke off is reported as a profile that cannot be read, and is refused before the
  // parser sees the partial text.
  if (resp->body_error) return parse_failed(*resp->body_error);
  auto read = read_fabric_profile(resp->body);
  if (!read) return parse_failed(read.error());
  FabricProfile profile = std::move(*read);
  if (auto ok = check_profile_names(profile); !ok) return std::unexpected(std::move(ok.error()));

  if (f.fabric) {
    // For the base "1.20.1" this is "net.fabricmc:intermediary:1.20.1". The comparison is exact,
    // so an entry for a different version does not count as listed and the one for the base is
    // added beside it.
    const std::string intermediary = "net.fabricmc:intermediary:" + profile.inheritsFrom;
    const bool listed = std::any_of(profile.libraries.begin(), profile.libraries.end(),
                                    [&](const FabricProfileLibrary& l) { return l.name == intermediary; });
    // Appended to the profile itself, so the library is downloaded with the others and is part of
    // the profile that is serialized at the end. The 0 stands for a size that the profile did not
    // supply.
    if (!listed) profile.libraries.push_back({intermediary, f.intermediary_root, 0});
  }

  // Has to follow the intermediary step: the download loop indexes this list by library, and a
  // list made before the addition would be one slot short.
  const auto sidecars = ask_sidecars_ahead(ctx, f, profile);

  const std::string& base = profile.inheritsFrom;
  // Waits for the early request to finish; a future's result can be taken just once. A description
  // for the requested game version is useless when the profile names another base, so it is
  // dropped and both steps below ask for the real base.
  std::optional<BaseAhead> asked = ahead.get();
  if (asked && base != game_version) asked.reset();
  auto base_url = asked ? std::expected<std::string, std::string>(asked->url)
                        : versions::resolve_version_json_url(
                              versions::ManifestSource{ctx.client, ctx.meta_origin, ctx.sleep}, base);
  if (!base_url) return std::unexpected(std::move(base_url.error()));
  emit_console_line(ctx.events, line(f, "Манифест Mojang для базовой версии {}: {}", base, *base_url));
  // The early address was copied out above, so moving the text now leaves nothing that is still
  // needed. Without an early answer the description is requested here with the full number of
  // attempts.
  auto description = asked ? std::expected<std::string, std::string>(std::move(asked->text))
                           : http::http_get_text(ctx.client, *base_url, install::kMaxAttempts, ctx.sleep);
  if (!description) return std::unexpected(std::move(description.error()));
  auto detail = mojang_version_parse_error(versions::parse_version_detail(*description));
  if (!detail) return std::unexpected(std::move(detail.error()));
  if (auto ok = check_artifact_paths(*detail, os); !ok) return std::unexpected(std::move(ok.error()));

  auto game = settings::game_dir(ctx.folders);
  if (!game) return std::unexpected(std::move(game.error()));
  auto libraries = settings::game_libraries_dir(ctx.folders);
  if (!libraries) return std::unexpected(std::move(libraries.error()));
  auto versions_dir = settings::game_versions_dir(ctx.folders);
  if (!versions_dir) return std::unexpected(std::move(versions_dir.error()));
  std::error_code ec;
  if (stdfs::create_directories(*game, ec); ec) return std::unexpected(str_cat("Папка игры: ", ec.message()));
  if (stdfs::create_directories(*libraries, ec); ec) return std::unexpected(str_cat("Папка библиотек: ", ec.message()));
  if (stdfs::create_directories(*versions_dir, ec); ec) return std::unexpected(str_cat("Папка версий: ", ec.message()));
  install::sweep_dead_partials(*game, {profile.inheritsFrom, profile.id});

  const std::string& id = profile.id;
  // Must stay ahead of the total and of the client jar, since both dereference `downloads`.
  if (!detail->downloads) return missing_downloads_error();
  const std::uint64_t total = job_total(f, profile, *detail, os);
  if (detail->assetIndex) emit_console_line(ctx.events, line(f, "Загрузка ассетов из {}", detail->assetIndex->url));
  emit_console_line(ctx.events,
                    line(f, "Итоговый размер загрузки (jar+lib+natives+assets): {} байт", std::to_string(total)));

  // Made once for the whole job. The progress runs under the new profile's id against the total
  // worked out above, and the library tasks are derived from this fetcher.
  install::JarFetcher fetcher{&ctx, {ctx.events, ctx.sleep, cancel}, id, total, downloads::new_byte_counter(), true,
                              install::FileHashCache::open(ctx.folders)};
  const auto& client = detail->downloads->client;
  // Named after the base version and placed in the game folder, not in the profile's, so for base
  // "1.20.1" both loaders use the same "1.20.1.jar".
  const stdfs::path client_jar = *game / (base + ".jar");
  emit_console_line(ctx.events, line(f, "Загрузка клиентского JAR в {}", fs::display(client_jar)));
  // A client jar the hash cache vouches for is not hashed again.
  const install::Jar client_file{client.url, client.sha1, client_jar, std::nullopt, client.size, false, {}};
  // A description without a usable SHA-1 cannot be matched against the cache, so it takes the
  // fetch branch, as does a missing file.
  const auto listed = install::usable_sha1(client.sha1);
  if (std::error_code present_ec; listed && stdfs::exists(client_jar, present_ec) && fetcher.known_good(client_file, *listed))
    fetcher.count_present(client_file);
  else if (auto r = fetcher.fetch(client_file); !r)
    return std::unexpected(std::move(r.error()));

  // The natives go under the new profile's id, although they belong to the base version's
  // libraries.
  const stdfs::path natives_root = *versions_dir / id / "natives";
  if (stdfs::create_directories(natives_root, ec); ec)
    return std::unexpected(str_cat("Не удалось создать папку natives: ", ec.message()));

  emit_console_line(ctx.events, str_cat("[", f.name, "] Загрузка библиотек и natives Mojang"));
  {
    install::TaskGroup group(install::kParallelTransfers, "Ошибка задачи загрузки библиотек: {}");
    const install::JarFetcher tasks = install::in_group(fetcher, group);
    install::submit_game_libraries(group, tasks, *detail, *libraries, natives_root, base, os);
    for (std::size_t i = 0; i < profile.libraries.size(); ++i) {
      const auto& lib = profile.libraries[i];
      // Once a task has failed no further library is submitted; the error itself comes out of the
      // wait after the loop.
      if (group.failed()) break;
      const std::string rel = launch::maven_name_to_path(lib.name);
      const std::string root = without_trailing_slashes(lib.url ? std::string_view(*lib.url) : f.default_root);
      // Dereferenced without a test because the names passed the profile check, and the added
      // intermediary entry is built from a base id that was checked there as well.
      const stdfs::path target = fs::make_safe_relative(rel)->under(*libraries);
      if (stdfs::create_directories(target.parent_path(), ec); ec) {
        // Transfers submitted earlier may still be running, so they are allowed to finish before
        // this scope and the objects in it go away. Their own result is dropped in favour of the
        // folder error.
        group.wait();
        return std::unexpected(ec.message());
      }
      install::submit_jar(group, tasks,
                          {str_cat(root, "/", rel), std::nullopt, target, std::nullopt, lib.size, true, sidecars[i], true});
    }
    // The hashes are saved after the wait, when the tasks have finished, but before the result is
    // examined, so that what a partly failed run learned is kept for the next one. Failing to save
    // them does not fail the install.
    auto done = group.wait();
    (void)fetcher.hashes->save();
    if (!done) return std::unexpected(std::move(done.error()));
  }

  // The assets are given the bytes counted so far as their starting point, so the bar goes on from
  // the client jar and libraries instead of starting over. Without an asset index the step is
  // skipped.
  if (detail->assetIndex)
    if (auto a = install::download_assets(ctx, cancel, *detail->assetIndex, *game, id, total, fetcher.counter->load()); !a)
      return std::unexpected(std::move(a.error()));

  // Every file is in place: the bar ends at the job's total, whatever order the last transfers
  // reported in.
  downloads::emit_progress(fetcher.env, {id, total, total, downloads::progress_percent(total, total)});

  // The new profile names this version as its base, so the base description is put in place before
  // the profile that depends on it.
  if (auto w = write_base_version_json(*versions_dir, base, *description); !w) return std::unexpected(std::move(w.error()));
  if (stdfs::create_directories(*versions_dir / id, ec); ec) return std::unexpected(ec.message());
  // A cancel that came after the last download still leaves no installation behind.
  if (cancel.cancelled()) return std::unexpected(std::string(kCancelledText));
  // Serialized from the profile in memory, not copied from the service's answer; otherwise an
  // intermediary library added above would be missing from the saved file.
  auto bytes = fabric_profile_to_json(profile);
  if (!bytes) return std::unexpected(text::fill("Ошибка сериализации: {}", bytes.error()));
  if (auto w = install::replace_file_text(*versions_dir / id / std::string(kProfileFileName), *bytes); !w)
    return std::unexpected(text::fill("Ошибка записи профиля: {}", w.error()));
  return id;
}

}  // namespace

LoaderOrigins default_loader_origins() {
  using services::Service;
  using services::service_url;
  return LoaderOrigins{service_url(Service::fabric_meta), service_url(Service::fabric_maven),
                       service_url(Service::quilt_meta), service_url(Service::quilt_maven)};
}

std::expected<void, std::string> write_base_version_json(const stdfs::path& versions_dir, std::string_view base_id,
                                                         std::string_view text) {
  const stdfs::path folder = versions_dir / std::string(base_id);
  std::error_code ec;
  if (stdfs::create_directories(folder, ec); ec)
    return std::unexpected(str_cat("Не удалось создать папку базовой версии: ", ec.message()));
  const stdfs::path file = folder / (std::string(base_id) + ".json");
  // A description that is already there is kept even when its text differs, so installing a second
  // loader on the same base does not rewrite it. If the check itself fails, the file counts as
  // absent and is written.
  if (stdfs::is_regular_file(file, ec)) return {};
  if (auto w = install::replace_file_text(file, text); !w)
    return std::unexpected(str_cat("Ошибка записи version.json: ", w.error()));
  return {};
}

std::expected<std::string, std::string> install_fabric(const install::InstallContext& ctx, const LoaderOrigins& origins,
                                                       std::string_view game_version, std::string_view loader_version) {
  const downloads::Cancel cancel{CancelToken::for_job(ctx.asked_at), nullptr};
  emit_console_line(ctx.events, text::fill("[Fabric] Начало установки Fabric для Minecraft {}, loader {}", game_version,
                                           loader_version));
  // The intermediary root carries its slash into the profile entry, and the download loop cuts it
  // off again before joining the path.
  const Flavor f{true, "Fabric", origins.fabric_meta + std::string(kFabricLoaderPath), origins.fabric_maven,
                 origins.fabric_maven + "/"};
  // The early base request starts while the arguments are evaluated, so it is under way before the
  // profile is asked for. When the run fails, the return below skips the removal and the older
  // profiles stay.
  auto id = run_install(ctx, cancel, f, game_version, loader_version, ask_base_ahead(ctx, std::string(game_version)));
  if (!id) return id;
  // Only now that the new profile is in place do the older ones of this game version go. The new
  // installation works whatever becomes of them, so a failed removal is told, not answered.
  if (auto removed = versions::remove_fabric_profiles_for_game(ctx.folders, game_version, *id); !removed) {
    emit_console_line(ctx.events, text::fill("[Fabric] Не удалось удалить старые профили Fabric для {}: {}", game_version,
                                             removed.error()));
    return id;
  }
  emit_console_line(ctx.events, text::fill("[Fabric] Удалены старые профили Fabric для {}", game_version));
  return id;
}

std::expected<std::string, std::string> install_quilt(const install::InstallContext& ctx, const LoaderOrigins& origins,
                                                      std::string_view game_version,
                                                      std::optional<std::string_view> loader_version) {
  const downloads::Cancel cancel{CancelToken::for_job(ctx.asked_at), nullptr};
  emit_console_line(ctx.events, text::fill("[Quilt] Начало установки Quilt для Minecraft {}", game_version));
  // Started before the loader is chosen, so it overlaps with the request for the loader list as
  // well as with the one for the profile.
  BaseAheadFuture ahead = ask_base_ahead(ctx, std::string(game_version));
  std::string chosen;
  // A blank loader version counts as none given and leads to the automatic choice.
  if (loader_version && !text::is_blank(*loader_version)) {
    chosen = std::string(*loader_version);
  } else {
    auto entries = fetch_quilt_loader_entries(ctx.client, ctx.sleep, origins.quilt_meta, game_version);
    if (!entries) return std::unexpected(std::move(entries.error()));
    // Tested before the rows are built because `front()` on an empty list would be undefined
    // behaviour.
    if (entries->empty())
      return std::unexpected(text::fill("Для версии Minecraft {} нет доступных версий Quilt Loader", game_version));
    // The newest version, not the greatest `build` (which restarts with every version).
    chosen = quilt_loader_rows(std::move(*entries)).front().version;
  }
  emit_console_line(ctx.events, text::fill("[Quilt] Выбран loader {}", chosen));
  // The intermediary root is left empty because the shared run reads it in its Fabric branch
  // alone.
  const Flavor f{false, "Quilt", origins.quilt_meta + std::string(kQuiltLoaderPath), origins.quilt_maven, {}};
  return run_install(ctx, cancel, f, game_version, chosen, std::move(ahead));
}

}  // namespace tarnwick::loaders
