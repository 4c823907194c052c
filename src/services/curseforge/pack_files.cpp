/*
 * Turns a project id and a file id into a checked file in the mods folder. download_cf_pack_file
 * runs the chain: it resolves the address together with the SHA-1, cuts the listed name down to
 * one path component, claims that name, and only then transfers the bytes. Failures travel back as
 * values, so one bad file ends its own job and leaves the others running. Jobs on several threads
 * share one CfPackJobs, where the name claims and the saved counter are each guarded by a mutex of
 * their own.
 */
#include "services/curseforge/pack_files.hpp"

#include <vector>

#include "core/cancel.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/curseforge/api.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::curseforge {

// An entry of the wrong shape is skipped rather than ending the search, so a malformed one does
// not hide a good one after it: with algo 2, then algo 1 holding "abc", then algo 1 holding 40 hex
// digits, the third is returned. The letter case stays as published.
std::optional<std::string> cf_file_sha1(const CfFile& file) {
  if (!file.hashes.is_array()) return std::nullopt;
  for (const auto& h : file.hashes) {
    if (!h.is_object()) continue;
    const auto algo = h.find("algo");
    const auto value = h.find("value");
    // The order of the tests matters: both iterators are compared with end() before they are
    // dereferenced, and the value is known to be a string before get_ref takes it as one.
    if (algo == h.end() || value == h.end() || !algo->is_number_integer() || *algo != 1 || !value->is_string()) continue;
    const std::string& hex = value->get_ref<const std::string&>();
    const bool well_formed = hex.size() == 40 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (well_formed) return hex;
  }
  return std::nullopt;
}

std::expected<CfResolvedFile, CfUnresolvedFile> resolve_cf_file(std::uint32_t project_id, std::uint32_t file_id,
                                                                CfAddressFrom from, const http::SleepFn& sleep) {
  const std::string path = str_cat("/mods/", project_id, "/files/", file_id);
  std::optional<CfFile> record;
  std::string record_error;
  // Once a record or an error text is held, a further call returns at once. That lets the common
  // tail below call it for every branch without a second round of requests.
  const auto read_record = [&] {
    if (record || !record_error.empty()) return;
    auto got = cf_api_get_data_retried<CfFile>(path, kCfRecordAttempts, sleep);
    if (got) record = std::move(*got);
    else record_error = std::move(got.error());
  };
  // Quotes record_error, so it is meant for use after read_record has failed. It carries no file
  // name, because the record is the only source of one.
  const auto unreadable = [&] {
    return std::unexpected(CfUnresolvedFile{std::nullopt, str_cat(kCfUnverifiedText, "метаданные файла недоступны: ", record_error)});
  };
  // The "/download-url" answer, trimmed; its failure as text.
  const auto link = [&]() -> std::expected<std::string, std::string> {
    auto address = cf_api_get_data<std::string>(path + "/download-url");
    if (!address) return std::unexpected(std::move(address.error()));
    const std::string_view trimmed = text::trim(*address);
    if (trimmed.empty()) return std::unexpected(std::string("CurseForge не вернул ссылку на скачивание."));
    // `trimmed` is a view into `address`, which ends with this lambda, so the text is copied out.
    return std::string(trimmed);
  };
  // Dereferences `record`, so it may be called only after read_record has succeeded.
  const auto record_url = [&]() -> std::optional<std::string> {
    if (record->downloadUrl && !text::is_blank(*record->downloadUrl)) return *record->downloadUrl;  // blanks included
    return std::nullopt;
  };

  std::string url;
  switch (from) {
    case CfAddressFrom::link: {
      auto got = link();
      if (!got) return std::unexpected(CfUnresolvedFile{std::nullopt, std::move(got.error())});
      url = std::move(*got);
      break;
    }
    case CfAddressFrom::link_then_record: {
      // A failed or blank link answer is not reported here; it only moves the search on to the
      // record, and the reason returned is then the record's.
      if (auto got = link()) {
        url = std::move(*got);
        break;
      }
      read_record();
      if (!record) return unreadable();
      auto direct = record_url();
      if (!direct) {
        return std::unexpected(
            CfUnresolvedFile{record->fileName, std::string("CurseForge не вернул ссылку на скачивание сборки.")});
      }
      url = std::move(*direct);
      break;
    }
    case CfAddressFrom::record_then_link: {
      read_record();
      if (!record) return unreadable();
      if (auto direct = record_url()) {
        url = std::move(*direct);
        break;
      }
      auto got = link();
      if (!got) {
        return std::unexpected(
            CfUnresolvedFile{record->fileName, str_cat("downloadUrl отсутствует и /download-url недоступен: ", got.error())});
      }
      url = std::move(*got);
      break;
    }
  }
  // After `link`, or a link that worked in `link_then_record`, the record has not been read yet.
  // An address in hand is not enough: without the record there is no SHA-1, and the whole
  // resolution fails.
  read_record();
  if (!record) return unreadable();
  auto sha1 = cf_file_sha1(*record);
  if (!sha1) return std::unexpected(CfUnresolvedFile{record->fileName, str_cat(kCfUnverifiedText, "в метаданных файла нет SHA-1")});
  return CfResolvedFile{.url = std::move(url), .file_name = std::move(record->fileName), .sha1 = std::move(*sha1)};
}

