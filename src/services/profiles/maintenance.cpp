/*
 * Copies a profile, lists its saved worlds, measures its disk use and clears its scratch folders.
 * Each of these calls first turns the profile id into a folder; most also insist that the folder
 * exists, while the world list treats a missing "saves" as no worlds. The copy is the delicate
 * one: it fills a work folder, writes config.json there and only then renames the folder into
 * place. The staged forms check in the caller's turn and hand the slow part to a job, which runs
 * the plain function and so checks again. No state is kept between calls; everything is read from
 * disk each time.
 */
#include "services/profiles/maintenance.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/profiles/instance_settings.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/names.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

namespace {

// These go to copy_profile_tree, which applies them to the first level only, so a folder such as
// "config/cache" is still copied.
constexpr std::array<std::string_view, 4> duplicate_skip = {"logs", "crash-reports", ".cache", "cache"};

// `id` serves three times: as the folder's name below the profile, and as both the id and the name
// of its row in the report. `cleanable` is passed on to the report as it stands; cleanup_profile
// does not read it.
struct UsageRow {
  std::string_view id;
  bool cleanable;
};
// No row may lie inside another. The sizes are added up and taken from the size of the whole
// profile, so a nested row would be counted twice and make "other" too small.
constexpr std::array<UsageRow, 11> usage_rows = {{{"mods", false},
                                                  {"resourcepacks", false},
                                                  {"shaderpacks", false},
                                                  {"saves", false},
                                                  {"config", false},
                                                  {"datapacks", false},
                                                  {"logs", true},
                                                  {"crash-reports", true},
                                                  {"cache", true},
                                                  {".cache", true},
                                                  {".fabric", true}}};

// Each of these must also stand in cleanup_names, or cleanup_profile skips it. Of ".fabric" the
// default takes just the remapped jars; the whole folder goes only when a caller names it.
constexpr std::array<std::string_view, 5> default_cleanup_targets = {"logs", "crash-reports", ".cache", "cache",
                                                                     ".fabric/remappedJars"};
// The list of what may be deleted at all. A target has to equal one of these in full, so "mods"
// and "logs/old" are both passed over.
constexpr std::array<std::string_view, 6> cleanup_names = {"logs",          "cache", ".cache", ".fabric",
                                                           "crash-reports", ".fabric/remappedJars"};

// The profile's folder when it exists as one; "Папка сборки не найдена" otherwise.
std::expected<stdfs::path, std::string> profile_folder_if_directory(const Folders& folders, std::string_view id) {
  // Resolving the id does not settle that the folder is there, hence the separate test below. A
  // test that fails with an error gives the same "not found" answer as a missing folder.
  auto dir = settings::resolve_profile_dir(folders, id);
  if (!dir) return dir;
  std::error_code ec;
  if (!stdfs::is_directory(*dir, ec)) return std::unexpected(std::string(settings::profile_not_found_error));
  return dir;
}

// Follows links, as stat does. Times before 1970 give nothing, because a negative number cast to
// unsigned would become a huge one and sort as the newest.
std::optional<std::uint64_t> mtime_seconds(const stdfs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

// Works without recursion: the last folder added is taken first, and its subfolders join the list
// as they are met. Files copied before a failure stay in `target`, so the caller has to clear it,
// as duplicate_profile does.
std::expected<void, std::string> copy_profile_tree(const stdfs::path& source, const stdfs::path& target,
                                                   std::span<const std::string_view> skip) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a `source` that is a link to a folder counts as
  // no folder and the call succeeds with nothing made.
  if (!stdfs::is_directory(stdfs::symlink_status(source, ec))) return {};
  // Folders wait on a work list of (source, target) pairs; only the first level applies `skip`.
  std::vector<std::pair<stdfs::path, stdfs::path>> work{{source, target}};
  bool top = true;
  while (!work.empty()) {
    auto [from, to] = std::move(work.back());
    work.pop_back();
    stdfs::create_directories(to, ec);
    if (ec) return std::unexpected(text::fill("Не удалось создать папку {}: {}", fs::display(to), ec.message()));
    stdfs::directory_iterator it(from, ec);
    if (ec) return std::unexpected(text::fill("Ошибка чтения {}: {}", fs::display(from), ec.message()));
    // A failed increment turns the iterator into the end one, so the loop stops just as it does
    // after the last entry. The test of `ec` after the loop tells the two apart; without it a
    // half-read folder would pass for a full copy.
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
      const stdfs::path entry = it->path();
      const std::string name = text::decode_utf8_lossy(entry.filename().native());
      if (top && std::any_of(skip.begin(), skip.end(), [&](std::string_view s) { return text::ascii_iequals(name, s); }))
        continue;
      const stdfs::path dest = to / entry.filename();
      const auto status = it->symlink_status(ec);
      if (ec) return std::unexpected(text::fill("Ошибка чтения {}: {}", fs::display(from), ec.message()));
      if (stdfs::is_directory(status)) {
        work.emplace_back(entry, dest);
      } else if (stdfs::is_regular_file(status)) {
        // An error from this check stands in for the copy's own: the file is not copied and the
        // failure is reported below in the usual way.
        ec = fs::faults::check(fs::faults::Op::copy, entry);
        if (!ec) stdfs::copy_file(entry, dest, stdfs::copy_options::overwrite_existing, ec);
        if (ec)
          return std::unexpected(text::fill("Не удалось скопировать {} → {}: {}", fs::display(entry),
                                            fs::display(dest), ec.message()));
      }
      // Links and special files are passed over.
    }
    if (ec) return std::unexpected(text::fill("Ошибка чтения {}: {}", fs::display(from), ec.message()));
    // The first pair taken is `source` itself, and its subfolders are taken after this line, so
    // `skip` no longer applies to them.
    top = false;
  }
  return {};
}

