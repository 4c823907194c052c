/*
 * Keeps ZIP backups of a profile under the game folder's "backups/<profile id>" and turns one back
 * into a new profile. Creating lists the profile's files, streams them after a manifest into a
 * hidden temporary archive, and gives that archive its final name once it is complete. Listing,
 * deleting and restoring work from the folder's content, since the file name without its extension
 * is the backup's id. Restoring reads the archive twice: first for the values a new profile needs,
 * then, once that profile exists, for its files.
 */
#include "services/profiles/backups.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/data_uri.hpp"
#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/ids.hpp"
#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"
#include "core/zip_stream_writer.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/names.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

// The unfinished archive of a backup: this prefix, the writer's process id, "-" and the rest.
constexpr std::string_view partial_prefix = ".partial-";

// Removes the unfinished archives named as earlier versions named them (".<time>.<random>.partial"),
// without a process id: no backup that runs now writes one.
void remove_unowned_partials(const stdfs::path& folder) {
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.starts_with('.') && name.ends_with(".partial") && !name.starts_with(partial_prefix))
      fs::remove_quietly(it->path());
  }
}

// Files are streamed through a buffer of 128 KiB. The read limit of 1 MiB bounds what is held in
// memory for a manifest or an archived config.json; a larger entry counts as unreadable.
constexpr std::size_t copy_buffer_size = 131072;
constexpr std::size_t manifest_read_limit = 1 << 20;
constexpr int claim_attempts = 64;

std::string errno_text(int e) { return std::generic_category().message(e); }

std::string path_text(const stdfs::path& p) { return text::decode_utf8_lossy(p.native()); }

