/*
 * Reads, replaces and copies whole files on POSIX, and clears away temporary files whose writer
 * has died. New content goes to a temporary file that is flushed, renamed into place and followed
 * by a flush of the folder, with slower copy or link steps where a rename is refused. Writes to
 * one path take turns through a process-wide table of locks keyed by path. Steps such as create,
 * write, flush and rename first ask `faults::check`, which can make them fail on demand. The
 * low-level helpers pass on error codes, and the public functions turn these into texts, empty
 * results or silence.
 */
#include "core/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fs_faults.hpp"
#include "core/text.hpp"

namespace tarnwick::fs {

namespace stdfs = std::filesystem;
using faults::Op;

namespace {

using text::fill;

// Call it straight after the failed call, as a later one may overwrite errno. In `return
// last_error()` the value is built before local `Fd` objects close, so their close cannot change
// it.
std::error_code last_error() { return {errno, std::system_category()}; }

// ---- per-path write locks ------------------------------------------------------------------------

struct PathLockEntry {
    std::mutex mutex;
    std::size_t users = 0;  // holders and waiters; guarded by the table mutex
};

// A function-local static is built on first use, in a thread-safe way, so a write made during
// static initialisation finds it ready.
std::mutex& lock_table_mutex() {
    static std::mutex m;
    return m;
}

// Read or change it only under `lock_table_mutex()`. Each entry is a separate heap object, so the
// raw pointer kept by a `PathLock` stays valid while other paths come and go.
std::unordered_map<std::string, std::unique_ptr<PathLockEntry>>& lock_table() {
    static std::unordered_map<std::string, std::unique_ptr<PathLockEntry>> table;
    return table;
}

// Holds the write lock of one path; the table entry goes away with its last user.
class PathLock {
public:
    explicit PathLock(const stdfs::path& target) {
        std::error_code ec;
        stdfs::path abs = stdfs::absolute(target, ec);
        // Normalising lets "conf/../a.json" and "a.json" share one lock. The step is purely
        // textual and does not resolve links; if no absolute path can be had, the path as given
        // serves as the key.
        key_ = (ec ? target : abs).lexically_normal().native();
        {
            std::lock_guard guard(lock_table_mutex());
            auto& slot = lock_table()[key_];
            if (!slot) slot = std::make_unique<PathLockEntry>();
            entry_ = slot.get();
            // Counting before waiting keeps the entry alive. If A holds the lock (1) and B arrives
            // (2), A's exit leaves 1 and the entry stays for B; B's exit brings it to 0 and erases
            // it.
            ++entry_->users;
        }
        // Taken after the table mutex is released, so a long write to one path does not hold up
        // writers of other paths.
        entry_->mutex.lock();
    }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;
    ~PathLock() {
        // Unlocking comes first because the erase below destroys the mutex, which must not be held
        // then. The entry cannot vanish in between, since this user is still counted.
        entry_->mutex.unlock();
        std::lock_guard guard(lock_table_mutex());
        if (--entry_->users == 0) lock_table().erase(key_);
    }

private:
    std::string key_;
    PathLockEntry* entry_ = nullptr;
};

// ---- small POSIX helpers, each behind the fault seam ---------------------------------------------

class Fd {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is accepted, so
    // callers test `get()` and the destructor skips it.
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result (a deferred write error can surface here).
    std::error_code close() {
        int fd = fd_;
        // Cleared before the close so that the destructor does not close the same number again; by
        // then it may belong to a file opened by another thread.
        fd_ = -1;
        // Linux has already freed the descriptor when close reports EINTR, so this counts as
        // closed and is not retried.
        if (::close(fd) != 0 && errno != EINTR) return last_error();
        return {};
    }

private:
    int fd_;
};

std::error_code write_every_byte(int fd, std::string_view bytes) {
    if (int err = write_all(fd, bytes)) return {err, std::system_category()};
    return {};
}

std::error_code sync_fd(int fd, const stdfs::path& path) {
    if (auto ec = faults::check(Op::flush, path)) return ec;
    if (::fsync(fd) != 0) return last_error();
    return {};
}

// Creates or truncates `path`, writes `bytes`, and flushes them to stable storage.
std::error_code write_new_file(const stdfs::path& path, std::string_view bytes, unsigned mode) {
    if (auto ec = faults::check(Op::create, path)) return ec;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) return last_error();
    // A file left behind by an earlier run keeps its old permissions through O_TRUNC.
    if (mode != 0666 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return last_error();
    // An injected write fault first leaves half of the bytes behind, 5 of 10 for example, so
    // callers face a torn file and not merely an error.
    if (auto ec = faults::check(Op::write, path)) {
        (void)write_every_byte(fd.get(), bytes.substr(0, bytes.size() / 2));
        return ec;
    }
    if (auto ec = write_every_byte(fd.get(), bytes)) return ec;
    if (auto ec = sync_fd(fd.get(), path)) return ec;
    // Closing here rather than in the destructor lets a late write error reach the caller.
    return fd.close();
}

// Copies the first `limit` bytes of `in` (of `size`) to `out` at the same offsets. Holes stay holes
// where the file system reports them; `progress` hears of every run copied or skipped.
std::error_code copy_runs(int in, int out, std::uint64_t size, std::uint64_t limit,
                          const std::function<void(std::uint64_t)>& progress) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t at = 0;
    const std::uint64_t end = std::min(size, limit);
    while (at < end) {
        // The next run of data, and the hole after it; a file system without holes has one run.
        std::uint64_t data = at, hole = end;
        // Take 10 MiB with data only from 4 to 6. The first round finds data at 4 and a hole at 6,
        // reports 4 MiB skipped and copies 2. The second gets ENXIO, reports the last 4 MiB and
        // ends. Progress thus adds up to 10 MiB. On any other lseek error, `data` and `hole` keep
        // their defaults and the rest is copied as one run.
        const off_t d = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (d < 0 && errno == ENXIO) {
            data = end;  // only a hole is left
        } else if (d >= 0) {
            data = std::min<std::uint64_t>(static_cast<std::uint64_t>(d), end);
            const off_t h = ::lseek(in, d, SEEK_HOLE);
            if (h >= 0) hole = std::min<std::uint64_t>(static_cast<std::uint64_t>(h), end);
        }
        if (data > at && progress) progress(data - at);
        at = data;
        while (at < hole) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), hole - at));
            // The explicit offset matters: the lseek calls above have moved the descriptor's own
            // position.
            ssize_t n = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
            if (n < 0) {
                if (errno == EINTR) continue;
                return last_error();
            }
            // Returning before the final ftruncate leaves the copy at the length written, instead
            // of padding it with zeros to the old size.
            if (n == 0) return {};  // the file got shorter meanwhile
            // A write may take fewer bytes than offered, so `done` moves on within the block until
            // all `n` bytes are out.
            for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
                ssize_t w = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n) - done,
                                     static_cast<off_t>(at + done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return last_error();
                }
                if (w == 0) return std::make_error_code(std::errc::io_error);
                done += static_cast<std::size_t>(w);
            }
            at += static_cast<std::uint64_t>(n);
            if (progress) progress(static_cast<std::uint64_t>(n));
        }
    }
    // A file that ends in a hole gets its length.
    if (::ftruncate(out, static_cast<off_t>(end)) != 0) return last_error();
    return {};
}

