/*
 * Lists, verifies and reinstalls the Java runtimes kept under the game folder. Each operation
 * starts from folder names of the form component-java-major, which are parsed back into the pair
 * that the install and manifest functions take. Verification compares the files with a freshly
 * fetched manifest and only counts differences; reinstalling changes the disk and does so under
 * the process-wide install lock.
 */
#include "services/java/runtimes.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <system_error>

#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "services/java/detection.hpp"
#include "services/java/install.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::java {

namespace fsys = std::filesystem;

namespace {

// Serves both as the lookup from a major to its component and as the set installed when a
// reinstall finds no runtime folder.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> default_runtimes = {{
    {8, "jre-legacy"},
    {17, "java-runtime-gamma"},
    {21, "java-runtime-delta"},
    {25, "java-runtime-epsilon"},
}};

// Compares n with the room left, so the sum is never formed when it would wrap; a full counter
// stays at its maximum instead of returning to a small number.
void add_saturating(std::uint32_t& total, std::uint32_t n) {
  total = n > std::numeric_limits<std::uint32_t>::max() - total ? std::numeric_limits<std::uint32_t>::max() : total + n;
}

struct ScannedDir {
  fsys::path path;
  RuntimeDirEntry entry;
};

// The parsed folders of <game folder>/runtimes in enumeration order.
std::expected<std::vector<ScannedDir>, std::string> scan_runtime_dirs(const Folders& folders) {
  auto game = settings::game_dir(folders);
  if (!game) return std::unexpected(std::move(game.error()));
  const fsys::path root = *game / "runtimes";
  std::error_code ec;
  // A missing runtimes folder means nothing is installed yet, so the result is an empty list and
  // not an error.
  if (!fsys::is_directory(root, ec)) return std::vector<ScannedDir>{};
  std::vector<ScannedDir> out;
  fsys::directory_iterator it(root, ec);
  if (ec) return std::unexpected(ec.message());
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    // A separate error code, so that an unreadable entry is skipped without touching the state of
    // the iteration.
    std::error_code st;
    if (!fsys::is_directory(it->path(), st)) continue;
    const std::string raw = it->path().filename().string();
    // A name that is not valid UTF-8 is replaced by an empty one, which the parser rejects, so the
    // folder is passed over.
    auto parsed = parse_runtime_dir_name(text::is_valid_utf8(raw) ? raw : std::string());
    if (parsed) out.push_back({it->path(), std::move(*parsed)});
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop; without this
  // check a partial listing would pass for a complete one.
  if (ec) return std::unexpected(ec.message());
  return out;
}

}  // namespace

std::optional<RuntimeDirEntry> parse_runtime_dir_name(std::string_view name) {
  // The last "-java" is the separator, as a component may contain the same text:
  // "my-java-runtime-java17" gives "my-java-runtime" and 17. The 5 below is the length of "-java".
  const auto at = name.rfind("-java");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view component = name.substr(0, at);
  const std::string_view major = name.substr(at + 5);
  if (component.empty() || major.empty()) return std::nullopt;
  auto number = read_major_number(major);
  if (!number) return std::nullopt;
  return RuntimeDirEntry{*number, std::string(component)};
}

std::expected<std::vector<RuntimeDirEntry>, std::string> list_runtime_dirs(const Folders& folders) {
  auto scanned = scan_runtime_dirs(folders);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  std::vector<RuntimeDirEntry> out;
  for (auto& s : *scanned) out.push_back(std::move(s.entry));
  // Newest major first, then by component, so the result does not depend on the order in which the
  // file system lists folders.
  std::sort(out.begin(), out.end(), [](const RuntimeDirEntry& a, const RuntimeDirEntry& b) {
    if (a.major != b.major) return a.major > b.major;
    return a.component < b.component;
  });
  return out;
}

std::optional<std::string_view> runtime_component_for_major(std::uint8_t major) {
  for (const auto& [m, component] : default_runtimes)
    if (m == major) return component;
  return std::nullopt;
}

// An entry with a raw download is counted as checked and then either matches, is corrupted or is
// missing; a folder can only be present or missing. Other entries, such as links without a
// download, are not counted at all.
FileCounts verify_runtime_files(const fsys::path& runtime_dir, const std::map<std::string, FileEntry>& files) {
  FileCounts counts;
  for (const auto& [path, entry] : files) {
    // The entries an install skips (absolute, "..") are not looked up outside the runtime either.
    auto safe = fs::make_safe_relative(path);
    if (!safe) continue;
    const fsys::path on_disk = safe->under(runtime_dir);
    if (entry.downloads && entry.downloads->raw) {
      add_saturating(counts.checked, 1);
      auto matches = runtime_file_sha1(on_disk, entry.downloads->raw->size, entry.downloads->raw->sha1);
      // A file that cannot be opened is treated like a mismatch and sorted by the existence test
      // below.
      if (matches && *matches) continue;
      std::error_code ec;
      // The link itself is examined, not its target, so a dangling link counts as corrupted and
      // not as missing.
      if (fsys::exists(fsys::symlink_status(on_disk, ec))) add_saturating(counts.corrupted, 1);
      else add_saturating(counts.missing, 1);
    } else if (entry.type && *entry.type == "directory") {
      add_saturating(counts.checked, 1);
      std::error_code ec;
      if (!fsys::is_directory(on_disk, ec)) add_saturating(counts.missing, 1);
    }
  }
  return counts;
}

