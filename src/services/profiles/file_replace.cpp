/*
 * Reads files whole and replaces them by way of a temporary file beside the target. The replacing
 * and copying functions choose the permission bits and supply a function that writes the content;
 * replace_through_temporary does the rest in a fixed order. Errors are passed up as system error
 * codes.
 */
#include "services/profiles/file_replace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::profiles {
namespace fsys = std::filesystem;

namespace {

// Must be called straight after the failing call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File open_file(const fsys::path& path, const char* mode) { return File(std::fopen(path.c_str(), mode), &std::fclose); }

// ".<target's name>.tmp-": the start of every temporary name beside `target`.
std::string temporary_prefix(const fsys::path& target) {
  // Lossy decoding can give two targets the same prefix; the counter in the full name still keeps
  // their files apart.
  return text::fill(".{}.tmp-", text::decode_utf8_lossy(target.filename().native()));
}

// A name beside `target` that no other write of this or another process uses: the prefix, the
// process id, "-" and a counter.
fsys::path temporary_beside(const fsys::path& target) {
  // Shared by all threads and targets of the process. The first write to options.txt in process
  // 4242 uses ".options.txt.tmp-4242-0".
  static std::atomic<std::uint64_t> counter{0};
  fsys::path temp = target.parent_path();
  temp /= temporary_prefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return temp;
}

// Writes a new temporary file with `write_body`, flushes it to stable storage, renames it over
// `target` and syncs the folder. The temporary file is removed on any failure.
std::error_code replace_through_temporary(const fsys::path& target, mode_t mode,
                                          const std::function<std::error_code(std::FILE*)>& write_body) {
  const fsys::path temp = temporary_beside(target);
  // The "x" makes opening fail if the name exists. This returns before `fail` is set up, so a file
  // made by someone else is not removed.
  File out = open_file(temp, "wbx");
  if (!out) return last_error();
  // The error is taken as an argument before closing and removing can change errno.
  const auto fail = [&](std::error_code ec) {
    out.reset();
    std::error_code ignored;
    fsys::remove(temp, ignored);
    return ec;
  };
  const int fd = ::fileno(out.get());
  // The mode given at creation is cut by the umask; fchmod sets the exact bits, and does so before
  // any content is written.
  if (::fchmod(fd, mode) != 0) return fail(last_error());
  if (auto ec = write_body(out.get())) return fail(ec);
  // Both are needed: fsync does not see bytes still held in the stream's own buffer.
  if (std::fflush(out.get()) != 0 || ::fsync(fd) != 0) return fail(last_error());
  // Released first, so the deleter cannot close the stream a second time.
  if (std::fclose(out.release()) != 0) return fail(last_error());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());
  const fsys::path folder = target.has_parent_path() ? target.parent_path() : fsys::path(".");
  // Makes the rename itself last through a crash. A failure is ignored because the new content is
  // already in place.
  if (File dir = open_file(folder, "r")) (void)::fsync(::fileno(dir.get()));
  return {};
}

std::error_code write_bytes(std::FILE* out, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return last_error();
  return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_file_bytes(const fsys::path& path) {
  File in = open_file(path, "rb");
  if (!in) return std::unexpected(last_error());
  std::string data;
  char buffer[16 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) data.append(buffer, n);
  // fread returns 0 at the end and on an error alike; only this check keeps a partial read from
  // passing as the whole file.
  if (std::ferror(in.get())) return std::unexpected(last_error());
  return data;
}

std::error_code replace_file_contents(const fsys::path& target, std::string_view bytes) {
  mode_t mode = 0644;
  struct stat st {};
  // The mask drops the file type, so 0100600 becomes 0600. A target that is a link would itself be
  // replaced by the rename, though stat looks at the file behind it.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return replace_through_temporary(target, mode, [&](std::FILE* out) { return write_bytes(out, bytes); });
}

std::error_code replace_file_contents_through_links(const fsys::path& target, std::string_view bytes) {
  fsys::path at = target;
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    // Also stops at a path that does not exist, so a dangling link gets its target created.
    if (!fsys::is_symlink(fsys::symlink_status(at, ec))) break;
    if (hops == 40) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    fsys::path next = fsys::read_symlink(at, ec);
    if (ec) return ec;
    // A relative link counts from its own folder: "/p/options.txt" leading to "../s/options.txt"
    // gives "/p/../s/options.txt".
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return replace_file_contents(at, bytes);
}

void remove_stale_temporaries(const fsys::path& target) {
  // The prefix must come from the same function that names new temporaries, or leftovers would not
  // be found.
  fs::remove_files_of_dead_writers(target.has_parent_path() ? target.parent_path() : fsys::path("."),
                                   temporary_prefix(target));
}

std::error_code copy_file_replacing(const fsys::path& from, const fsys::path& to) {
  File in = open_file(from, "rb");
  if (!in) return last_error();
  struct stat st {};
  if (::fstat(::fileno(in.get()), &st) != 0) return last_error();
  // A folder can be opened for reading on some systems, so it is refused here by type.
  if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  return replace_through_temporary(to, st.st_mode & 07777, [&](std::FILE* out) -> std::error_code {
    std::vector<char> buffer(64 * 1024);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
      if (auto ec = write_bytes(out, {buffer.data(), n})) return ec;
    // Reported from inside the writer, so a source that fails half-way does not replace the target
    // with a cut-off copy.
    if (std::ferror(in.get())) return last_error();
    return {};
  });
}

}  // namespace tarnwick::profiles
