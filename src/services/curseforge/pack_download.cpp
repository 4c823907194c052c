#include "services/curseforge/pack_download.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/cancel.hpp"
#include "core/fs.hpp"
#include "core/http.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/curseforge/api.hpp"
#include "services/curseforge/pack_files.hpp"
#include "services/downloads/download_file.hpp"
#include "services/profiles/icons.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::curseforge {

namespace stdfs = std::filesystem;

namespace {


std::unexpected<std::string> cancelled() { return std::unexpected(std::string(kCancelledText)); }

// Whole milliseconds since 1970 (0 before it), never the same twice in this process.
std::uint64_t next_archive_stamp() {
  static std::atomic<std::uint64_t> last{0};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::uint64_t now =
      since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  std::uint64_t seen = last.load();
  std::uint64_t mine = 0;
  do {
    mine = std::max(now, seen + 1);
  } while (!last.compare_exchange_weak(seen, mine));
  return mine;
}

std::expected<void, std::string> fetch_archive(const CancelToken& token, const CfResolvedFile& address,
                                               const stdfs::path& archive, std::string_view shown_name) {
  const downloads::DownloadTexts texts{
      .request_failed = [](std::string_view e) { return str_cat("Ошибка загрузки архива CurseForge: ", e); },
      .bad_status =
          [](int status) { return str_cat("CurseForge вернул ошибку ", http::status_text(status), " при скачивании сборки"); },
      .body_failed = [](std::string_view e) { return str_cat("Ошибка чтения архива CurseForge: ", e); },
      .folder_failed = [](std::string_view e) { return str_cat("Не удалось сохранить архив CurseForge: ", e); },
      .write_failed = [](std::string_view e) { return str_cat("Не удалось сохранить архив CurseForge: ", e); },
  };
  const downloads::DownloadEnv env{.events = {}, .sleep = {}, .cancel = {.token = token, .group = {}}};
  auto saved = downloads::download_file(env, http::shared_http1_client(),
                                        {.url = address.url,
                                         .target = archive,
                                         .policy = http::RequestPolicy::once(),
                                         .sha1 = address.sha1,
                                         .existing = downloads::ExistingTarget::replace,
                                         .progress_events = false,
                                         .display_name = shown_name,
                                         .texts = &texts});
  // A cancel that came with the answer counts, whatever the answer was.
  if (token.cancelled()) {
    std::error_code ec;
    stdfs::remove(archive, ec);
    return cancelled();
  }
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

}  // namespace

std::string cf_pack_archive_name(std::string_view filename) {
  return str_cat(next_archive_stamp(), "-", cf_last_component(filename).value_or("pack.zip"));
}

std::expected<void, std::string> save_cf_pack_icon(const Folders& folders, std::string_view profile_id,
                                                   std::string_view icon_url) {
  const std::string_view url = text::trim(icon_url);
  if (url.empty()) return {};
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(std::move(dir.error()));
  const stdfs::path target = *dir / "icon.png";
  auto resp = http::send(http::shared_http_client(), http::get(std::string(url)));
  if (!resp) return std::unexpected(std::move(resp.error()));
  if (!resp->success()) return {};
  if (resp->body_error) return std::unexpected(std::move(*resp->body_error));
  if (auto written = fs::write_file_atomic(target, std::move(resp->body)); !written) return written;
  std::optional<std::string> stored;
  if (text::is_valid_utf8(target.native())) stored = target.native();
  return profiles::set_instance_icon_path(folders, profile_id, std::move(stored));
}

std::vector<CurseForgeMissingFile> name_cf_missing_files(const std::vector<CurseForgeFailedMod>& failed) {
  std::map<std::uint32_t, std::optional<CfMod>> projects;
  std::vector<CurseForgeMissingFile> out;
  out.reserve(failed.size());
  for (const CurseForgeFailedMod& f : failed) {
    auto [it, fresh] = projects.try_emplace(f.projectId);
    if (fresh) {
      if (auto mod = cf_api_get_data<CfMod>(str_cat("/mods/", f.projectId))) it->second = std::move(*mod);
    }
    CurseForgeMissingFile named{.projectId = f.projectId, .fileId = f.fileId, .fileName = f.fileName,
                                .projectName = std::nullopt, .projectUrl = std::nullopt, .reason = f.reason};
    if (it->second) {
      named.projectName = it->second->name;
      if (it->second->links && it->second->links->websiteUrl && !text::is_blank(*it->second->links->websiteUrl))
        named.projectUrl = it->second->links->websiteUrl;
    }
    out.push_back(std::move(named));
  }
  return out;
}

std::expected<CurseForgeModpackDownloadAnswer, std::string> download_curseforge_modpack_and_import(
    CfInstallEnv env, std::uint32_t mod_id, std::uint32_t file_id, std::string_view filename,
    std::optional<std::string_view> icon_url) {
  env.cancel = CancelToken::for_job(env.asked_at);
  emit_curseforge_progress(env, {"start", std::nullopt, std::nullopt, "Скачивание архива CurseForge…"});

  auto temp = settings::launcher_temp_dir(env.folders);
  if (!temp) return std::unexpected(std::move(temp.error()));
  const stdfs::path folder = *temp / "curseforge_modpacks";
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return std::unexpected(str_cat("Не удалось создать temp-папку: ", ec.message()));
  const std::string name = cf_pack_archive_name(filename);
  const stdfs::path archive = folder / name;
  // The archive goes however the command ends: an installation that failed removed its profile,
  // and a kept archive would only fill the temporary folder.
  const fs::RemovedAtEnd archive_step{archive};
  if (env.cancel.cancelled()) return cancelled();

  // "/download-url" first, the record's address when that fails; the record's SHA-1 in every case.
  auto address = resolve_cf_file(mod_id, file_id, CfAddressFrom::link_then_record);
  if (!address) return std::unexpected(std::move(address.error().reason));
  if (auto fetched = fetch_archive(env.cancel, *address, archive, name.substr(name.find('-') + 1)); !fetched) {
    return std::unexpected(std::move(fetched.error()));
  }
  if (!text::is_valid_utf8(archive.native())) return std::unexpected(std::string("Путь к временному архиву не в UTF-8"));

  // The installation keeps this command's token: a cancel since the transfer still counts.
  auto installed = install_cf_pack_into_new_profile(env, archive.native());
  if (!installed) return std::unexpected(std::move(installed.error()));

  profiles::ProfileSummary summary = std::move(installed->first);
  if (icon_url && !summary.icon_path && save_cf_pack_icon(env.folders, summary.id, *icon_url)) {
    summary.icon_path = std::nullopt;
    if (auto dir = settings::resolve_profile_dir(env.folders, summary.id)) {
      const stdfs::path icon = *dir / "icon.png";
      if (stdfs::exists(icon, ec) && text::is_valid_utf8(icon.native())) summary.icon_path = icon.native();
    }
  }
  return CurseForgeModpackDownloadAnswer{std::move(summary), name_cf_missing_files(installed->second.failedMods)};
}

}  // namespace tarnwick::curseforge