std::expected<ProfileSummary, std::string> duplicate_profile(const Folders& folders, std::string_view profile_id,
                                                             std::chrono::system_clock::time_point now) {
  auto source = profile_folder_if_directory(folders, profile_id);
  if (!source) return std::unexpected(source.error());
  auto config = read_profile_config(*source);
  if (!config) return std::unexpected(config.error());
  // Optional on purpose: settings that cannot be read do not stop the copy. They are used below
  // only when no settings.json came over with the files.
  std::optional<InstanceSettings> source_settings = read_instance_settings_quietly(*source);

  auto instances = settings::instances_dir(folders);
  if (!instances) return std::unexpected(instances.error());

  // The copy is made whole in a work folder the list never shows, then renamed to its name in one
  // step: a copy cut short (a failure or a kill) is never listed. What a killed one left is taken
  // away by the next copy.
  remove_dead_work_folders(*instances, "copy");
  const stdfs::path work = new_work_folder(*instances, "copy");
  // Once the work folder exists, errors leave through here so that it is removed. An error of the
  // removal itself is dropped, and the caller sees the first cause.
  auto fail = [&](std::string error) -> std::expected<ProfileSummary, std::string> {
    std::error_code ignored;
    stdfs::remove_all(work, ignored);
    return std::unexpected(std::move(error));
  };
  std::error_code ec;
  stdfs::create_directories(work, ec);
  if (ec) return std::unexpected("Не удалось создать папку сборки: " + ec.message());

  // The source's config.json and its copy carry the source's id: they are not copied, the new one
  // is written from the source's record at the end.
  std::vector<std::string_view> skip(duplicate_skip.begin(), duplicate_skip.end());
  skip.push_back("config.json");
  skip.push_back("config.json.bak");
  if (auto copied = copy_profile_tree(*source, work, skip); !copied) return fail(copied.error());
  // Makes the standard folders that the source lacked. For a folder that was copied this changes
  // nothing, since create_directories accepts one that is already there.
  for (const char* sub : {"mods", "resourcepacks", "shaderpacks"}) {
    stdfs::create_directories(work / sub, ec);
    if (ec) return fail(text::fill("Не удалось создать папку '{}': {}", sub, ec.message()));
  }
  // A settings.json that was copied wins. Otherwise the file is written from the source's
  // settings, or from the defaults when there were none.
  if (!settings::profile_settings_file(work).exists())
    if (auto written = settings::profile_settings_file(work).write(source_settings.value_or(InstanceSettings{})); !written)
      return fail("Не удалось записать settings.json сборки: " + written.error());

  // Starts from the source's record, so version and loader carry over without being named here.
  // What must differ is then replaced: id, name, creation time and play history, with the icon
  // path following below.
  InstanceConfig copy = *config;
  copy.id = new_profile_id();
  copy.name = config->name + " (копия)";
  copy.created_at = unix_seconds(now);
  copy.play_time_seconds = 0;
  copy.last_played_at.reset();
  const bool has_icon = stdfs::exists(stdfs::symlink_status(work / "icon.png", ec));
  // The name is claimed by the rename itself, as create_profile claims one by making the folder.
  std::optional<std::string> failure;
  // The callback answers true for "taken, try the next name" and false for "stop". If "Pack" is
  // taken, the next candidate is "Pack-1". It stops on success as well as on failure, so `failure`
  // has to be tested afterwards.
  const std::string name = first_free_folder_name(instance_folder_name(copy.name), [&](const std::string& c) {
    const stdfs::path target = *instances / c;
    if (failure || entry_exists(target)) return !failure;
    const stdfs::path icon = target / "icon.png";
    copy.icon_path.reset();
    // The icon path holds the folder's final name, so it is worked out for each candidate and
    // config.json is written again before the rename. The record is then right from the moment the
    // folder appears. A path that is not UTF-8 is left out, because JSON text cannot hold it.
    if (has_icon && text::is_valid_utf8(icon.native())) copy.icon_path = icon.native();
    if (auto written = write_instance_config(work / "config.json", copy); !written) {
      failure = written.error();
      return false;
    }
    // The name may be taken between the test above and this rename. The rename then refuses to
    // replace what is there, and the search goes on with the next candidate while the work folder
    // stays as it was.
    const std::error_code moved = rename_no_replace(work, target);
    if (moved == std::errc::file_exists || moved == std::errc::directory_not_empty) return true;  // taken meanwhile
    if (moved) failure = "Не удалось создать папку сборки: " + moved.message();
    return false;
  });
  if (failure) return fail(std::move(*failure));
  return build_profile_summary(copy, *instances / name);
}

