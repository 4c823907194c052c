#include "services/curseforge/download.hpp"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/http.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/curseforge/api.hpp"
#include "services/curseforge/catalog.hpp"
#include "services/curseforge/pack_files.hpp"
#include "services/downloads/download_file.hpp"
#include "services/modrinth/curseforge.hpp"
#include "services/modrinth/installed.hpp"
#include "services/modrinth/updates.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::curseforge {

namespace stdfs = std::filesystem;

std::optional<std::string_view> curseforge_content_folder(std::string_view category) {
  if (category == "mod" || category == "mods") return "mods";
  if (category == "resourcepack" || category == "resourcepacks") return "resourcepacks";
  if (category == "shader" || category == "shaderpack" || category == "shaderpacks") return "shaderpacks";
  if (category == "modpack" || category == "modpacks") return "modpacks";
  return std::nullopt;
}

namespace {

// The profile's folder (which must exist: an unknown id is no profile), or the game folder.
std::expected<stdfs::path, std::string> base_folder(const Folders& folders, std::optional<std::string_view> profile_id) {
  if (!profile_id) return settings::game_dir(folders);
  auto dir = settings::resolve_profile_dir(folders, *profile_id);
  if (!dir) return dir;
  std::error_code ec;
  if (!stdfs::is_directory(*dir, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  return dir;
}

// The key names of the files in `folder` that CurseForge knows, by their fingerprints, as files of
// project `mod_id`.
std::expected<std::vector<std::string>, std::string> project_files_in(const stdfs::path& folder, std::uint32_t mod_id) {
  auto scan = modrinth::scan_content_folder(folder);
  if (!scan) return std::unexpected(str_cat("Не удалось прочитать установленные моды: ", scan.error().read_text));
  auto answer = modrinth::fetch_cf_fingerprint_matches<modrinth::updates::CfFingerprintResponse>(
      http::shared_http_client(), scan->fingerprints);
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::vector<std::string> out;
  if (!*answer) return out;
  std::set<std::uint32_t> prints;
  for (const auto& m : (*answer)->data.exactMatches)
    if (m.file.modId == mod_id)
      if (auto fp = modrinth::matched_fingerprint(m.file.fileFingerprint)) prints.insert(*fp);
  for (const auto& [key, fp] : scan->fingerprints.entries)
    if (prints.contains(fp)) out.push_back(key);
  return out;
}

}  // namespace

std::expected<void, std::string> download_curseforge_file(const Folders& folders, std::uint32_t mod_id,
                                                          std::uint32_t file_id, std::string_view category,
                                                          std::string_view filename,
                                                          std::optional<std::string_view> profile_id) {
  auto base = base_folder(folders, profile_id);
  if (!base) return std::unexpected(std::move(base.error()));
  const auto content = curseforge_content_folder(category);
  if (!content) return std::unexpected(unknown_content_type_text(category));
  const stdfs::path folder = *base / *content;
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (auto f = fs::faults::check(fs::faults::Op::create, folder)) ec = f;
  if (ec) return std::unexpected(str_cat("Не удалось создать папку '", *content, "': ", ec.message()));
  if (!settings::is_plain_folder_name(filename)) {
    return std::unexpected(str_cat("Недопустимое имя файла CurseForge: ", filename));
  }

  // The address, and the SHA-1 of the file's record that the new file must match to take the name.
  auto resolved = resolve_cf_file(mod_id, file_id, CfAddressFrom::link);
  if (!resolved) return std::unexpected(std::move(resolved.error().reason));

  // Another file of the same mod in mods/ (another version, another name) gives way to this one,
  // keeping its switched-off state: the loader refuses two copies of one mod. It goes only once
  // the new file is in place.
  std::vector<std::string> copies;
  if (*content == std::string_view("mods")) {
    auto found = project_files_in(folder, mod_id);
    if (!found) return std::unexpected(std::move(found.error()));
    copies = std::move(*found);
  }
  const std::string name = modrinth::replacement_name(folder, copies, filename);
  const stdfs::path target = folder / stdfs::path(name);

  const std::string shown = fs::display(target);
  const downloads::DownloadTexts texts{
      .request_failed = [](std::string_view e) { return str_cat("Ошибка загрузки файла CurseForge: ", e); },
      .bad_status =
          [](int status) {
            return str_cat("Сервер CurseForge вернул ошибку ", http::status_text(status), " при скачивании файла.");
          },
      .body_failed = [](std::string_view e) { return str_cat("Ошибка чтения тела ответа CurseForge: ", e); },
      .folder_failed = [&](std::string_view e) { return str_cat("Не удалось создать папку '", *content, "': ", e); },
      .write_failed = [&](std::string_view e) { return str_cat("Не удалось сохранить файл в ", shown, ": ", e); },
  };
  // Nothing stops this download once asked for: the command does not heed the cancel flag.
  const downloads::DownloadEnv env{.events = {}, .sleep = {}, .cancel = {.token = CancelToken::never(), .group = {}}};
  auto saved = downloads::download_file(env, http::shared_http1_client(),
                                        {.url = resolved->url,
                                         .target = target,
                                         .policy = http::RequestPolicy::once(),
                                         .sha1 = resolved->sha1,
                                         .existing = downloads::ExistingTarget::replace,
                                         .progress_events = false,
                                         .display_name = filename,
                                         .texts = &texts});
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!copies.empty()) return modrinth::remove_replaced_copies(folder, copies, name);
  return {};
}

}  // namespace tarnwick::curseforge
