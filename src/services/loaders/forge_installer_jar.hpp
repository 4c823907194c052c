#pragma once
// The installer jar of one Forge or NeoForge install: <game>/forge_installers/<versionId>/installer.jar.
//
// A jar reaches the installer run only as a CheckedInstaller, which nothing but the two ways below
// makes: a kept jar whose SHA-1 equals the one its repository publishes, or a download that finished
// (with the repository's ".sha1" check of the download manager). The run hashes the file again and
// refuses one that changed since.
//
//   auto jar = reuse_kept_installer(client, url, path, sleep);
//   if (!jar) jar = fetch_installer(env, client, source, path, version_id);
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/text_fetch.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::loaders {

// Where an installer comes from.
struct InstallerSource {
  std::string url;
  // With `proxy_fallback`, a failed download is tried again with every `mirror_base` in the URL
  // replaced by `maven_base` (the same URL when it holds none).
  bool proxy_fallback = true;
  std::string mirror_base;
  std::string maven_base;
  // The official repository's address of the same jar: its ".sha1" is the hash every download is
  // held to, whichever host serves the jar.
  std::string published_at;
};

class CheckedInstaller {
 public:
  const std::filesystem::path& path() const noexcept { return path_; }
  const std::string& sha1() const noexcept { return sha1_; }

  // Fails with "Forge installer изменился после проверки, запуск отменён: {path}" when the file no
  // longer has the SHA-1 that was checked (or cannot be read).
  std::expected<void, std::string> still_same() const;

 private:
  CheckedInstaller(std::filesystem::path path, std::string sha1) : path_(std::move(path)), sha1_(std::move(sha1)) {}
  friend std::optional<CheckedInstaller> reuse_kept_installer(const http::Client&, std::string_view,
                                                             const std::filesystem::path&, const http::SleepFn&);
  friend std::expected<CheckedInstaller, std::string> fetch_installer(const downloads::DownloadEnv&,
                                                                      const http::Client&, const InstallerSource&,
                                                                      const std::filesystem::path&, std::string_view);
  // The jar a finished download just wrote, with its SHA-1.
  static std::expected<CheckedInstaller, std::string> from_download(const std::filesystem::path& jar);

  std::filesystem::path path_;
  std::string sha1_;
};

// The ZIP signature test of a jar on disk: at least two bytes, the first two "PK". Errors:
// "Не удалось открыть файл для проверки заголовка: {}", "Не удалось прочитать заголовок файла: {}".
std::expected<bool, std::string> check_installer_header(const std::filesystem::path& path);

// A kept jar that passes the header check and whose SHA-1 equals the ".sha1" published beside `url`
// (the official repository's address of the jar).
// Nothing otherwise (also when no hash is published), and the jar is fetched again.
std::optional<CheckedInstaller> reuse_kept_installer(const http::Client& client, std::string_view url,
                                                     const std::filesystem::path& jar, const http::SleepFn& sleep);

// Downloads the jar over `jar` (the download manager's Forge installer fetch, progress under
// `progress_id`). Failures: the download's text without the fallback; with it
// "Ошибка скачивания Forge installer. Зеркало: {}; официальный Maven: {}" when both fail, after the
// console line "[Forge] Загрузка installer с зеркала не удалась: {}. Пробуем официальный Maven.".
std::expected<CheckedInstaller, std::string> fetch_installer(const downloads::DownloadEnv& env,
                                                             const http::Client& client,
                                                             const InstallerSource& source,
                                                             const std::filesystem::path& jar,
                                                             std::string_view progress_id);

}  // namespace tarnwick::loaders
