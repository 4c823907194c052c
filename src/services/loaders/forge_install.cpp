/*
 * Installs a Forge or NeoForge build by running its own installer over a vanilla base prepared
 * beforehand. Both commands lead to run_forge_install, which needs a version id and an installer
 * address. Its order matters: the id is checked before folders are made, the base is installed
 * before the client jar is taken from it, and the versions folder is snapshotted just before the
 * installer runs. A failed step ends the install with its error text, except that a client jar
 * that can't be copied or downloaded is left to the installer.
 */
#include "services/loaders/forge_install.hpp"

#include <system_error>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/service_urls.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/game/child.hpp"
#include "services/install/console_line.hpp"
#include "services/install/library_select.hpp"
#include "services/install/vanilla.hpp"
#include "services/java/install.hpp"
#include "services/launch/version_numbers.hpp"
#include "services/loaders/forge_installer_jar.hpp"
#include "services/loaders/forge_installer_run.hpp"
#include "services/loaders/forge_version_store.hpp"
#include "services/loaders/launcher_profiles.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"
#include "services/versions/loader_versions.hpp"
#include "services/versions/manifest.hpp"
#include "services/versions/version_detail.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::loaders {

namespace stdfs = std::filesystem;

namespace {

constexpr std::uint64_t kClientAttempts = 6;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// A missing path sets the error code, and so does a failed lookup such as one without permission,
// so both count as absent. A directory counts as present, since the file type is not examined.
bool exists_quietly(const stdfs::path& p) {
  std::error_code ec;
  (void)stdfs::status(p, ec);
  return !ec;
}

// The vanilla jar the base install left at <game>/<vanilla id>.jar, when it is the described one.
bool copy_installed_client(const stdfs::path& installed, const std::string& sha1, const stdfs::path& jar) {
  // The hash is taken first, so a jar that is missing, unreadable or different from the
  // description is never copied. The comparison ignores letter case because hex digests may come
  // in either.
  auto have = hashing::compute_file_sha1(installed);
  if (!have || !text::ascii_iequals(*have, sha1)) return false;
  const stdfs::path tmp = downloads::temporary_download_path(jar);
  std::error_code ec;
  stdfs::copy_file(installed, tmp, stdfs::copy_options::overwrite_existing, ec);
  // The copy goes to a temporary name and is renamed only when complete, so an interrupted copy
  // can't leave a partial file under the jar's name. The folder of the jar must exist already.
  if (!ec) stdfs::rename(tmp, jar, ec);
  if (ec) stdfs::remove(tmp, ec);
  // The remove above may have overwritten the error code, so the answer comes from the jar itself.
  // The caller has found no jar there before, so one that exists now came from the rename.
  return exists_quietly(jar);
}

// Puts versions/<game>/<game>.jar in place for the installer. Only the description's own problems
// end the install; a failed copy or download leaves the jar to the installer.
std::expected<void, std::string> preload_client(const ForgeInstallContext& ctx, const downloads::DownloadEnv& env,
                                                const stdfs::path& game_dir, const stdfs::path& versions_dir,
                                                const std::string& vanilla_id, const std::string& game,
                                                std::string_view version_id) {
  const stdfs::path jar = versions_dir / game / (game + ".jar");
  if (exists_quietly(jar)) return {};
  // The description lies under the manifest's id while the jar goes under the id's game part; the
  // two can differ for NeoForge snapshots. The base install must have run by now, or this read
  // fails and ends the install.
  auto text = fs::read_whole_file(versions_dir / vanilla_id / (vanilla_id + ".json"));
  if (!text) return fail(str_cat("Не удалось прочитать манифест версии: ", install::error_text(text.error())));
  auto detail = versions::parse_version_detail(*text);
  if (!detail) return fail(str_cat("Ошибка разбора манифеста версии: ", detail.error()));
  // A description without a downloads section gives no address to fetch from, so this is no error
  // and the installer is left to get the jar.
  if (!detail->downloads) return {};
  const auto& client = detail->downloads->client;
  install::emit_console_line(ctx.install.events, str_cat("[Forge] Предзагрузка vanilla client.jar: ", fs::display(jar)));
  std::error_code ec;
  stdfs::create_directories(jar.parent_path(), ec);
  // The local copy needs a published hash to compare with; without one the jar is downloaded. On
  // success no network request is made.
  if (client.sha1 && copy_installed_client(game_dir / (vanilla_id + ".jar"), *client.sha1, jar)) return {};
  // The hash is passed as a view into the parsed description, which has to outlive this call. The
  // total and the progress id tie the bytes to the requested version, not to the vanilla one.
  auto got = downloads::download_file(
      env, ctx.install.client,
      {.url = client.url, .target = jar, .progress_id = version_id, .job_total = client.size,
       .policy = http::RequestPolicy::files(kClientAttempts), .counter = downloads::new_byte_counter(),
       .sha1 = client.sha1 ? std::optional<std::string_view>(*client.sha1) : std::nullopt});
  if (!got) {
    install::emit_console_line(ctx.install.events,
                               str_cat("[Forge] Предзагрузка client.jar не удалась (Forge попробует сам): ", got.error()));
    // Whatever the failed download left under the final name is removed, so the installer does not
    // take it for a finished client jar.
    stdfs::remove(jar, ec);
  }
  return {};
}

}  // namespace

