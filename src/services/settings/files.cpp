#include "services/settings/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/text.hpp"

namespace tarnwick::settings {

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::error_code(err, std::generic_category()).message());
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!text::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

std::expected<void, std::string> write_plain_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto failure = [](int err) {
    return std::unexpected(std::error_code(err, std::generic_category()).message());
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return failure(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return failure(errno);
  return {};
}

std::filesystem::path backup_path_of(const std::filesystem::path& path) {
  std::filesystem::path bak = path;
  bak += ".bak";
  return bak;
}

}  // namespace tarnwick::settings
