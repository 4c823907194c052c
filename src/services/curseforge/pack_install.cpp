/*
 * Installs a pack archive into a folder, either an existing profile's or that of a profile made
 * for it. Both commands first take a cancel token of their own and end in
 * install_cf_pack_into_dir, which reads the manifest, unpacks the overrides and then lets a small
 * pool of threads fetch the required files. A file that cannot be fetched is listed in the result
 * and does not stop the rest; a cancel or a failed step before that ends the installation with an
 * error. Only the new-profile path removes what it made on failure.
 */
#include "services/curseforge/pack_install.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/cancel.hpp"
#include "core/file_url.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::curseforge {

namespace stdfs = std::filesystem;

namespace {


void note(const CfInstallEnv& env, std::string phase, std::optional<std::uint32_t> current,
          std::optional<std::uint32_t> total, std::string message) {
  emit_curseforge_progress(env, settings::ImportProgressPayload{std::move(phase), current, total, std::move(message)});
}

std::string path_text(const stdfs::path& p) { return p.string(); }

}  // namespace

void emit_curseforge_progress(const CfInstallEnv& env, const settings::ImportProgressPayload& payload) {
  // An empty std::function throws when called, so an environment without a listener is allowed for
  // here.
  if (env.events) env.events(kInstallProgressEvent, json::to_compact(payload));
}

// A manifest name is returned as it stands, with the blanks around it. The stem drops only the
// last extension, so "My.Pack.zip" gives "My.Pack"; a stem that is not valid UTF-8 is passed over
// for the fixed name.
std::string cf_pack_name(const Manifest& manifest, const stdfs::path& archive) {
  if (manifest.name && !text::is_blank(*manifest.name)) return *manifest.name;
  const std::string stem = archive.stem().string();
  if (!stem.empty() && text::is_valid_utf8(stem)) return stem;
  return "CurseForge Pack";
}

std::expected<std::pair<std::uint32_t, std::vector<CurseForgeFailedMod>>, std::string> download_cf_pack_mods(
    const CfInstallEnv& env, const std::vector<ManifestFile>& files, const stdfs::path& mods, unsigned concurrency) {
  // Holds pointers into `files`, which therefore must not change or go away until the workers have
  // been joined.
  std::vector<const ManifestFile*> wanted;
  for (const ManifestFile& f : files)
    if (f.required) wanted.push_back(&f);
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(wanted.size(), UINT32_MAX));
  if (wanted.empty()) {
    note(env, "files", 0, 0, "Нет модов для загрузки");
    return std::pair<std::uint32_t, std::vector<CurseForgeFailedMod>>{0, {}};
  }
  note(env, "files", 0, n, str_cat("Загрузка модов (0/", n, ")"));

  CfPackJobs jobs;
  jobs.mods = mods;
  jobs.total = n;
  jobs.client = http::shared_http1_client();
  jobs.cancel = env.cancel;
  // Called on the worker threads, one call at a time because download_cf_pack_file holds its
  // progress lock around it. env.events must therefore accept calls from threads other than the
  // one that started the installation.
  jobs.progress = [&env](const CfInstallProgress& p) { note(env, p.phase, p.current, p.total, p.message); };

  // Workers take the next file in manifest order as each job ends, so at most `limit` run at once.
  const unsigned limit = std::clamp(concurrency, 1u, 16u);
  std::atomic<std::size_t> next{0};
  std::mutex outcomes_mutex;
  std::vector<std::optional<CurseForgeFailedMod>> outcomes;  // in the order the jobs ended
  {
    // The block around the workers is the barrier: destroying the jthreads joins them, so past its
    // end `outcomes` is read without the lock. What the workers capture by reference is declared
    // before them and outlives them.
    std::vector<std::jthread> workers;
    // No more threads than files: 3 files with a limit of 8 start 3 workers.
    for (unsigned i = 0; i < std::min<std::size_t>(limit, wanted.size()); ++i) {
      workers.emplace_back([&] {
        // fetch_add returns the old value, so each index goes to exactly one worker. With 3 files
        // and 2 workers, the indexes 0, 1 and 2 are handed out once each, and a worker that draws
        // 3 or more stops.
        for (std::size_t k; (k = next.fetch_add(1)) < wanted.size();) {
          auto outcome = download_cf_pack_file(jobs, wanted[k]->projectID, wanted[k]->fileID);
          std::lock_guard lock(outcomes_mutex);
          outcomes.push_back(std::move(outcome));
        }
      });
    }
  }
  // Looked at after the join, so transfers already under way have ended. A cancel turns the whole
  // call into an error even if some files were saved, and those files stay in `mods`.
  if (env.cancel.cancelled()) return std::unexpected(std::string(kCancelledText));

  std::uint32_t saved = 0;
  std::vector<CurseForgeFailedMod> failed;
  for (auto& outcome : outcomes) {
    // An empty outcome is a saved file; a filled one carries the failure.
    if (!outcome) {
      if (saved != UINT32_MAX) ++saved;
      continue;
    }
    std::fprintf(stderr, "[curseforge_installer] не скачан projectID=%u fileID=%u: %s\n", outcome->projectId,
                 outcome->fileId, outcome->reason.c_str());
    failed.push_back(std::move(*outcome));
  }
  return std::pair{saved, std::move(failed)};
}