std::expected<Staged<ProfileSummary>, std::string> stage_duplicate_profile(const Folders& folders,
                                                                           std::string_view profile_id,
                                                                           std::chrono::system_clock::time_point now) {
  // These checks let a wrong id or an unreadable config fail at once instead of inside the job.
  auto source = profile_folder_if_directory(folders, profile_id);
  if (!source) return std::unexpected(source.error());
  if (auto config = read_profile_config(*source); !config) return std::unexpected(config.error());
  // The job outlives this call, so it holds its own copy of the folders and turns the id from a
  // view into a string.
  return staged_answer<ProfileSummary>(
      [folders, id = std::string(profile_id), now] { return duplicate_profile(folders, id, now); });
}

std::expected<std::vector<WorldInfo>, std::string> list_profile_worlds(const Folders& folders,
                                                                       std::string_view profile_id) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  const stdfs::path saves = *dir / "saves";
  std::error_code ec;
  std::vector<WorldInfo> worlds;
  if (!stdfs::is_directory(saves, ec)) return worlds;
  stdfs::directory_iterator it(saves, ec);
  if (ec) return std::unexpected("Не удалось прочитать saves: " + ec.message());
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    const stdfs::path world = it->path();
    std::error_code kind_ec;
    // Follows links, so a linked world folder is listed too. An entry whose kind cannot be read is
    // skipped and does not fail the list.
    if (!stdfs::is_directory(world, kind_ec)) continue;
    std::string name = text::decode_utf8_lossy(world.filename().native());
    if (name.starts_with('.')) continue;
    // The name may be shown with replaced characters, but the path has to lead back to the folder.
    // A world whose path cannot be given exactly therefore ends the call with an error.
    if (!text::is_valid_utf8(world.native())) return std::unexpected(text::fill("Путь мира «{}» не в UTF-8", name));
    WorldInfo info;
    info.sizeBytes = settings::measure_dir_size(world).bytes;
    // The first of these with a readable time wins: level.dat, then session.lock, then the folder
    // itself. When none has one, lastPlayed stays empty.
    for (const stdfs::path& stamp : {world / "level.dat", world / "session.lock", world}) {
      if ((info.lastPlayed = mtime_seconds(stamp))) break;
    }
    info.path = world.native();
    info.name = std::move(name);
    worlds.push_back(std::move(info));
  }
  if (ec) return std::unexpected("Не удалось прочитать элемент saves: " + ec.message());

  std::vector<std::pair<std::string, WorldInfo>> keyed;
  keyed.reserve(worlds.size());
  // std::move is only a cast here; the world is moved when the pair is built, after to_lower has
  // read its name. The lower-case key is made once per world, not in each comparison.
  for (auto& w : worlds) keyed.emplace_back(text::to_lower(w.name), std::move(w));
  // Newest first, and equal times by name without regard to case. A missing time counts as 0:
  // worlds with times 100, none and 200 come out as 200, 100, none.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const std::uint64_t ta = a.second.lastPlayed.value_or(0), tb = b.second.lastPlayed.value_or(0);
    if (ta != tb) return ta > tb;
    return a.first < b.first;
  });
  worlds.clear();
  for (auto& [key, w] : keyed) worlds.push_back(std::move(w));
  return worlds;
}

