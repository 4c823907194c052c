/*
 * Writes bytes straight over a file, reporting failures as the system's message text, and derives
 * the name of a file's backup copy.
 */
#include "services/settings/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::settings {

std::expected<void, std::string> write_plain_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto failure = [](int err) {
    return std::unexpected(std::error_code(err, std::generic_category()).message());
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);
  if (const int err = fs::write_all(fd, bytes)) {
    ::close(fd);
    return failure(err);
  }
  // Some file systems report a failed write only at close, so its result decides success too.
  if (::close(fd) != 0) return failure(errno);
  return {};
}

std::filesystem::path backup_path_of(const std::filesystem::path& path) {
  std::filesystem::path bak = path;
  // Appends without a separator: config.json becomes config.json.bak.
  bak += ".bak";
  return bak;
}

}  // namespace tarnwick::settings
