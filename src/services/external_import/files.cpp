/*
 * Gives the import path tests, path texts and reads that report trouble through their return
 * values. The path helpers first strip trailing separators, so a folder is treated alike with or
 * without one. Reads go through read_bytes_limited, which checks the opened file before taking any
 * bytes; read_metadata_text adds the UTF-8 test.
 */
#include "services/external_import/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.hpp"

namespace tarnwick::external_import {
namespace stdfs = std::filesystem;

bool is_folder(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

bool is_plain_file(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

stdfs::path without_trailing_separator(const stdfs::path& p) {
  // The first condition stops at "/", whose parent is again "/" and would keep the loop running
  // forever.
  stdfs::path out = p;
  while (out.has_relative_path() && out.filename().empty()) out = out.parent_path();
  return out;
}

std::optional<stdfs::path> parent_folder(const stdfs::path& p) {
  // Without this, the parent of "/a/b/" would come out as "/a/b" instead of "/a".
  const stdfs::path clean = without_trailing_separator(p);
  if (!clean.has_relative_path()) return std::nullopt;  // the root itself
  stdfs::path parent = clean.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

std::string folder_name(const stdfs::path& p) {
  const stdfs::path clean = without_trailing_separator(p);
  if (!clean.has_relative_path()) return {};
  const std::string name = clean.filename().native();
  return text::is_valid_utf8(name) ? name : std::string();
}

std::optional<std::string> path_text(const stdfs::path& p) {
  const std::string& native = p.native();
  if (!text::is_valid_utf8(native)) return std::nullopt;
  return native;
}

std::expected<std::string, std::error_code> read_bytes_limited(const stdfs::path& p, std::uintmax_t limit) {
  // Not blocking: a named pipe in place of a metadata file must not stall the listing.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // Closes the descriptor on each return below, errors included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the checks and the reads concern the same
  // file even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // A file of exactly `limit` bytes passes. This check also bounds the reserve below.
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any bytes came, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    if (n == 0) break;
    // At most one buffer goes beyond the limit before the check: with 1048576 allowed, the text
    // never exceeds 1114112 bytes.
    out.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is still held to the limit.
    if (out.size() > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  }
  return out;
}

std::optional<std::string> read_metadata_text(const stdfs::path& p) {
  auto bytes = read_bytes_limited(p, max_metadata_bytes);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace tarnwick::external_import