ForgeInstallContext default_forge_install_context(const Folders& folders, downloads::EventSink events) {
  install::InstallContext base = install::default_install_context(folders, std::move(events));
  // Replaces the client of the general install context, so the vanilla base is fetched over the
  // same HTTP/1.1 client as the installer.
  base.client = http::shared_http1_client();
  return ForgeInstallContext{std::move(base),
                             java::default_runtime_source(),
                             services::service_url(services::Service::forge_mirror),
                             services::service_url(services::Service::forge_maven),
                             services::service_url(services::Service::neoforge_maven),
                             &process::system_runner(),
                             std::nullopt};
}

std::string forge_repository_base(std::string_view maven) { return str_cat(maven, "/net/minecraftforge/forge"); }
std::string neoforge_repository_base(std::string_view maven) { return str_cat(maven, "/net/neoforged/neoforge"); }
std::string neoforge_installer_url(std::string_view neoforge_maven, std::string_view version) {
  // The first line (47.1.x) lives in its own artifact, under the game's version as Forge names them.
  if (version.starts_with("47.")) {
    // For example, 47.1.100 becomes 1.20.1-47.1.100, and that full text appears both as the folder
    // and in the file name.
    const std::string full = str_cat(versions::kNeoForgeFirstLineGame, "-", version);
    return str_cat(neoforge_maven, "/net/neoforged/forge/", full, "/forge-", full, "-installer.jar");
  }
  return str_cat(neoforge_repository_base(neoforge_maven), "/", version, "/neoforge-", version, "-installer.jar");
}

std::optional<std::string> official_installer_url(const ForgeInstallContext& ctx, std::string_view installer_url) {
  const std::size_t host = installer_url.find("://");
  // The search starts after "://", so its slashes are not taken for the start of the path. Without
  // a scheme it starts at the beginning, and an address with no path has no official counterpart.
  const std::size_t path = installer_url.find('/', host == std::string_view::npos ? 0 : host + 3);
  if (path == std::string_view::npos) return std::nullopt;
  const std::string_view below = installer_url.substr(path);
  // Calling the base functions with an empty address yields just the folder, such as
  // /net/minecraftforge/forge. A path /x/net/minecraftforge/forge/A/f.jar is cut from that folder
  // on and put below the Forge maven, which drops /x. The added slash keeps a longer folder name
  // with the same beginning from matching.
  for (const auto& [folder, maven] : {std::pair{forge_repository_base(""), std::string_view(ctx.forge_maven)},
                                      std::pair{neoforge_repository_base(""), std::string_view(ctx.neoforge_maven)}})
    if (const std::size_t at = below.find(folder + "/"); at != std::string_view::npos)
      return str_cat(maven, below.substr(at));
  // Reached when neither folder occurs in the path. The slash after the origin makes the match end
  // at a whole path segment, so a longer host name that merely begins alike is refused.
  for (std::string_view official : {std::string_view(ctx.forge_maven), std::string_view(ctx.neoforge_maven)})
    if (installer_url.starts_with(str_cat(official, "/"))) return std::string(installer_url);
  if (installer_url.starts_with(str_cat(ctx.forge_mirror, "/")))
    return str_cat(ctx.forge_maven, installer_url.substr(ctx.forge_mirror.size()));
  return std::nullopt;
}