std::expected<std::vector<JavaRuntimeInfo>, std::string> list_installed_java_runtimes(const Folders& folders) {
  auto scanned = scan_runtime_dirs(folders);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  std::vector<std::pair<std::uint8_t, JavaRuntimeInfo>> found;
  for (const ScannedDir& s : *scanned) {
    // The marker alone is not enough: the executable must be a plain file and the readiness test
    // must pass too. Folders that fail are left out silently and nothing on disk is changed.
    if (!is_plain_file(s.path / kInstallMarker)) continue;
    const fsys::path exe = runtime_executable(s.path);
    if (!is_plain_file(exe)) continue;
    if (!java_runtime_ready(s.path, s.entry.major)) continue;
    found.push_back({s.entry.major, JavaRuntimeInfo{text::decode_utf8_lossy(exe.string()),
                                                    "Java " + std::to_string(s.entry.major), "Mojang runtime"}});
  }
  // Stable, so runtimes of the same major keep their enumeration order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<JavaRuntimeInfo> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::expected<JavaRuntimeIntegrityReport, std::string> verify_java_runtimes(
    const Folders& folders, const RuntimeSource& source, std::optional<std::vector<std::uint8_t>> majors) {
  auto dirs = list_runtime_dirs(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  std::vector<RuntimeDirEntry> targets;
  // No list selects every runtime, while an empty list selects none and ends in a report with zero
  // counts and is_ok true.
  for (const RuntimeDirEntry& d : *dirs)
    if (!majors || std::find(majors->begin(), majors->end(), d.major) != majors->end()) targets.push_back(d);
  JavaRuntimeIntegrityReport report;
  for (const RuntimeDirEntry& t : targets) {
    auto dir = java_runtime_dir(folders, t.component, t.major);
    if (!dir) return std::unexpected(std::move(dir.error()));
    std::error_code ec;
    // The folder may have vanished since the listing; it is then skipped and not counted as a
    // checked runtime.
    if (!fsys::is_directory(*dir, ec)) continue;
    source.log.say(text::fill("[Java] Проверка файлов Java {} ({})", std::to_string(t.major), t.component));
    auto manifest = fetch_java_runtime_manifest(source, t.component);
    // One manifest that cannot be fetched fails the whole call, and the counts gathered so far are
    // dropped.
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    const FileCounts counts = verify_runtime_files(*dir, manifest->files);
    add_saturating(report.checked_files, counts.checked);
    add_saturating(report.missing_files, counts.missing);
    add_saturating(report.corrupted_files, counts.corrupted);
    add_saturating(report.runtimes_checked, 1);
    // Added on top of the file counts: a jvm.cfg that is listed in the manifest but absent gives
    // one missing file and one corrupted file.
    if (!java_runtime_ready(*dir, t.major)) add_saturating(report.corrupted_files, 1);
  }
  report.is_ok = report.missing_files == 0 && report.corrupted_files == 0;
  return report;
}

std::expected<std::vector<JavaRuntimeInfo>, std::string> reinstall_java_runtimes(
    const Folders& folders, const RuntimeSource& source, std::optional<std::vector<std::uint8_t>> majors) {
  // Held alone until the final listing is done. The loop therefore calls ensure_java_runtime,
  // which expects the lock to be held; the serialized variant takes the same lock itself.
  std::lock_guard hold(java_install_lock());
  std::vector<RuntimeDirEntry> targets;
  if (!majors) {
    auto dirs = list_runtime_dirs(folders);
    if (!dirs) return std::unexpected(std::move(dirs.error()));
    if (dirs->empty()) {
      source.log.say("[Java] Локальных runtime нет — устанавливаем стандартный набор");
      for (const auto& [m, component] : default_runtimes) targets.push_back({m, std::string(component)});
    } else {
      targets = std::move(*dirs);
    }
  } else if (majors->empty()) {
    return std::unexpected(std::string("Не выбрана ни одна версия Java"));
  } else {
    // Majors without a default component are dropped, and only a list with no known one is an
    // error: 8 and 11 reinstall just "jre-legacy". The component comes from the table, even if a
    // folder of that major holds another.
    for (std::uint8_t m : *majors)
      if (auto component = runtime_component_for_major(m)) targets.push_back({m, std::string(*component)});
    if (targets.empty()) return std::unexpected(std::string("Неизвестные версии Java"));
  }
  for (const RuntimeDirEntry& t : targets) {
    auto done = ensure_java_runtime(folders, source, t.component, t.major, true);
    // Stops at the first failure; runtimes already replaced in this call stay replaced.
    if (!done) return std::unexpected(std::move(done.error()));
  }
  // Returns all usable runtimes, not just the ones reinstalled here.
  return list_installed_java_runtimes(folders);
}

}  // namespace tarnwick::java