std::expected<CfResolvedFile, CurseForgeFailedMod> resolve_cf_file_download_url(std::uint32_t project_id,
                                                                                std::uint32_t file_id) {
  auto resolved = resolve_cf_file(project_id, file_id, CfAddressFrom::record_then_link);
  if (!resolved) {
    return std::unexpected(CurseForgeFailedMod{project_id, file_id, std::move(resolved.error().file_name),
                                               std::move(resolved.error().reason)});
  }
  return std::move(*resolved);
}

// Keeps the last part that is neither empty nor ".", so "C:\mods\.\a.jar" gives "a.jar", as do
// "../a.jar" and "a.jar/", while "mods/.." gives nothing. The result is a view into the caller's
// characters and lives no longer than they do.
std::optional<std::string_view> cf_last_component(std::string_view name) {
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
    rest.remove_prefix(2);  // a drive
  std::string_view last;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, cut);
    if (!part.empty() && part != ".") last = part;
    // Without a separator `cut` is npos, and npos + 1 would wrap to 0 and remove nothing, so the
    // loop has to end here.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

// Files without a usable name all become "mod.jar"; within one installation the first to claim it
// keeps it and the others are reported as failed.
std::string cf_saved_name(std::string_view file_name) { return std::string(cf_last_component(file_name).value_or("mod.jar")); }

std::expected<void, std::string> save_cf_mod_file(const http::Client& client, std::string_view url,
                                                  const std::filesystem::path& destination, std::string_view sha1,
                                                  std::string_view shown_name) {
  const std::string quoted = json::debug_quoted(destination.string());
  const std::string address(url);
  // The texts capture `quoted` and `address` by reference and are handed on by pointer, so all
  // three must stay alive until download_file returns.
  const downloads::DownloadTexts texts{
      .request_failed = [](std::string_view e) { return str_cat("Ошибка загрузки мода: ", e); },
      .bad_status = [&](int status) { return str_cat("Сервер вернул ", http::status_text(status), " при скачивании ", address); },
      .body_failed = [](std::string_view e) { return str_cat("Ошибка чтения тела ответа: ", e); },
      .folder_failed = [](std::string_view e) { return str_cat("Не удалось создать папку mods: ", e); },
      .write_failed = [&](std::string_view e) { return str_cat("Не удалось сохранить мод ", quoted, ": ", e); },
  };
  // A started transfer runs to its end: only a job's start looks at a cancel.
  const downloads::DownloadEnv env{.events = {}, .sleep = {}, .cancel = {.token = CancelToken::never(), .group = {}}};
  auto saved = downloads::download_file(env, client,
                                        {.url = url,
                                         .target = destination,
                                         .policy = http::RequestPolicy::once(),
                                         .sha1 = sha1,
                                         .existing = downloads::ExistingTarget::replace,
                                         .progress_events = false,
                                         .display_name = shown_name,
                                         .texts = &texts});
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

bool CfNameClaims::claim(const std::string& name, std::uint32_t project_id, std::uint32_t file_id) {
  std::lock_guard lock(mutex_);
  // try_emplace leaves an existing entry alone, so `it` shows the first owner: after (1, 10)
  // claims "a.jar", (1, 10) may claim it again but (2, 20) is refused. Claims are not released,
  // even when the owner's download fails later.
  auto [it, fresh] = owners_.try_emplace(name, project_id, file_id);
  return fresh || it->second == std::pair(project_id, file_id);
}

std::optional<CurseForgeFailedMod> download_cf_pack_file(CfPackJobs& jobs, std::uint32_t project_id,
                                                         std::uint32_t file_id) {
  // After a cancel, each job still waiting ends here without a request, which lets the workers run
  // through the rest of the list quickly.
  if (jobs.cancel.cancelled()) {
    return CurseForgeFailedMod{project_id, file_id, std::nullopt, std::string(kCancelledText)};
  }
  auto resolved = resolve_cf_file_download_url(project_id, file_id);
  if (!resolved) return std::move(resolved.error());
  const std::string name = cf_saved_name(resolved->file_name);
  // The claim comes before the transfer because saving replaces whatever stands at the
  // destination; two files with one name would otherwise overwrite each other.
  if (!jobs.claims.claim(name, project_id, file_id)) {
    return CurseForgeFailedMod{project_id, file_id, name, str_cat("Имя файла уже занято другим модом сборки: ", name)};
  }
  auto saved = save_cf_mod_file(jobs.client, resolved->url, jobs.mods / name, resolved->sha1, name);
  if (!saved) return CurseForgeFailedMod{project_id, file_id, name, std::move(saved.error())};
  // The lock is held while the callback runs, so the callback must not take progress_mutex itself,
  // and a slow one holds up the other jobs' reports.
  std::lock_guard lock(jobs.progress_mutex);
  if (jobs.saved != UINT32_MAX) ++jobs.saved;
  if (jobs.progress) jobs.progress(CfInstallProgress{"files", name, jobs.saved, jobs.total});
  return std::nullopt;
}

}  // namespace tarnwick::curseforge
