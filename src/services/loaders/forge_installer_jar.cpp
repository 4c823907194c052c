/*
 * Obtains an installer jar whose contents were hashed, either by confirming a kept file or by
 * downloading one, and lets the caller detect a later change. Both ways end in a CheckedInstaller
 * holding the path and the SHA-1 computed from disk. still_same hashes the file again and
 * compares, so it is meant to be called right before the jar is run.
 */
#include "services/loaders/forge_installer_jar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/fs.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/downloads/forge_installer.hpp"
#include "services/install/console_line.hpp"

namespace tarnwick::loaders {

namespace {

std::string system_text(int err) { return std::generic_category().message(err); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty search text matches at every position, so the loop would never end.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again: "a" to "aa" turns "a" into "aa" and stops.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::expected<void, std::string> CheckedInstaller::still_same() const {
  auto now = hashing::compute_file_sha1(path_);
  // A file that can no longer be read counts as changed.
  if (now && text::ascii_iequals(*now, sha1_)) return {};
  return std::unexpected(str_cat("Forge installer изменился после проверки, запуск отменён: ", fs::display(path_)));
}

std::expected<bool, std::string> check_installer_header(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(str_cat("Не удалось открыть файл для проверки заголовка: ", system_text(errno)));
  unsigned char head[4];
  ssize_t n;
  // A read interrupted by a signal is repeated, since it says nothing about the file.
  do n = ::read(fd, head, sizeof head);
  while (n < 0 && errno == EINTR);
  // Saved before close, which may change errno.
  const int err = errno;
  ::close(fd);
  if (n < 0) return std::unexpected(str_cat("Не удалось прочитать заголовок файла: ", system_text(err)));
  // A jar is a ZIP archive and begins with "PK". An empty or one-byte file gives false, not an
  // error.
  return n >= 2 && head[0] == 'P' && head[1] == 'K';
}

std::optional<CheckedInstaller> reuse_kept_installer(const http::Client& client, std::string_view url,
                                                     const std::filesystem::path& jar, const http::SleepFn& sleep) {
  // The cheap local test comes first, so a file that is no archive costs no network request.
  auto header = check_installer_header(jar);
  if (!header || !*header) return std::nullopt;
  auto published = http::fetch_sha1_sidecar(client, url, sleep);
  if (!published) return std::nullopt;
  auto have = hashing::compute_file_sha1(jar);
  if (!have || !text::ascii_iequals(*have, *published)) return std::nullopt;
  return CheckedInstaller(jar, std::move(*have));
}

std::expected<CheckedInstaller, std::string> CheckedInstaller::from_download(const std::filesystem::path& jar) {
  auto have = hashing::compute_file_sha1(jar);
  if (!have) return std::unexpected(std::move(have.error()));
  return CheckedInstaller(jar, std::move(*have));
}

std::expected<CheckedInstaller, std::string> fetch_installer(const downloads::DownloadEnv& env,
                                                             const http::Client& client,
                                                             const InstallerSource& source,
                                                             const std::filesystem::path& jar,
                                                             std::string_view progress_id) {
  const auto counter = downloads::new_byte_counter();
  // Both attempts pass the same published_at, so changing the download host does not change whose
  // hash is asked for.
  auto first = downloads::download_forge_installer(env, client, source.url, source.published_at, jar, progress_id, counter);
  if (first) return CheckedInstaller::from_download(jar);
  if (!source.proxy_fallback) return std::unexpected(std::move(first.error()));

  // An address that does not contain the mirror's base stays as it is, and the second attempt then
  // repeats it.
  const std::string second_url = replace_all(source.url, source.mirror_base, source.maven_base);
  install::emit_console_line(env.events, str_cat("[Forge] Загрузка installer с зеркала не удалась: ", first.error(),
                                                 ". Пробуем официальный Maven."));
  auto second = downloads::download_forge_installer(env, client, second_url, source.published_at, jar, progress_id, counter);
  if (second) return CheckedInstaller::from_download(jar);
  return std::unexpected(str_cat("Ошибка скачивания Forge installer. Зеркало: ", first.error(),
                                 "; официальный Maven: ", second.error()));
}

}  // namespace tarnwick::loaders