// Copies `from` over `to` (created or truncated) and flushes the copy to stable storage. A copy that
// fails part-way is removed, so no torn file is left under the destination's name.
std::error_code copy_file_synced(const stdfs::path& from, const stdfs::path& to, unsigned mode = 0666) {
    // Kept for later instead of returned at once, so that an injected fault can strike in the
    // middle of the copy. It also takes precedence over a failed open of the source.
    const std::error_code injected = faults::check(Op::copy, from);
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return injected ? injected : last_error();
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (out.get() < 0) return last_error();
    if (mode != 0666 && ::fchmod(out.get(), static_cast<mode_t>(mode)) != 0) return last_error();
    // Gathers the steps that can fail once content is being written, so that a single place below
    // removes the partial copy.
    auto copy = [&]() -> std::error_code {
        // An injected failure strikes after half of the file has been copied.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (auto ec = copy_runs(in.get(), out.get(), size, injected ? size / 2 : UINT64_MAX, {})) return ec;
        if (injected) return injected;
        if (auto ec = sync_fd(out.get(), to)) return ec;
        return out.close();
    };
    if (auto ec = copy()) {
        remove_quietly(to);
        return ec;
    }
    return {};
}

// The fault seam is asked about the source name, not the destination.
std::error_code rename_file(const stdfs::path& from, const stdfs::path& to) {
    if (auto ec = faults::check(Op::rename, from)) return ec;
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

// Creates missing parents too; a folder that already exists is no error.
std::error_code create_folders(const stdfs::path& folder) {
    if (auto ec = faults::check(Op::create, folder)) return ec;
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    return ec;
}

// Makes the renames inside `folder` durable. A failure here cannot be undone or usefully reported:
// the new content is already in place.
void sync_folder(const stdfs::path& folder) {
    // A bare file name has an empty parent, which stands for the current folder; opening an empty
    // path would fail.
    const stdfs::path& which = folder.empty() ? stdfs::path(".") : folder;
    Fd fd(::open(which.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

// Splits a target into its folder and file name the way a path's components read: empty parts from
// repeated or trailing separators and inner "." parts are skipped.
struct SplitTarget {
    // False for an empty path or a bare root, where there is nothing to write to.
    bool has_parent = false;
    // Empty for a bare file name, meaning the current folder.
    stdfs::path parent;
    // Unset when the last part is "." or "..", which names a folder and not a file.
    std::optional<stdfs::path> name;
};

// For "a//b/./c.json/" the parts kept are "a", "b" and "c.json", giving parent "a/b" and name
// "c.json". A leading "." is kept, so "./x" has the parent ".".
SplitTarget split_target(const stdfs::path& target) {
    std::vector<stdfs::path> parts;
    for (const stdfs::path& part : target) {
        if (part.empty()) continue;
        if (part == "." && !parts.empty()) continue;
        parts.push_back(part);
    }
    SplitTarget out;
    if (parts.empty()) return out;
    const stdfs::path& last = parts.back();
    if (last.has_root_directory() || last.has_root_name()) return out;  // a bare root
    out.has_parent = true;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) out.parent /= parts[i];
    if (last != "." && last != "..") out.name = last;
    return out;
}


}  // namespace

// Blank text counts as unusable so that `read_text_with_backup` moves on to the backup when the
// main file is empty or holds only whitespace.
std::optional<std::string> read_usable_text(const stdfs::path& path) {
    auto data = read_whole_file(path);
    if (!data || !text::is_valid_utf8(*data) || text::is_blank(*data)) return std::nullopt;
    return std::move(*data);
}

std::string display(const stdfs::path& p) { return text::decode_utf8_lossy(p.native()); }

std::expected<std::string, int> read_whole_file(const stdfs::path& path) {
    if (auto ec = faults::check(Op::read, path)) return std::unexpected(ec.value());
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    // A folder can be opened read-only without error, so its type is checked before any read.
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    std::string data;
    // The size only reserves memory. The loop reads until end of file, so a file that grows
    // meanwhile, or one that reports size 0 as in /proc, is still read in full.
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::expected<std::string, std::string> read_utf8_file(const stdfs::path& path) {
    auto data = read_whole_file(path);
    if (!data) return std::unexpected(errno_text(data.error()));
    if (!text::is_valid_utf8(*data)) return std::unexpected(std::string(not_utf8_text));
    return std::move(*data);
}

// Works in three stages under the path's lock: write and flush the temporary file, move the old
// version to ".bak", then move the temporary file into place. Each rename falls back to a flushed
// copy when refused.
std::expected<void, std::string> write_file_atomic(const stdfs::path& target, std::string bytes, unsigned mode) {
    const SplitTarget split = split_target(target);
    if (!split.has_parent) return std::unexpected(fill("Некорректный путь для записи: {}", display(target)));
    if (!split.parent.empty()) {
        if (auto ec = create_folders(split.parent))
            return std::unexpected(fill("Не удалось создать папку {}: {}", display(split.parent), ec.message()));
    }
    if (!split.name) return std::unexpected(fill("Некорректное имя файла: {}", display(target)));

    const stdfs::path& parent = split.parent;
    const std::string& name = split.name->native();
    const stdfs::path file = parent / name;
    // For "config.json" in process 4321 this is ".config.json.tmp-4321". The process id keeps
    // processes apart, while threads of one process share the name and rely on the lock below.
    const stdfs::path temp = parent / fill(".{}.tmp-{}", text::decode_utf8_lossy(name), std::to_string(::getpid()));
    const stdfs::path backup = parent / (name + ".bak");

    // Must be held before the temporary file is opened, because another thread writing the same
    // path would truncate that same file.
    PathLock lock(file);

    // The new content is complete and flushed before the old version is touched, so a failure here
    // leaves the target as it was.
    if (auto ec = write_new_file(temp, bytes, mode)) {
        remove_quietly(temp);
        return std::unexpected(fill("Не удалось записать временный файл {}: {}", display(temp), ec.message()));
    }

    std::error_code status_ec;
    const stdfs::file_status status = stdfs::status(file, status_ec);
    // On a first write there is no old version, so the backup stage is skipped and an existing
    // ".bak" stays.
    if (!status_ec && stdfs::exists(status)) {
        remove_quietly(backup);
        // After this rename no file stands under the target's name until the next one succeeds. A
        // reader that comes in between gets the old text through `read_text_with_backup`.
        if (auto rename_ec = rename_file(file, backup)) {
            // If the copy fails as well, only the temporary file is dropped; the old version still
            // stands under its own name.
            if (auto copy_ec = copy_file_synced(file, backup, mode)) {
                remove_quietly(temp);
                return std::unexpected(fill("Не удалось создать бэкап {}: {}; copy: {}", display(backup),
                                            rename_ec.message(), copy_ec.message()));
            }
            remove_quietly(file);
        } else if (mode != 0666) {
            // The previous file may predate the restricted mode; its copy holds the same secrets.
            (void)::chmod(backup.c_str(), static_cast<mode_t>(mode));
        }
    }

    if (auto rename_ec = rename_file(temp, file)) {
        // When this fails too, `copy_file_synced` has removed its partial copy, and the previous
        // version, if there was one, remains as ".bak". The folder is still flushed because the
        // backup step has changed it.
        if (auto copy_ec = copy_file_synced(temp, file, mode)) {
            remove_quietly(temp);
            sync_folder(parent);
            return std::unexpected(fill("Не удалось заменить {}: {}; copy: {}", display(target),
                                            rename_ec.message(), copy_ec.message()));
        }
        remove_quietly(temp);
    }
    // One flush after both renames makes the backup and the new file durable together.
    sync_folder(parent);
    return {};
}

std::optional<std::string> read_text_with_backup(const stdfs::path& path) {
    if (auto main = read_usable_text(path)) return main;
    stdfs::path backup = path;
    // `+=` appends to the name itself, where `/=` would add a component: "a.json" becomes
    // "a.json.bak", the name `write_file_atomic` gives its backup.
    backup += ".bak";
    return read_usable_text(backup);
}

bool path_exists(const std::filesystem::path& p) {
    // The overloads taking an error code do not throw; here and in the checks below, a missing
    // entry or a refused lookup reads as "no".
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}
bool path_exists_no_follow(const std::filesystem::path& p) {
    std::error_code ec;
    // `symlink_status` looks at the link itself, so a link whose target is gone still counts as
    // present.
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

bool is_regular_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

bool is_directory(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    // Does not descend into folders: one that still has entries stays, and a missing path is no
    // error.
    std::filesystem::remove(p, ec);
}

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this, a descriptor that keeps accepting nothing would loop for ever.
        if (n == 0) return EIO;
        // If 4 of 10 bytes were accepted, the view shrinks to the last 6 and the loop goes on with
        // those.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

namespace {

// Whether `rest` begins with the id of a process that no longer runs, followed by "-".
bool names_dead_writer(std::string_view rest) {
    pid_t pid = 0;
    auto [after, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // "4321-part" passes, while "4321" alone, "-5-x" and a number too large for `pid_t` do not.
    // Ids of 0 or below must be refused because kill would take them to mean process groups.
    if (err != std::errc() || pid <= 0 || after == rest.data() + rest.size() || *after != '-') return false;
    // Signal 0 delivers nothing and only checks that the process exists. Only ESRCH proves it
    // gone; EPERM means it runs under another user, so its file stays.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void remove_files_of_dead_writers(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code ec;
    // A folder that cannot be opened, or an error while stepping, ends the loop quietly, leaving
    // the remaining files for a later call.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!name.starts_with(prefix)) continue;
        if (names_dead_writer(std::string_view(name).substr(prefix.size()))) remove_quietly(it->path());
    }
}

void remove_files_of_dead_writers_below(const std::filesystem::path& root, std::string_view marker) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::none, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            // The loop condition tests `ec`, so without this reset one entry whose type cannot be
            // read would end the whole walk.
            ec.clear();
            continue;
        }
        const std::string name = it->path().filename().native();
        // The last occurrence counts: with the marker ".tmp-", "a.tmp-1.tmp-4321-x" is judged by
        // "4321-x".
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos) continue;
        if (names_dead_writer(std::string_view(name).substr(at + marker.size()))) remove_quietly(it->path());
    }
}

bool named_by_dead_writer(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix) && names_dead_writer(name.substr(prefix.size()));
}

