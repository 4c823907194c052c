/*
 * Puts one archive entry into a build folder so that the target name holds either its previous
 * content or the complete new file. Ownership is checked first, then the folder is made, the data
 * goes to a temporary file, and a rename publishes it. The reader must already stand on the entry
 * to be written, since only its current data is read. Failures after the temporary file is opened
 * also try to remove it.
 */
#include "services/modpacks/override_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/fs.hpp"
#include "core/str_cat.hpp"
#include "services/downloads/download_file.hpp"
#include "services/modpacks/mrpack_index.hpp"
#include "services/profiles/owned_files.hpp"

namespace tarnwick::modpacks {

namespace stdfs = std::filesystem;

namespace {

std::string system_text(int err) { return std::generic_category().message(err); }

}  // namespace

bool skip_launcher_owned(const fs::SafeRelativePath& relative, std::string_view entry_name) {
  if (!profiles::is_launcher_owned(relative)) return false;
  const std::string line = str_cat("[Modpacks] Пропущен файл сборки, которым владеет лаунчер: ", entry_name, "\n");
  std::fputs(line.c_str(), stderr);
  return true;
}

std::expected<OverrideWrite, std::string> write_override_entry(zip::Reader& reader, const stdfs::path& build,
                                                               const fs::SafeRelativePath& relative,
                                                               std::string_view entry_name) {
  // This comes before any disk change, so a skipped entry creates no folders and its data stays
  // unread.
  if (skip_launcher_owned(relative, entry_name)) return OverrideWrite::skipped;
  const stdfs::path target = relative.under(build);
  std::error_code ec;
  stdfs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(str_cat(kOverrideFolderText, ec.message()));
  const stdfs::path tmp = downloads::temporary_download_path(target);
  // O_TRUNC discards leftovers of an earlier attempt, and O_NOFOLLOW makes the open fail if a
  // symbolic link stands at the temporary name.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(str_cat(kOverrideCreateText, system_text(errno)));
  auto copied = reader.read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
    if (const int err = fs::write_all(fd, chunk)) return std::unexpected(system_text(err));
    return {};
  });
  // Closing before the result is examined releases the descriptor on both paths, and close can
  // itself report a late write error.
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (!copied || closed != 0) {
    stdfs::remove(tmp, ec);
    return std::unexpected(str_cat(kOverrideCopyText, copied ? system_text(closed) : copied.error()));
  }
  // rename(2) replaces what stands at the name, a symbolic link included, never writing through it.
  stdfs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    // A separate error code keeps the rename's reason in `ec` for the message below.
    stdfs::remove(tmp, ignored);
    return std::unexpected(str_cat(kOverrideCreateText, ec.message()));
  }
  return OverrideWrite::written;
}

}  // namespace tarnwick::modpacks