std::expected<DiskUsageReport, std::string> get_profile_disk_usage(const Folders& folders,
                                                                   std::string_view profile_id) {
  auto dir = profile_folder_if_directory(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  DiskUsageReport report;
  std::uint64_t rows_bytes = 0;
  std::uint64_t rows_files = 0;
  for (const UsageRow& row : usage_rows) {
    const stdfs::path path = *dir / row.id;
    if (!entry_exists(path)) continue;
    const settings::DirSize size = settings::measure_dir_size(path);
    // Empty folders get no row.
    if (size.bytes == 0 && size.files == 0) continue;
    report.folders.push_back({std::string(row.id), std::string(row.id), size.bytes, size.files, row.cleanable});
    rows_bytes = saturating_add(rows_bytes, size.bytes);
    rows_files += size.files;
  }
  const settings::DirSize whole = settings::measure_dir_size(*dir);
  // "other" is what the rows leave over: 1000 bytes in 12 files with rows of 700 bytes in 9 files
  // gives 300 bytes in 3 files. The folder can change between the measurements, so the subtraction
  // is made only when the whole is larger; unsigned numbers would wrap otherwise.
  if (whole.bytes > rows_bytes) {
    const std::uint32_t other_files =
        whole.files > rows_files ? static_cast<std::uint32_t>(whole.files - rows_files) : 0;
    report.folders.push_back({"other", "other", whole.bytes - rows_bytes, other_files, false});
    report.totalBytes = whole.bytes;
  } else {
    report.totalBytes = std::max(whole.bytes, rows_bytes);
  }
  // Rows of equal size keep the order of usage_rows, with "other" after them.
  std::stable_sort(report.folders.begin(), report.folders.end(),
                   [](const DiskUsageFolder& a, const DiskUsageFolder& b) { return a.sizeBytes > b.sizeBytes; });
  return report;
}

std::expected<Staged<DiskUsageReport>, std::string> stage_profile_disk_usage(const Folders& folders,
                                                                             std::string_view profile_id) {
  if (auto dir = profile_folder_if_directory(folders, profile_id); !dir) return std::unexpected(dir.error());
  return staged_answer<DiskUsageReport>(
      [folders, id = std::string(profile_id)] { return get_profile_disk_usage(folders, id); });
}

std::expected<CleanupResult, std::string> cleanup_profile(const Folders& folders, std::string_view profile_id,
                                                          std::optional<std::vector<std::string>> targets) {
  auto dir = profile_folder_if_directory(folders, profile_id);
  if (!dir) return std::unexpected(dir.error());
  // An absent list means the defaults; an empty list is taken as given and removes nothing.
  if (!targets) targets.emplace(default_cleanup_targets.begin(), default_cleanup_targets.end());
  CleanupResult result;
  for (std::string target : *targets) {
    // Targets written with "\" match the names above, which use "/".
    std::replace(target.begin(), target.end(), '\\', '/');
    if (target.find("..") != std::string::npos) continue;
    if (std::none_of(cleanup_names.begin(), cleanup_names.end(),
                     [&](std::string_view n) { return text::ascii_iequals(target, n); }))
      continue;
    // The names are matched against what the folder holds, so "LOGS" finds "logs" on any file system.
    const auto path = find_entry_ignoring_case(*dir, target);
    // A target that is not there is no error. It also covers ".fabric" followed by
    // ".fabric/remappedJars": the first removal took the second along.
    if (!path) continue;
    std::error_code ec;
    const auto status = stdfs::symlink_status(*path, ec);
    if (ec) continue;
    // Measured before the removal, as nothing is left to measure afterwards. Links and plain files
    // count as 0 bytes.
    const std::uint64_t bytes = stdfs::is_directory(status) ? settings::measure_dir_size(*path).bytes : 0;
    // A link is removed as a link; what it points to is never touched.
    if (stdfs::is_regular_file(status) || stdfs::is_symlink(status)) stdfs::remove(*path, ec);
    else stdfs::remove_all(*path, ec);
    // Ends the call at once; targets removed before this one stay removed.
    if (ec) return std::unexpected(text::fill("Не удалось удалить {}: {}", fs::display(*path), ec.message()));
    // Only targets that freed bytes are reported, so an empty folder is deleted without being
    // listed. The name reported is the caller's spelling, not the one on disk.
    if (bytes > 0) {
      result.freedBytes = saturating_add(result.freedBytes, bytes);
      result.removed.push_back(target);
    }
  }
  return result;
}

}  // namespace tarnwick::profiles