std::error_code copy_file_through(const stdfs::path& from, const stdfs::path& to, const stdfs::path& temporary,
                                  bool replace, const std::function<void(std::uint64_t)>& progress) {
    const std::error_code injected = faults::check(Op::copy, from);
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return injected ? injected : last_error();
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (auto ec = faults::check(Op::create, temporary)) return ec;
    // O_EXCL refuses a name already in use. This return comes before the clean-up below, so a file
    // that someone else put there is not removed.
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.get() < 0) return last_error();
    auto copy = [&]() -> std::error_code {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // An injected failure strikes after half of the file has been copied.
        if (auto ec = copy_runs(in.get(), out.get(), size, injected ? size / 2 : UINT64_MAX, progress)) return ec;
        if (injected) return injected;
        // The umask has trimmed the mode given to open, for example 0666 to 0644 under 022; this
        // restores the source's full permission bits.
        if (::fchmod(out.get(), st.st_mode & 07777) != 0) return last_error();
        // Set after the content, since each write would move the modification time again. A
        // failure is ignored, and the copy then simply keeps its own times.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out.get(), times);
        if (auto ec = sync_fd(out.get(), temporary)) return ec;
        if (auto ec = out.close()) return ec;
        if (auto ec = faults::check(Op::rename, temporary)) return ec;
        // With RENAME_NOREPLACE the kernel checks and moves in one step, so an entry that appears
        // at the last moment is not overwritten and the call fails with EEXIST.
        const int moved = replace ? ::rename(temporary.c_str(), to.c_str())
                                  : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (moved != 0) {
            // EINVAL and ENOSYS mean that the file system or kernel lacks the flag, and only these
            // lead to the link. Other errors, EEXIST among them, go back to the caller.
            if (replace || (errno != EINVAL && errno != ENOSYS)) return last_error();
            // No "no replace" on this file system: a link fails where an entry stands.
            if (::link(temporary.c_str(), to.c_str()) != 0) return last_error();
            // Both names now refer to the same file, so dropping the temporary one leaves `to`
            // intact.
            remove_quietly(temporary);
        }
        sync_folder(to.has_parent_path() ? to.parent_path() : stdfs::path("."));
        return {};
    };
    // Covers every failure after the temporary file was created, including a refused rename, so
    // the caller has nothing to clear away.
    if (auto ec = copy()) {
        remove_quietly(temporary);
        return ec;
    }
    return {};
}

std::optional<std::string> utf8_text(const std::filesystem::path& p) {
    if (!text::is_valid_utf8(p.native())) return std::nullopt;
    return p.native();
}

std::string errno_text(int err) { return std::generic_category().message(err); }

// Gives other files access to `sync_folder`, which is local to this one; an empty path means the
// current folder here too.
void sync_folder_entries(const stdfs::path& folder) { sync_folder(folder); }

namespace detail {

std::size_t path_lock_count() {
    // The table changes under this mutex, so the count is consistent, though it may be out of date
    // once returned.
    std::lock_guard guard(lock_table_mutex());
    return lock_table().size();
}

}  // namespace detail

}  // namespace tarnwick::fs