// An error return leaves the folders and files written so far in place, so cleaning up is the
// caller's part. Files that could not be fetched are no error: the result comes back with
// `success` false and the list filled.
std::expected<CurseForgeModpackImportResult, std::string> install_cf_pack_into_dir(const CfInstallEnv& env,
                                                                                  const stdfs::path& archive,
                                                                                  const stdfs::path& profile,
                                                                                  unsigned concurrency) {
  note(env, "start", 0, 0, "Чтение manifest.json");
  auto found = find_cf_manifest(archive);
  if (!found) return std::unexpected(std::move(found.error()));
  const Manifest& manifest = found->manifest;
  CfLoaderChoice loader = cf_primary_loader(manifest);
  std::error_code ec;
  stdfs::create_directories(profile, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку экземпляра: ", ec.message()));
  const stdfs::path mods = profile / "mods";
  stdfs::create_directories(mods, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать папку mods: ", ec.message()));

  note(env, "overrides", 0, 0, str_cat("Распаковка ", manifest.overrides, "/"));
  // The folder in which the manifest was found is passed along with the overrides name, so both
  // lookups work from the same place in the archive.
  auto extracted = extract_cf_overrides(archive, manifest.overrides, profile, found->folder, env.cancel);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  note(env, "overrides", *extracted, *extracted, str_cat("Распаковано файлов overrides: ", *extracted));

  // Counts the same required files as download_cf_pack_mods does, so modsDownloaded plus the
  // length of failedMods adds up to modsTotal: 10 required with 2 failed gives 8 of 10.
  const auto total = static_cast<std::uint32_t>(
      std::min<std::size_t>(std::count_if(manifest.files.begin(), manifest.files.end(),
                                          [](const ManifestFile& f) { return f.required; }),
                            UINT32_MAX));
  // Runs after the overrides are unpacked, so where both bring the same file name into `mods`, the
  // checked download replaces the unpacked file.
  auto downloaded = download_cf_pack_mods(env, manifest.files, mods, concurrency);
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  const std::string dir = path_text(profile);
  if (!text::is_valid_utf8(dir)) return std::unexpected(std::string("Путь к экземпляру не в UTF-8"));

  CurseForgeModpackImportResult result{.name = cf_pack_name(manifest, archive),
                                       .minecraftVersion = manifest.minecraft.version,
                                       .loader = std::move(loader.loader),
                                       .loaderVersion = std::move(loader.version),
                                       .loaderId = std::move(loader.id),
                                       .modsDownloaded = downloaded->first,
                                       .modsTotal = total,
                                       .failedMods = std::move(downloaded->second),
                                       .instanceDir = dir,
                                       .success = false};
  // Set only now because failedMods is filled by the initializer above; a pack with no required
  // files counts as a success.
  result.success = result.failedMods.empty();
  if (result.success) {
    note(env, "done", result.modsDownloaded, result.modsTotal, "Установка CurseForge-сборки завершена");
  } else {
    note(env, "done", result.modsDownloaded, result.modsTotal,
         str_cat("Установка завершена с предупреждениями: не скачано ", result.failedMods.size(), " мод(ов)"));
  }
  return result;
}

// Uses env.cancel as it comes and takes no token itself, so a caller can cover earlier work and
// the installation with one token.
std::expected<std::pair<profiles::ProfileSummary, CurseForgeModpackImportResult>, std::string>
install_cf_pack_into_new_profile(const CfInstallEnv& env, std::string_view archive_text) {
  note(env, "start", std::nullopt, std::nullopt, "Чтение manifest.json");
  // An address naming another host gives no path, and so no archive.
  const stdfs::path archive = path_from_file_url(archive_text).value_or(stdfs::path());
  std::error_code ec;
  // An empty path does not exist either, so an address that gives no path ends with this same
  // message. With `ec` passed, a failing lookup does not throw and also reads as not found.
  if (!stdfs::exists(archive, ec)) return std::unexpected(std::string("Файл .zip CurseForge не найден"));
  // The manifest is needed before there is a profile, for its name, game version and loader;
  // install_cf_pack_into_dir reads it again. An unreadable one ends the call here with nothing to
  // remove.
  auto manifest = read_cf_manifest(archive);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  CfLoaderChoice loader = cf_primary_loader(*manifest);
  auto summary = profiles::create_profile(env.folders, cf_pack_name(*manifest, archive), manifest->minecraft.version,
                                          loader.loader, loader.version, std::nullopt, std::nullopt,
                                          std::chrono::system_clock::now());
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The outcome of the deletion is ignored so that the caller gets the error that caused it. It
  // reads summary->id, so it has to run before `summary` is moved from.
  const auto drop = [&] { (void)profiles::delete_profile(env.folders, summary->id); };
  auto dir = settings::resolve_profile_dir(env.folders, summary->id);
  if (!dir) {
    drop();
    return std::unexpected(std::move(dir.error()));
  }
  auto result = install_cf_pack_into_dir(env, archive, *dir, 8);
  if (!result) {
    drop();
    return std::unexpected(std::move(result.error()));
  }
  // Measured after the installation because the overrides can bring resource packs, shaders and
  // mods of their own; mods_count can thus differ from modsDownloaded.
  const auto mods = settings::measure_dir_size(*dir / "mods");
  const auto packs = settings::measure_dir_size(*dir / "resourcepacks");
  const auto shaders = settings::measure_dir_size(*dir / "shaderpacks");
  summary->mods_count = mods.files;
  summary->resourcepacks_count = packs.files;
  summary->shaderpacks_count = shaders.files;
  std::uint64_t bytes = mods.bytes;
  // Adds without wrapping: the sum is compared through UINT64_MAX - more, which cannot overflow,
  // and stays at UINT64_MAX when it would pass it.
  for (std::uint64_t more : {packs.bytes, shaders.bytes}) bytes = bytes > UINT64_MAX - more ? UINT64_MAX : bytes + more;
  summary->total_size_bytes = bytes;
  summary->directory = path_text(*dir);
  return std::pair{std::move(*summary), std::move(*result)};
}

namespace {

// A command's own cancel: a cancel sent before it was asked for is over, one sent after trips its token.
void take_own_cancel(CfInstallEnv& env) {
  env.cancel = CancelToken::for_job(env.asked_at);
}

}  // namespace

// Unlike the new-profile path, a failure here leaves the profile in place, together with whatever
// was already unpacked or downloaded into it.
std::expected<CurseForgeModpackImportResult, std::string> install_curseforge_zip_into_profile(
    CfInstallEnv env, std::string_view profile_id, std::string_view zip_path) {
  take_own_cancel(env);
  auto dir = settings::resolve_profile_dir(env.folders, profile_id);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::error_code ec;
  // Without this check install_cf_pack_into_dir would create the missing folder and fill it.
  if (!stdfs::exists(*dir, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  const stdfs::path archive = path_from_file_url(zip_path).value_or(stdfs::path());
  if (!stdfs::exists(archive, ec)) return std::unexpected(std::string("Файл .zip CurseForge не найден"));
  return install_cf_pack_into_dir(env, archive, *dir, 8);
}

std::expected<CfZipImportAnswer, std::string> install_curseforge_zip_as_new_profile(CfInstallEnv env,
                                                                                    std::string_view zip_path) {
  // `env` is this command's own copy, so replacing its token leaves the caller's untouched. It has
  // to happen before the installation, which hands env.cancel on to the unpacking and the download
  // jobs.
  take_own_cancel(env);
  auto made = install_cf_pack_into_new_profile(env, zip_path);
  if (!made) return std::unexpected(std::move(made.error()));
  return CfZipImportAnswer{std::move(made->first), std::move(made->second)};
}

}  // namespace tarnwick::curseforge
