/*
 * Sets up what an install works with and holds the small helpers its steps share: the id check
 * made before a name enters a path, the text of a system error, and the replacement of a whole
 * file. The replacement writes a temporary file, syncs it and then renames it, and each failure on
 * the way removes the temporary file and leaves the target as it was.
 */
#include "services/install/context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/service_urls.hpp"
#include "core/str_cat.hpp"
#include "services/install/library_select.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::install {

InstallContext default_install_context(const Folders& folders, downloads::EventSink events) {
  // The empty braces leave the sleep function unset, which stands for the real wait; asked_at
  // keeps its default of none.
  return InstallContext{folders,
                        http::shared_http_client(),
                        std::move(events),
                        {},
                        services::service_url(services::Service::game_meta),
                        services::service_url(services::Service::game_assets),
                        std::string(host_os_name())};
}

std::expected<void, std::string> check_plain_id(std::string_view id, std::string_view what) {
  if (versions::is_plain_version_id(id)) return {};
  return std::unexpected(str_cat("Некорректный id ", what, ": ", id));
}

std::string error_text(int err) { return std::generic_category().message(err); }

std::expected<void, std::string> replace_file_text(const std::filesystem::path& path, std::string_view text) {
  auto fail = [](int err) { return std::unexpected(std::generic_category().message(err)); };
  std::filesystem::path tmp = path;
  // Process and thread id keep two writers of the same path off each other's temporary file.
  // Staying in the same folder keeps the rename within one file system.
  tmp += str_cat(".tmp-", static_cast<long long>(::getpid()), "-", static_cast<unsigned long long>(::gettid()));
  if (auto ec = fs::faults::check(fs::faults::Op::create, tmp)) return fail(ec.value());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  std::string_view rest = text;
  // A fault made for the tests: half of the bytes, then the error.
  std::error_code injected = fs::faults::check(fs::faults::Op::write, path);
  if (injected) rest = rest.substr(0, rest.size() / 2);
  if (int err = fs::write_all(fd, rest)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(err);
  }
  // The made-up fault is reported only after half the bytes are written, as a disk failing midway
  // would.
  if (injected) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(injected.value());
  }
  // Synced before the rename, so the final name does not come to stand for data that has not
  // reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    // Saved first, since unlink may overwrite errno.
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(err);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    ::unlink(tmp.c_str());
    return std::unexpected(ec.message());
  }
  return {};
}

}  // namespace tarnwick::install