// A file of the listing is named "<id>.<extension>"; the id is all before the last dot.
std::string_view stem_of(std::string_view name) {
  // "a.b.zip" gives "a.b". A name whose last dot is its first character is its own stem, so ".zip"
  // stays ".zip" and the id is not empty.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}
std::string_view extension_of(std::string_view name) {
  // Unlike stem_of, this gives a leading dot no special place: ".zip" has the extension "zip", and
  // a name without a dot has none.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Moves `from` to `to` only when nothing stands at `to`; false with EEXIST when something does.
bool rename_exclusive(const stdfs::path& from, const stdfs::path& to, int& error) {
  // RENAME_NOREPLACE makes the check and the move one step in the kernel, so two backups that
  // finish together cannot both take the same name. EINVAL and ENOSYS mean that the file system or
  // the kernel lacks it; other errors, EEXIST among them, go back to the caller.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  if (error != EINVAL && error != ENOSYS) return false;
  // A file system without exclusive renames: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

// The whole entry named `name` of an archive, when there is one that can be read.
std::optional<std::string> read_zip_entry(const stdfs::path& archive, std::string_view name) {
  // Walks the entries in archive order and answers the first of that name. create_profile_backup
  // writes the manifest first, so for its archives the search ends at once, however large they
  // are.
  auto reader = zip::Reader::open(archive);
  if (!reader) return std::nullopt;
  for (;;) {
    auto next = reader->next();
    if (!next || !*next) return std::nullopt;
    if ((*next)->name != name) continue;
    std::string data;
    auto read = reader->read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
      if (data.size() + chunk.size() > manifest_read_limit) return std::unexpected(std::string("запись слишком велика"));
      data.append(chunk);
      return {};
    });
    if (!read) return std::nullopt;
    return data;
  }
}

// Removes the temporary archive when the backup does not get to its end.
struct TempArchive {
  stdfs::path path;
  // Set once the archive has its final name. Until then each early return of create_profile_backup
  // removes the temporary file through the destructor.
  bool keep = false;
  ~TempArchive() {
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

// Works from the id's form and does not look for the profile itself, so the backups of a profile
// that is gone can still be listed, restored and deleted.
std::expected<stdfs::path, std::string> profile_backups_dir(const Folders& folders, std::string_view profile_id) {
  if (!settings::is_plain_folder_name(profile_id))
    return std::unexpected(std::string(settings::profile_not_found_error));
  auto game = settings::game_dir(folders);
  if (!game) return game;
  return *game / "backups" / std::string(profile_id);
}

std::string backup_timestamp(std::uint64_t unix_seconds) {
  const std::uint64_t days = unix_seconds / 86400;
  const std::uint64_t rest = unix_seconds % 86400;
  // Days to a civil date, eras of 400 years (146097 days) with years starting on 1 March.
  const std::int64_t z = static_cast<std::int64_t>(days) + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // The divisions take the leap days out before dividing by 365. Day 8658 loses 5 for its leap
  // days, and 8653 / 365 gives year 23 of the era; doy is then 8658 - 8400 = 258, counted from 1
  // March.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and 153 is the length of each run of five months from there.
  // With doy 258, mp is 8, the day is 258 - 245 + 1 = 14 and the month is November.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next civil year.
  // The example ends as "2023-11-14_22-13-20", a form whose text order is also its time order for
  // years of four digits.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld_%02llu-%02llu-%02llu", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<unsigned long long>(rest / 3600), static_cast<unsigned long long>(rest / 60 % 60),
                static_cast<unsigned long long>(rest % 60));
  return out;
}

bool is_backup_excluded(std::string_view relative) {
  // Only the first component decides: "logs/latest.log" is left out, "config/logs/a.txt" is kept.
  // Backups and restores share this test, so an archive that does hold such folders does not bring
  // them back.
  const std::string_view first = relative.substr(0, relative.find_first_of("/\\"));
  if (first.empty()) return false;
  for (std::string_view name : {"logs", "cache", ".cache", "crash-reports"})
    if (text::ascii_iequals(first, name)) return true;
  return false;
}

// Appends to `out` and calls itself for each subfolder with the same root, so the relative names
// start at the profile folder. A folder is not recorded itself, so an empty one leaves no trace in
// the backup.
std::expected<void, std::string> collect_backup_files(const stdfs::path& folder, const stdfs::path& root,
                                                      std::vector<BackupSourceFile>& out) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(text::fill("Ошибка чтения {}: {}", fs::display(folder), ec.message()));
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    const stdfs::path entry = it->path();
    const stdfs::path rel = entry.lexically_relative(root);
    if (rel.empty()) return std::unexpected(std::string("Ошибка пути"));
    // The entry name may lose bytes that are not UTF-8, while `absolute` keeps the native path, so
    // such a file can still be opened.
    std::string relative = text::decode_utf8_lossy(rel.native());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (is_backup_excluded(relative)) continue;
    // The entry's own kind: a link is never followed, so a loop ends and nothing outside is read.
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0)
      return std::unexpected(text::fill("Ошибка metadata {}: {}", fs::display(entry), errno_text(errno)));
    if (S_ISDIR(st.st_mode)) {
      if (auto sub = collect_backup_files(entry, root, out); !sub) return sub;
    } else if (S_ISREG(st.st_mode)) {
      // The size is the one at the time of the scan and serves the progress total; the copy later
      // reads the file to its end, whatever this says. Links, sockets and other special files are
      // left out.
      out.push_back({std::move(relative), entry, static_cast<std::uint64_t>(st.st_size)});
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
  // done. Without this test a half-read folder would pass for a complete one.
  if (ec) return std::unexpected("Ошибка чтения entry: " + ec.message());
  return {};
}

std::expected<InstanceConfig, std::string> read_plain_instance_config(const stdfs::path& profile_dir) {
  auto bytes = data_uri::read_file_bytes(profile_dir / "config.json");
  if (!bytes) return std::unexpected("Не удалось прочитать config.json: " + bytes.error());
  auto config = json::from_text<InstanceConfig>(*bytes);
  if (!config) return std::unexpected("Ошибка разбора config.json: " + config.error());
  return config;
}

std::optional<BackupInfo> read_backup_info(std::string_view profile_id, const stdfs::path& archive) {
  struct stat st {};
  // lstat does not follow links, so a link in the backups folder is not taken for a backup, even
  // when it points to an archive.
  if (::lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !archive.has_filename()) return std::nullopt;
  BackupInfo info;
  const std::string name = text::decode_utf8_lossy(archive.filename().native());
  info.id = std::string(stem_of(name));
  info.profile_id = std::string(profile_id);
  // The time comes from the file, not from the manifest, so an archive without a readable manifest
  // still has one. A time before 1970 becomes 0, because the field is unsigned.
  info.created_at = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  info.size_bytes = static_cast<std::uint64_t>(st.st_size);
  info.path = path_text(archive);
  // A missing or broken manifest costs the profile name alone; the backup still appears in the
  // list and can be picked.
  if (auto text = read_zip_entry(archive, backup_manifest_name)) {
    if (auto manifest = json::from_text<BackupManifest>(*text)) info.profile_name = manifest->profile_name;
  }
  return info;
}

// The checks and the scan of the profile come before the first byte is written, so an unreadable
// config.json or folder fails without touching an archive. The final name appears only after the
// whole archive has been written and flushed.
std::expected<BackupInfo, std::string> create_profile_backup(const Folders& folders, std::string_view profile_id,
                                                             std::chrono::system_clock::time_point now,
                                                             const BackupProgressSink& progress) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  if (!stdfs::is_directory(*dir, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  auto config = read_plain_instance_config(*dir);
  if (!config) return std::unexpected(config.error());
  const std::uint64_t seconds = unix_seconds(now);
  const std::string stamp = backup_timestamp(seconds);

  auto backups = profile_backups_dir(folders, profile_id);
  if (!backups) return std::unexpected(backups.error());
  stdfs::create_directories(*backups, ec);
  if (ec) return std::unexpected("Не удалось создать папку бэкапов: " + ec.message());

  std::vector<BackupSourceFile> files;
  if (auto collected = collect_backup_files(*dir, *dir, files); !collected) return std::unexpected(collected.error());
  std::uint64_t total = 0;
  // The sum saturates instead of wrapping round, so an overflow cannot turn the progress total
  // into a small number.
  for (const auto& f : files) total = saturating_add(total, f.size);

  BackupManifest manifest{1, config->id, config->name, seconds, config->game_version, config->loader,
                          config->loader_version};
  const std::string manifest_text = json::to_pretty(manifest);

  // The archive grows under a name the listing never shows, which carries this process's id: the
  // next backup of the folder removes what a killed one left, never a live one's file.
  fs::remove_files_of_dead_writers(*backups, partial_prefix);
  remove_unowned_partials(*backups);
  TempArchive temp;
  // An example is ".partial-4242-2023-11-14_22-13-20.aB3dE5fG". What follows the last dot is eight
  // letters or digits, so it can never be the "zip" that list_profile_backups asks for.
  temp.path = *backups / (std::string(partial_prefix) + std::to_string(::getpid()) + "-" + stamp + "." +
                          ids::random_alphanumeric(8));
  auto writer = zip::StreamWriter::create(temp.path, 6, std::chrono::system_clock::now());
  if (!writer) {
    if (writer.error() == std::errc::no_space_on_device) return std::unexpected(std::string("Недостаточно места"));
    return std::unexpected(writer.error().message());
  }

  // The manifest goes first for read_zip_entry's sake. A profile file that happens to bear the
  // same name comes later in the archive, so the readers meet this one before it.
  if (auto r = writer->begin_entry(backup_manifest_name); !r) return std::unexpected(r.error());
  if (auto r = writer->write(manifest_text); !r) return std::unexpected(r.error());
  if (auto r = writer->end_entry(); !r) return std::unexpected(r.error());
  std::uint64_t written = manifest_text.size();
  // The manifest counts on both sides, in the total and in `written`, so the two stay comparable.
  // Files that change during the copy can still make them differ at the end.
  const std::uint64_t total_bytes = saturating_add(total, manifest_text.size());
  auto report = [&](std::string_view current) {
    if (progress) progress(BackupProgress{std::string(profile_id), written, total_bytes, std::string(current)});
  };
  report(backup_manifest_name);

  std::vector<char> buffer(copy_buffer_size);
  for (const BackupSourceFile& file : files) {
    // Sent before the file is read, so `written` holds the bytes of what came before it while the
    // name is already the current one.
    report(file.relative);
    auto unreadable = [&](int error) {
      return std::unexpected(text::fill("Не удалось прочитать файл {}: {}", file.relative, errno_text(error)));
    };
    // A file that is gone, or is no longer a regular file, has nothing to keep. One that changed
    // is kept as it is now: leaving it out would lose it silently.
    const int fd = ::open(file.absolute.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      // O_NOFOLLOW makes open fail with ELOOP when a link has taken the file's place since the
      // scan; such an entry is passed over like a file that is gone.
      if (errno == ENOENT || errno == ELOOP) continue;
      return unreadable(errno);
    }
    // Closes the descriptor on each way out of the loop body: the next file, a skipped one or an
    // error return.
    struct FdCloser {
      int fd;
      ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the kind and size belong to the very file that is
    // read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return unreadable(errno);
    if (!S_ISREG(st.st_mode)) continue;
    if (auto r = writer->begin_entry(file.relative, static_cast<std::uint64_t>(st.st_size)); !r)
      return std::unexpected(r.error());
    for (;;) {
      ssize_t n;
      // An injected error travels through errno and so takes the same branches as a real one, the
      // retry on EINTR included.
      if (std::error_code injected = fs::faults::check(fs::faults::Op::read, file.absolute)) {
        errno = injected.value();
        n = -1;
      } else {
        n = ::read(fd, buffer.data(), buffer.size());
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        return unreadable(errno);
      }
      // The end of the file ends the copy, not the size seen earlier, so a file that is still
      // growing is kept up to the point where read finds no more.
      if (n == 0) break;
      if (auto r = writer->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !r)
        return std::unexpected(r.error());
      written = saturating_add(written, static_cast<std::uint64_t>(n));
    }
    if (auto r = writer->end_entry(); !r) return std::unexpected(r.error());
  }
  if (auto r = writer->finish(); !r) return std::unexpected(r.error());
  fs::sync_folder_entries(*backups);  // the archive, flushed by finish, is in the folder before it is named

  // Claims the final name; a name another backup took in the meantime is never replaced.
  stdfs::path final_path = *backups / (stamp + ".zip");
  // The first try is "<stamp>.zip"; each later one adds four random characters, as in
  // "<stamp>_x7Qp.zip". Only EEXIST leads to another try. With claim_attempts at 64, the 65th name
  // that is taken ends the backup with the system's text.
  for (int attempt = 0;; ++attempt) {
    int error = 0;
    if (rename_exclusive(temp.path, final_path, error)) break;
    if (error != EEXIST || attempt == claim_attempts) return std::unexpected(errno_text(error));
    final_path = *backups / (stamp + "_" + ids::random_alphanumeric(4) + ".zip");
  }
  temp.keep = true;
  // The earlier sync covered the temporary name; this one is for the rename, so that the final
  // name also lasts through a power cut.
  fs::sync_folder_entries(*backups);
  // The archive is already in place here, so a failure to read it back is reported but does not
  // remove it.
  auto info = read_backup_info(profile_id, final_path);
  if (!info) return std::unexpected(std::string("Бэкап создан, но не удалось прочитать метаданные"));
  return *info;
}

std::expected<std::vector<BackupInfo>, std::string> list_profile_backups(const Folders& folders,
                                                                         std::string_view profile_id) {
  auto dir = profile_backups_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  std::vector<BackupInfo> out;
  std::error_code ec;
  // No folder means that no backup was made yet, which is an empty list and not an error.
  if (!stdfs::is_directory(*dir, ec)) return out;
  stdfs::directory_iterator it(*dir, ec);
  if (ec) return std::unexpected("Ошибка чтения бэкапов: " + ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (extension_of(it->path().filename().native()) != "zip") continue;
    if (auto info = read_backup_info(profile_id, it->path())) out.push_back(std::move(*info));
  }
  if (ec) return std::unexpected("Ошибка чтения entry: " + ec.message());
  // Newest first. Backups of the same second are ordered by id, descending, so
  // "2023-11-14_22-13-20_x7Qp" stands before "2023-11-14_22-13-20". The tie rule keeps the order
  // from depending on how the folder happens to be read.
  std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    return a.id > b.id;
  });
  return out;
}

std::expected<stdfs::path, std::string> locate_backup_archive(const Folders& folders, std::string_view profile_id,
                                                              std::string_view backup_id) {
  const std::string not_found = "Бэкап не найден";
  // A malformed id gets the same answer as an unknown one, and it is turned away before it becomes
  // part of a path.
  if (!settings::is_plain_folder_name(backup_id)) return std::unexpected(not_found);
  auto dir = profile_backups_dir(folders, profile_id);
  if (!dir) return dir;
  const stdfs::path candidate = *dir / (std::string(backup_id) + ".zip");
  std::error_code ec;
  // The usual name is tried directly, which spares reading the folder. symlink_status looks at the
  // entry itself, so a link is not accepted here.
  if (stdfs::is_regular_file(stdfs::symlink_status(candidate, ec))) return candidate;
  if (!stdfs::is_directory(*dir, ec)) return std::unexpected(not_found);
  stdfs::directory_iterator it(*dir, ec);
  if (ec) return std::unexpected(ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    // `stem` is a view into this string, so the string has to live as long as the comparison
    // below.
    const std::string name = it->path().filename().native();
    const std::string_view stem = stem_of(name);
    if (text::is_valid_utf8(stem) && stem == backup_id) return it->path();
  }
  if (ec) return std::unexpected(ec.message());
  return std::unexpected(not_found);
}

std::expected<void, std::string> delete_profile_backup(const Folders& folders, std::string_view profile_id,
                                                       std::string_view backup_id) {
  auto archive = locate_backup_archive(folders, profile_id, backup_id);
  if (!archive) return std::unexpected(archive.error());
  if (::unlink(archive->c_str()) != 0) return std::unexpected("Не удалось удалить бэкап: " + errno_text(errno));
  return {};
}

std::expected<void, std::string> open_profile_backups_folder(const Folders& folders, std::string_view profile_id,
                                                             const platform::Opener& opener) {
  auto dir = profile_backups_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // Created first, so there is a folder to show even before the first backup.
  stdfs::create_directories(*dir, ec);
  if (ec) return std::unexpected("Не удалось создать папку бэкапов: " + ec.message());
  if (auto opened = opener.open(*dir); !opened)
    return std::unexpected("Не удалось открыть папку бэкапов: " + opened.error());
  return {};
}

namespace {

std::expected<zip::Reader, std::string> open_backup(const stdfs::path& archive) {
  auto reader = zip::Reader::open(archive);
  if (!reader) {
    // Tells a file that cannot be opened from one that opens but is not a readable ZIP, so the
    // player sees which of the two it is.
    if (reader.error().kind == zip::OpenFailure::file)
      return std::unexpected("Не удалось открыть бэкап: " + reader.error().message);
    return std::unexpected("Ошибка чтения ZIP бэкапа: " + reader.error().message);
  }
  return std::move(*reader);
}

// True for the names a restore writes: contained, not the identity files, not scratch folders.
std::optional<fs::SafeRelativePath> restorable_name(std::string name) {
  // Done before the tests, so "logs\a.txt" and "logs/a.txt" are judged alike. Folder entries,
  // which end in a separator, are dropped: extract_entry makes the folders its files need.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.back() == '/') return std::nullopt;
  auto safe = fs::make_safe_relative(name);
  if (!safe) return std::nullopt;
  // The tests below run on the name as make_safe_relative answers it, the same one that later
  // forms the target path, and not on the archive's own spelling.
  const std::string& g = safe->generic();
  // config.json and its copy carry the archived profile's id: the new profile keeps its own.
  if (text::ascii_iequals(g, "config.json") || text::ascii_iequals(g, "config.json.bak") || g == backup_manifest_name ||
      is_backup_excluded(g))
    return std::nullopt;
  return std::move(*safe);
}

// Writes the entry the reader stands on, so it has to be called right after the next() that
// returned it. The file keeps what was written when a later chunk fails.
std::expected<void, std::string> extract_entry(zip::Reader& reader, const stdfs::path& target) {
  std::error_code ec;
  const stdfs::path parent = target.parent_path();
  stdfs::create_directories(parent, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку {}: {}", fs::display(parent), ec.message()));
  // Only folders this restore made lie on the way; a link put in place meanwhile is not followed.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(text::fill("Не удалось создать {}: {}", fs::display(target), errno_text(errno)));
  // Runs of zeros become holes, so a sparse file (a preallocated world region, say) stays sparse.
  std::uint64_t length = 0;
  // True while the last thing done was a seek over zeros. Seeking does not lengthen a file, so a
  // hole at the end needs the ftruncate below.
  bool ends_in_hole = false;
  auto copied = reader.read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
    std::string_view rest = chunk;
    const std::error_code injected = fs::faults::check(fs::faults::Op::write, target);
    // An injected write error first lets half of the chunk through, which imitates a disk that
    // fills up in the middle of a write.
    if (injected) rest = rest.substr(0, rest.size() / 2);
    length += rest.size();
    // Comparing the chunk with itself shifted by one byte shows that each byte equals the one
    // before it; with the first byte zero, the whole chunk is zero. For the bytes 0 0 0 5 the last
    // pair differs, so they are written as data.
    const bool zeros = !rest.empty() && rest[0] == '\0' && std::memcmp(rest.data(), rest.data() + 1, rest.size() - 1) == 0;
    if (!injected && zeros) {
      if (::lseek(fd, static_cast<off_t>(rest.size()), SEEK_CUR) < 0) return std::unexpected(errno_text(errno));
      ends_in_hole = true;
      return {};
    }
    if (!rest.empty()) ends_in_hole = false;
    if (int err = fs::write_all(fd, rest)) return std::unexpected(errno_text(err));
    if (injected) return std::unexpected(injected.message());
    return {};
  });
  int close_error = 0;
  // After 4096 bytes of data and a chunk of 4096 zeros the position is 8192 but the file is 4096
  // bytes long; this sets it to 8192.
  if (copied && ends_in_hole && ::ftruncate(fd, static_cast<off_t>(length)) != 0) close_error = errno;
  // close can be the first to report a failed write, so its result counts, but it does not replace
  // an earlier ftruncate error.
  if (::close(fd) != 0 && close_error == 0) close_error = errno;
  if (!copied) return std::unexpected(text::fill("Не удалось распаковать {}: {}", fs::display(target), copied.error()));
  if (close_error)
    return std::unexpected(text::fill("Не удалось распаковать {}: {}", fs::display(target), errno_text(close_error)));
  return {};
}

}  // namespace