std::expected<void, std::string> run_forge_install(const ForgeInstallContext& ctx, std::string_view version_id,
                                                   std::string_view installer_url) {
  // The flag is shared by the whole process, so a value left by earlier work is cleared before
  // this install starts. Its own token is made next and handed to the installer, client and Java
  // downloads.
  download_cancel_flag() = false;
  const downloads::Cancel cancel{CancelToken::make(), nullptr};
  const auto& events = ctx.install.events;
  const bool neoforge = version_id.find("-neoforge-") != std::string_view::npos;
  auto parts = versions::split_forge_version_id(version_id);
  if (!parts) parts = versions::split_neoforge_version_id(version_id);
  // The id and its parts become folder names: anything but plain names is refused before any is made.
  if (!parts || !versions::is_plain_version_id(version_id) || !versions::is_plain_version_id(parts->first) ||
      !versions::is_plain_version_id(parts->second))
    return fail(str_cat("Некорректный id версии Forge/NeoForge: ", version_id));
  // Both names refer into parts, which must stay unchanged until the function ends.
  const auto& [game, loader] = *parts;
  const std::string id(version_id);

  auto game_dir = settings::game_dir(ctx.install.folders);
  if (!game_dir) return fail(std::move(game_dir.error()));
  const stdfs::path libraries_dir = *game_dir / "libraries";
  const stdfs::path versions_dir = *game_dir / "versions";
  std::error_code ec;
  // The error code is tested, not the returned bool, because create_directories also returns false
  // when the folder already exists.
  if (stdfs::create_directories(*game_dir, ec); ec) return fail(str_cat("Не удалось создать папку игры: ", ec.message()));
  if (stdfs::create_directories(libraries_dir, ec); ec)
    return fail(str_cat("Не удалось создать папку библиотек: ", ec.message()));
  if (stdfs::create_directories(versions_dir, ec); ec)
    return fail(str_cat("Не удалось создать папку версий: ", ec.message()));

  // The vanilla base.
  const std::string lookup = neoforge ? versions::neoforge_snapshot_game_version(loader, game) : game;
  // A NeoForge build may belong to a snapshot whose manifest name differs from the id's game part,
  // hence the separate lookup name. From here vanilla_id names the base, while game still names
  // the loader's side.
  auto listed = versions::find_manifest_version({ctx.install.client, ctx.install.meta_origin, ctx.install.sleep}, lookup);
  if (!listed) return fail(std::move(listed.error()));
  const auto& [vanilla_id, vanilla_url] = *listed;
  // This id comes from the manifest, not from the request checked above, and it too becomes a
  // folder and file name.
  if (auto plain = install::check_plain_id(vanilla_id, "версии"); !plain) return fail(std::move(plain.error()));
  // The description file alone marks the base as installed; when it exists, the base install is
  // skipped.
  if (!exists_quietly(versions_dir / vanilla_id / (vanilla_id + ".json")))
    if (auto base = install::install_version_from_url(ctx.install, vanilla_id, vanilla_url); !base)
      return fail(std::move(base.error()));
  if (auto stub = ensure_launcher_profiles_stub(*game_dir, vanilla_id); !stub) return fail(std::move(stub.error()));
  const settings::Settings settings = settings::get_settings(ctx.install.folders);

  // The installer: a kept jar with its published hash, or a fresh download.
  const stdfs::path installer_dir = *game_dir / "forge_installers" / id;
  // The folder is named after the full id, so kept installers of different builds never share a
  // file.
  if (stdfs::create_directories(installer_dir, ec); ec)
    return fail(str_cat("Не удалось создать папку для Forge installer: ", ec.message()));
  const stdfs::path installer_jar = installer_dir / "installer.jar";
  const downloads::DownloadEnv env{events, ctx.install.sleep, cancel};
  // Resolved before the jar is reused or fetched, because both ways compare against the hash
  // published there. Without such an address nothing could vouch for a program about to be run, so
  // the install stops.
  const auto published_at = official_installer_url(ctx, installer_url);
  if (!published_at)
    return fail(str_cat("Forge installer не из официального репозитория (", installer_url,
                        "): контрольная сумма неизвестна, установщик не будет запущен"));
  std::optional<CheckedInstaller> jar;
  // Any failure to confirm the kept jar, including an unreachable hash, leaves this empty and
  // leads to a fresh download.
  if (exists_quietly(installer_jar))
    jar = reuse_kept_installer(ctx.install.client, *published_at, installer_jar, ctx.install.sleep);
  if (!jar) {
    auto fetched = fetch_installer(env, ctx.install.client,
                                   {std::string(installer_url), settings.forge_proxy_fallback,
                                    forge_repository_base(ctx.forge_mirror), forge_repository_base(ctx.forge_maven),
                                    *published_at},
                                   installer_jar, id);
    if (!fetched) return fail(std::move(fetched.error()));
    jar.emplace(std::move(*fetched));
  }

  if (auto pre = preload_client(ctx, env, *game_dir, versions_dir, vanilla_id, game, id); !pre) return pre;

  // The Java choice follows the game part of the id. The major number is narrowed to eight bits
  // below, so it must not exceed 255.
  const auto need = launch::fallback_java_runtime_for_version(game);
  // The install's cancel stops the runtime's download too.
  java::RuntimeSource runtimes = ctx.runtimes;
  // The context is const, so the token goes into a local copy of the runtime source.
  runtimes.cancel = cancel.token;
  auto java = java::ensure_java_runtime_serialized(ctx.install.folders, runtimes, need.component,
                                                   static_cast<std::uint8_t>(need.major));
  if (!java) return fail(std::move(java.error()));

  // Taken after the base install and the client preload, so the folders they add are already in it
  // and are not mistaken for the installer's output.
  const VersionSnapshot before = snapshot_versions(versions_dir);
  auto run = run_forge_installer({*ctx.runner, *java, *game_dir, ctx.forge_mirror,
                                  ctx.environment ? *ctx.environment : game::game_environment(), events},
                                 *jar);
  if (!run) return fail(std::move(run.error()));
  // A run that gave an answer may still have failed, so its result is checked before anything is
  // stored.
  if (auto ok = check_installer_result(*run, *game_dir); !ok) return ok;
  return store_installed_version({versions_dir, id, game, loader, neoforge}, before);
}

std::expected<void, std::string> install_forge(const ForgeInstallContext& ctx, std::string_view versionId,
                                               std::string_view installerUrl) {
  return run_forge_install(ctx, versionId, installerUrl);
}

std::expected<void, std::string> install_neoforge(const ForgeInstallContext& ctx, std::string_view versionId) {
  auto parts = versions::split_neoforge_version_id(versionId);
  if (!parts) return fail(str_cat("Некорректный id NeoForge версии: ", versionId));
  // The address is built from the NeoForge part alone: 1.20.1-neoforge-47.1.100 passes 47.1.100,
  // which selects the first line's artifact.
  return run_forge_install(ctx, versionId, neoforge_installer_url(ctx.neoforge_maven, parts->second));
}

}  // namespace tarnwick::loaders
