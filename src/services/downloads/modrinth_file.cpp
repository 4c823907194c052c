#include "services/downloads/modrinth_file.hpp"

#include <system_error>

#include "core/fs_faults.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/downloads/download_file.hpp"
#include "services/profiles/content.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::modrinth {

namespace stdfs = std::filesystem;

namespace {

std::string request_failure(std::string_view, std::string_view error) {
  return str_cat("Ошибка загрузки файла Modrinth: ", error);
}
std::string status_failure(std::string_view, int status) {
  return str_cat("Сервер Modrinth вернул ошибку ", http::status_text(status), " при скачивании файла.");
}
std::string body_failure(std::string_view error) { return str_cat("Ошибка чтения тела ответа Modrinth: ", error); }

}  // namespace

std::expected<std::string_view, std::string> modrinth_content_dir(std::string_view content_type) {
  auto dir = profiles::content_category_dir(content_type);
  if (dir) return dir;
  return std::unexpected(
      str_cat("Неизвестный тип контента Modrinth: ", content_type, ". Ожидается mod, resourcepack или shader."));
}

std::expected<stdfs::path, std::string> modrinth_target_dir(const Folders& folders, std::string_view content_type,
                                                            std::optional<std::string_view> profile_id) {
  std::expected<stdfs::path, std::string> base = [&]() -> std::expected<stdfs::path, std::string> {
    // An unknown or deleted profile is no place to put content: nothing is made for it.
    if (profile_id) return profiles::existing_profile_dir(folders, *profile_id);
    const auto s = settings::get_settings(folders);
    return settings::resolve_game_dir(folders, s.game_directory ? std::optional<std::string_view>(*s.game_directory)
                                                                : std::nullopt);
  }();
  if (!base) return base;
  auto dir = modrinth_content_dir(content_type);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *base / std::string(*dir);
}

std::expected<void, std::string> check_content_file_name(std::string_view name) {
  if (profiles::is_plain_file_name(name)) return {};
  return std::unexpected(str_cat("Недопустимое имя файла: ", profiles::quoted_path(stdfs::path(std::string(name))),
                                 " (ожидается имя файла без папок)"));
}

std::expected<void, std::string> download_modrinth_file_into(const ContentContext& ctx, std::string_view content_type,
                                                             const ContentFile& file,
                                                             std::optional<std::string_view> profile_id) {
  auto dir = modrinth_target_dir(ctx.folders, content_type, profile_id);
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (auto ok = check_content_file_name(file.filename); !ok) return ok;
  std::error_code ec;
  stdfs::create_directories(*dir, ec);
  if (auto f = fs::faults::check(fs::faults::Op::create, *dir)) ec = f;
  if (ec) return std::unexpected(str_cat("Не удалось создать папку '", dir->filename().string(), "': ", ec.message()));

  // Published hashes are compared trimmed and ignoring case.
  const auto trimmed = [](std::optional<std::string_view> h) -> std::optional<std::string_view> {
    if (!h) return std::nullopt;
    return text::trim(*h);
  };
  const std::string url(file.url);
  const downloads::DownloadTexts texts{
      .request_failed = [&](std::string_view e) { return request_failure(url, e); },
      .bad_status = [&](int status) { return status_failure(url, status); },
      .body_failed = [](std::string_view e) { return body_failure(e); },
  };
  // The stronger published hash decides; the SHA-1 is still compared when it is the only one.
  downloads::DownloadRequest rq{
      .url = file.url,
      .target = *dir / std::string(file.filename),
      .progress_id = {},
      .policy = http::RequestPolicy::files(content_download_attempts),
      .sha1 = file.sha512 ? std::nullopt : trimmed(file.sha1),
      .sha512 = trimmed(file.sha512),
      .existing = downloads::ExistingTarget::replace,
      .progress_events = false,
      .display_name = file.filename,
      .texts = &texts,
  };
  // A cancel stops the transfer in flight and its waits; one sent before this download began does not.
  downloads::DownloadEnv env{{}, ctx.sleep, {.token = CancelToken::heard()}};
  auto got = downloads::download_file(env, ctx.client, rq);
  if (!got) return std::unexpected(std::move(got.error()));
  return {};
}

std::expected<void, std::string> download_modrinth_file(const ContentContext& ctx, std::string_view category,
                                                        std::string_view url, std::string_view filename,
                                                        std::optional<std::string_view> profile_id,
                                                        std::optional<std::string_view> sha1,
                                                        std::optional<std::string_view> sha512) {
  return download_modrinth_file_into(ctx, category, {url, filename, sha1, sha512}, profile_id);
}

}  // namespace tarnwick::modrinth
