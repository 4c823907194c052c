#pragma once
// Files the launcher owns: atomic writes with a ".bak" copy, and the reader that falls back to it.
#include <expected>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::fs {

// The path in its native display form, as error texts show it.
std::string display(const std::filesystem::path& p);

// Writes `bytes` to `target` through a temporary file beside it (".<name>.tmp-<pid>"), keeping the
// previous version as "<name>.bak". Never leaves a half-written file under the target's name: the
// temporary file reaches stable storage before the renames, and the folder is synced after them.
// Writes of one path within this process are serialised. `mode` is the permission set of a newly
// created file (before the umask); a mode other than 0666 is also forced onto the new file and the
// ".bak" copy, so a file that holds secrets (0600) is never readable by others, not even briefly.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string bytes,
                                                   unsigned mode = 0666);

// The whole file's bytes, read in blocks; the error number when it cannot be opened or read (a
// folder is EISDIR).
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path);

inline constexpr std::string_view not_utf8_text = "stream did not contain valid UTF-8";

// The whole file when it is valid UTF-8; the system's text for a read error, or `not_utf8_text`.
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// The whole file as text, when it is readable, valid UTF-8 and not blank.
std::optional<std::string> read_usable_text(const std::filesystem::path& path);

// The text of `path`, or of "<path>.bak" when the main file is missing, unreadable, not UTF-8 or blank.
std::optional<std::string> read_text_with_backup(const std::filesystem::path& path);

// Quiet file-system steps: a failure reads as "no", or is ignored where nothing can be done about it.
bool path_exists(const std::filesystem::path& p);      // follows links
bool path_exists_no_follow(const std::filesystem::path& p);  // a link is there, even one to nothing
bool is_regular_file(const std::filesystem::path& p);  // follows links
bool is_directory(const std::filesystem::path& p);     // follows links
void remove_quietly(const std::filesystem::path& p);

// A file that is only a step of the work (a downloaded archive being imported): removed, quietly,
// however the work ends.
struct RemovedAtEnd {
  std::filesystem::path path;
  explicit RemovedAtEnd(std::filesystem::path p) : path(std::move(p)) {}
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
  ~RemovedAtEnd() { remove_quietly(path); }
};

// Flushes a folder's entries (files created or renamed into it) to stable storage; a failure is
// ignored, as nothing can be done about it.
void sync_folder_entries(const std::filesystem::path& folder);

// Removes the files in `folder` named `prefix`, a process id, "-" and anything, whose process is no
// longer running: the temporary files a writer killed before its rename left behind. Those of this
// process and of running ones stay.
void remove_files_of_dead_writers(const std::filesystem::path& folder, std::string_view prefix);
// The same for every file below `root` whose name holds `marker` followed by a process id and "-".
void remove_files_of_dead_writers_below(const std::filesystem::path& root, std::string_view marker);

// Whether `name` is `prefix`, a process id, "-" and anything, and that process is no longer running.
bool named_by_dead_writer(std::string_view name, std::string_view prefix);

// Copies the file `from` to `to` through `temporary` (a name beside `to` that no one else uses),
// which reaches stable storage, with `from`'s permissions and times, before it is renamed to `to`:
// a copy cut short, by a failure or a kill, never leaves a torn file under `to`'s name. Holes of a
// sparse file stay holes. `progress` hears of the bytes as they pass, holes included. With
// `replace` false an entry that stands at `to` by then wins, and the answer is file_exists.
std::error_code copy_file_through(const std::filesystem::path& from, const std::filesystem::path& to,
                                  const std::filesystem::path& temporary, bool replace,
                                  const std::function<void(std::uint64_t)>& progress);

// The path's bytes as text, when they are valid UTF-8.
std::optional<std::string> utf8_text(const std::filesystem::path& p);

// Writes all of `data` to the open file `fd` (retrying short writes and interruptions); 0 or the
// error number (a write that accepts nothing counts as EIO).
int write_all(int fd, std::string_view data);

// The system's text for an errno value.
std::string errno_text(int err);

namespace detail {
// How many per-path write locks exist right now (an entry lives only while a write holds or waits for it).
std::size_t path_lock_count();
}  // namespace detail

}  // namespace tarnwick::fs