// The backup never goes over the profile it came from: create_profile makes a new one with its own
// id, and the archived files are then unpacked into that folder.
std::expected<ProfileSummary, std::string> restore_profile_backup_as_new(const Folders& folders,
                                                                         std::string_view profile_id,
                                                                         std::string_view backup_id,
                                                                         std::chrono::system_clock::time_point now) {
  auto archive = locate_backup_archive(folders, profile_id, backup_id);
  if (!archive) return std::unexpected(archive.error());

  std::optional<BackupManifest> manifest;
  std::optional<InstanceConfig> stored;
  {
    auto reader = open_backup(*archive);
    if (!reader) return std::unexpected(reader.error());
    for (;;) {
      auto next = reader->next();
      // A read error ends this search just as the end of the archive does, and what was found so
      // far decides. The second pass reports an error it meets in the archive.
      if (!next || !*next) break;
      const std::string& name = (*next)->name;
      const bool is_manifest = name == backup_manifest_name;
      if (!is_manifest && name != "config.json") continue;
      // Only a copy that parsed is remembered, so the first good one wins and a later entry of the
      // same name still gets its chance after a broken one.
      if (is_manifest && manifest) continue;
      if (!is_manifest && stored) continue;
      std::string data;
      auto read = reader->read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
        if (data.size() + chunk.size() > manifest_read_limit) return std::unexpected(std::string("запись слишком велика"));
        data.append(chunk);
        return {};
      });
      // The two entries fail differently: an unreadable manifest ends the restore, while an
      // unreadable config.json is passed over and the manifest stands in for it.
      if (is_manifest) {
        if (!read) return std::unexpected("Ошибка чтения манифеста: " + read.error());
        if (auto m = json::from_text<BackupManifest>(data)) manifest = std::move(*m);
      } else if (read) {
        if (auto c = json::from_text<InstanceConfig>(data)) stored = std::move(*c);
      }
    }
  }
  if (!stored && !manifest) return std::unexpected(std::string("В бэкапе нет config.json / манифеста"));

  std::string name, game_version, loader;
  std::optional<std::string> loader_version;
  // The archived config.json goes before the manifest. These four values are what the new profile
  // takes from either; a profile named "Survival" comes back as "Survival (бэкап)".
  if (stored) {
    name = stored->name;
    game_version = stored->game_version;
    loader = stored->loader;
    loader_version = stored->loader_version;
  } else {
    name = manifest->profile_name;
    game_version = manifest->game_version;
    loader = manifest->loader;
    loader_version = manifest->loader_version;
  }
  auto created = create_profile(folders, name + " (бэкап)", game_version, loader, loader_version, std::nullopt,
                                std::nullopt, now);
  if (!created) return std::unexpected(created.error());
  auto dir = settings::resolve_profile_dir(folders, created->id);
  if (!dir) return std::unexpected(dir.error());

  // Opened again to start from the first entry, as the first pass has already moved through the
  // archive.
  auto reader = open_backup(*archive);
  if (!reader) return std::unexpected(reader.error());
  for (;;) {
    auto next = reader->next();
    if (!next) return std::unexpected("Ошибка чтения файла в ZIP: " + next.error());
    if (!*next) break;
    auto safe = restorable_name((*next)->name);
    if (!safe) continue;
    if (auto r = extract_entry(*reader, safe->under(*dir)); !r) return std::unexpected(r.error());
  }

  // This is the config.json that create_profile wrote, since restorable_name keeps the archived
  // one out of the folder.
  auto config = read_plain_instance_config(*dir);
  if (!config) return std::unexpected(config.error());
  const stdfs::path icon = *dir / "icon.png";
  std::error_code ec;
  if (stdfs::is_regular_file(stdfs::symlink_status(icon, ec))) {
    // The new config.json does not come from the archive, so it has to be pointed at the unpacked
    // icon. A path that is not UTF-8 cannot go into the JSON text, and the icon is then left
    // unset.
    config->icon_path = text::is_valid_utf8(icon.native()) ? std::optional<std::string>(icon.native()) : std::nullopt;
    if (auto w = write_instance_config(*dir / "config.json", *config); !w) return std::unexpected(w.error());
  }
  auto summary = build_profile_summary(*config, *dir);
  // The restore is complete by now, so when no fresh summary can be built, the one from
  // create_profile is answered instead of an error.
  if (!summary) return *created;
  return summary;
}

std::expected<Staged<ProfileSummary>, std::string> stage_restore_profile_backup_as_new(
    const Folders& folders, std::string_view profile_id, std::string_view backup_id,
    std::chrono::system_clock::time_point now) {
  // Looked up here only so that an unknown backup is answered at once; the staged work finds the
  // archive again for itself.
  if (auto archive = locate_backup_archive(folders, profile_id, backup_id); !archive)
    return std::unexpected(archive.error());
  // The ids are captured as strings of their own, because the views may point to text that is gone
  // by the time the work runs.
  return staged_answer<ProfileSummary>([folders, profile = std::string(profile_id), backup = std::string(backup_id), now] {
    return restore_profile_backup_as_new(folders, profile, backup, now);
  });
}

}  // namespace tarnwick::profiles
