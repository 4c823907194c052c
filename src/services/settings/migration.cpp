#include "services/settings/migration.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "core/fs.hpp"
#include "core/fs_faults.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/downloads/download_file.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

using Result = std::expected<void, std::string>;

std::string show(const fsys::path& p) { return fs::display(p); }

// A rename that never replaces what already stands at the target.
std::error_code rename_no_replace(const fsys::path& from, const fsys::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot promise "no replace"; the callers checked the target just before.
    std::error_code ec;
    fsys::rename(from, to, ec);
    return ec;
  }
  return std::error_code(err, std::generic_category());
}

std::mutex rename_mutex;
RenameFunction& rename_override() {
  static RenameFunction fn;
  return fn;
}

std::error_code do_rename(const fsys::path& from, const fsys::path& to) {
  RenameFunction fn;
  {
    std::lock_guard lock(rename_mutex);
    fn = rename_override();
  }
  return fn ? fn(from, to) : rename_no_replace(from, to);
}

// What a game folder move has done so far, in order, so that a move that ends in an error can be
// taken back entry by entry.
struct MoveLog {
  enum class Kind {
    moved,    // `source` now stands at `target` (renamed, or copied and its source removed)
    copied,   // `target` is a copy and `source` stays (what a link leads to)
    folder,   // `target` is a folder the move made
  };
  struct Step {
    Kind kind;
    fsys::path source, target;
  };
  std::vector<Step> steps;

  void note(Kind kind, const fsys::path& source, const fsys::path& target) {
    steps.push_back({kind, source, target});
  }
};

// Whether anything stands at `p`, a dangling link included.
bool entry_exists(const fsys::path& p) {
  std::error_code ec;
  return fsys::exists(fsys::symlink_status(p, ec));
}

// `inner` equals `outer` or lies below it; both are canonical absolute paths.
bool is_within(const fsys::path& inner, const fsys::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::optional<fsys::path> canonical_of(const fsys::path& p) {
  std::error_code ec;
  fsys::path c = fsys::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

std::optional<fsys::path> weakly_canonical_of(const fsys::path& p) {
  std::error_code ec;
  fsys::path c = fsys::weakly_canonical(fsys::absolute(p, ec), ec);
  if (ec) return std::nullopt;
  return c;
}

// The canonical folders being walked, outermost first: a folder link that leads back to one of
// them (or to a folder that holds one of them) would make the walk endless.
using Trail = std::vector<fsys::path>;

Result check_link_loop(const fsys::path& entry, const Trail& trail) {
  auto target = canonical_of(entry);
  if (!target) return {};
  for (const fsys::path& folder : trail)
    if (is_within(folder, *target))
      return std::unexpected("Ссылка " + show(entry) + " ведёт в папку, которая её содержит: " + show(*target));
  return {};
}

Result check_not_inside(const fsys::path& source, const fsys::path& target) {
  auto src = canonical_of(source);
  auto dst = weakly_canonical_of(target);
  if (src && dst && is_within(*dst, *src))
    return std::unexpected("Нельзя перенести папку " + show(source) + " внутрь неё самой: " + show(target));
  return {};
}

Result check_nested_game_dir(const fsys::path& source, const fsys::path& target) {
  if (auto inside = check_not_inside(source, target); !inside)
    return std::unexpected("Новая папка игры " + show(target) + " находится внутри старой " + show(source) +
                           ": выберите папку вне её");
  return {};
}

// Creates `target` and hands every entry of `source`, with its place under `target`, to `each`; the
// first error ends the walk.
template <class Each>
Result for_each_entry(const fsys::path& source, const fsys::path& target, Each each) {
  std::error_code ec;
  fsys::create_directories(target, ec);
  if (ec) return std::unexpected("Не удалось создать " + show(target) + ": " + ec.message());
  fsys::directory_iterator it(source, ec);
  if (ec) return std::unexpected("Ошибка чтения " + show(source) + ": " + ec.message());
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (auto r = each(*it, target / it->path().filename()); !r) return r;
  }
  if (ec) return std::unexpected("Ошибка чтения " + show(source) + ": " + ec.message());
  return {};
}

// Runs `walk` for a sub-folder with the folder's real place on the trail, so that a link leading back
// into the walk is recognised.
template <class Walk>
Result descend(const fsys::path& folder, Trail& trail, Walk walk) {
  auto canonical = canonical_of(folder);
  trail.push_back(canonical ? *canonical : folder);
  auto r = walk();
  trail.pop_back();
  return r;
}

void remove_if_empty(const fsys::path& folder) {
  if (fs::is_directory(folder) && !dir_has_entries(folder)) {
    std::error_code ignored;
    fsys::remove(folder, ignored);
  }
}

// Creates `folder` with its missing ancestors, noting each one it made (outermost first).
std::error_code make_folders(const fsys::path& folder, MoveLog* log) {
  std::vector<fsys::path> missing;
  for (fsys::path p = folder; !p.empty() && !entry_exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::error_code ec;
  fsys::create_directories(folder, ec);
  if (!ec && log != nullptr)
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) log->note(MoveLog::Kind::folder, {}, *it);
  return ec;
}

// Adds what `p` holds to the meter: a file's length, a folder's files.
void count(MoveMeter* meter, const fsys::path& p) {
  if (meter == nullptr) return;
  std::error_code ec;
  const auto st = fsys::symlink_status(p, ec);
  if (ec) return;
  if (fsys::is_directory(st)) {
    meter->add(measure_dir_size(p).bytes);
  } else if (fsys::is_regular_file(st)) {
    const auto size = fsys::file_size(p, ec);
    if (!ec) meter->add(size);
  }
}

// Copies one file to `dest` through a download's temporary name beside it, after removing the ones
// that copies killed before their rename left there.
std::error_code copy_one(const fsys::path& from, const fsys::path& dest, bool replace, MoveMeter* meter) {
  downloads::remove_stale_download_temporaries(dest);
  std::function<void(std::uint64_t)> progress;
  if (meter != nullptr) progress = [meter](std::uint64_t n) { meter->add(n); };
  return fs::copy_file_through(from, dest, downloads::temporary_download_path(dest), replace, progress);
}

std::string copy_failed(const fsys::path& from, const fsys::path& to, const std::error_code& ec) {
  return "Не удалось скопировать " + show(from) + " → " + show(to) + ": " + ec.message();
}

Result copy_tree(const fsys::path& source, const fsys::path& target, Trail& trail, MoveMeter* meter) {
  return for_each_entry(source, target, [&](const fsys::directory_entry& it, const fsys::path& dest) -> Result {
    const fsys::path entry = it.path();
    std::error_code type_ec;
    if (it.is_directory(type_ec)) {
      if (it.is_symlink(type_ec)) {
        if (auto loop = check_link_loop(entry, trail); !loop) return loop;
        if (auto inside = check_not_inside(entry, dest); !inside) return inside;
      }
      return descend(entry, trail, [&] { return copy_tree(entry, dest, trail, meter); });
    }
    std::error_code mk;
    fsys::create_directories(dest.parent_path(), mk);
    if (mk)
      return std::unexpected("Не удалось создать папку " + show(dest.parent_path()) + ": " + mk.message());
    if (auto cp = copy_one(entry, dest, true, meter)) return std::unexpected(copy_failed(entry, dest, cp));
    return {};
  });
}

Result merge_tree(const fsys::path& source, const fsys::path& target, Trail& trail, MoveMeter* meter, bool through_link,
                  MoveLog* log);

// The move of one entry whose destination name is free: a rename, or, across drives, a copy that
// then removes what it copied, unless the entry was reached through a folder link (what a link leads
// to is not the launcher's to remove).
Result move_entry(const fsys::path& source, const fsys::path& target, Trail& trail, MoveMeter* meter,
                  bool through_link, MoveLog* log) {
  const fsys::path parent = target.parent_path();
  if (!parent.empty()) {
    if (auto ec = make_folders(parent, log))
      return std::unexpected("Не удалось создать папку " + show(parent) + ": " + ec.message());
  }
  const auto noted = [&](MoveLog::Kind kind) {
    if (log != nullptr) log->note(kind, source, target);
  };
  std::error_code ec;
  const auto st = fsys::symlink_status(source, ec);
  const bool link = fsys::is_symlink(st);
  const bool folder = fs::is_directory(source);
  if (!do_rename(source, target)) {
    noted(MoveLog::Kind::moved);
    count(meter, target);
    return {};
  }
  if (link || through_link) {
    // The rename failed (another drive, for one): what the link leads to is copied, and the link
    // and its target stay.
    if (folder) {
      noted(MoveLog::Kind::copied);  // before the copy: taking it back removes what it made
      return copy_dir_recursive(source, target, meter);
    }
    auto cp = copy_one(source, target, false, meter);
    if (cp && cp != std::errc::file_exists) return std::unexpected(copy_failed(source, target, cp));
    if (!cp) noted(MoveLog::Kind::copied);
    return {};
  }
  if (folder) {
    if (auto mk = make_folders(target, log))
      return std::unexpected("Не удалось создать " + show(target) + ": " + mk.message());
    auto r = descend(source, trail, [&] { return merge_tree(source, target, trail, meter, false, log); });
    if (!r) return r;
    remove_if_empty(source);
    return {};
  }
  auto cp = copy_one(source, target, false, meter);
  if (cp == std::errc::file_exists) return {};  // an entry that appeared there meanwhile wins
  if (cp) return std::unexpected(copy_failed(source, target, cp));
  noted(MoveLog::Kind::moved);
  std::error_code rm = fs::faults::check(fs::faults::Op::remove, source);
  if (!rm) fsys::remove(source, rm);
  (void)rm;  // a source that cannot be removed stays beside its copy
  return {};
}

// One entry of a merge: a folder that `dest` has too is merged into it, an entry whose name `dest`
// already has stays (the destination wins), anything else moves.
Result merge_entry(const fsys::directory_entry& it, const fsys::path& dest, Trail& trail, MoveMeter* meter,
                   bool through_link, MoveLog* log) {
  const fsys::path entry = it.path();
  std::error_code type_ec;
  const bool entry_is_dir = it.is_directory(type_ec);
  if (entry_is_dir && fs::is_directory(dest)) {
    const bool link = it.is_symlink(type_ec);
    if (link)
      if (auto loop = check_link_loop(entry, trail); !loop) return loop;
    auto r = descend(entry, trail, [&] { return merge_tree(entry, dest, trail, meter, through_link || link, log); });
    if (!r) return r;
    remove_if_empty(entry);
    return {};
  }
  if (entry_exists(dest)) {  // the destination wins
    count(meter, entry);
    return {};
  }
  return move_entry(entry, dest, trail, meter, through_link, log);
}

Result merge_tree(const fsys::path& source, const fsys::path& target, Trail& trail, MoveMeter* meter, bool through_link,
                  MoveLog* log) {
  if (!fs::is_directory(source) || !dir_has_entries(source)) return {};
  if (auto mk = make_folders(target, log)) return std::unexpected("Не удалось создать " + show(target) + ": " + mk.message());
  return for_each_entry(source, target, [&](const fsys::directory_entry& it, const fsys::path& dest) -> Result {
    return merge_entry(it, dest, trail, meter, through_link, log);
  });
}

Trail trail_for(const fsys::path& source) {
  auto canonical = canonical_of(source);
  return Trail{canonical ? *canonical : source};
}

// The builds of `source`, merged into `target` as merge_tree does, except that a build named in
// `renamed` goes to its new folder name: two builds are never merged into one.
Result merge_builds(const fsys::path& source, const fsys::path& target, const std::vector<RenamedBuild>& renamed,
                    MoveMeter* meter, MoveLog* log) {
  if (!fs::is_directory(source) || !dir_has_entries(source)) return {};
  if (auto mk = make_folders(target, log)) return std::unexpected("Не удалось создать " + show(target) + ": " + mk.message());
  Trail trail = trail_for(source);
  return for_each_entry(source, target, [&](const fsys::directory_entry& it, const fsys::path& dest) -> Result {
    const std::string name = it.path().filename().native();
    for (const RenamedBuild& r : renamed)
      if (r.from == name) return merge_entry(it, target / r.to, trail, meter, false, log);
    return merge_entry(it, dest, trail, meter, false, log);
  });
}

}  // namespace

void set_move_rename_for_testing(RenameFunction rename) {
  std::lock_guard lock(rename_mutex);
  rename_override() = std::move(rename);
}

bool dir_has_entries(const fsys::path& folder) {
  std::error_code ec;
  fsys::directory_iterator it(folder, ec);
  if (ec) return false;
  return it != fsys::directory_iterator();
}

Result copy_dir_recursive(const fsys::path& source, const fsys::path& target, MoveMeter* meter) {
  if (auto inside = check_not_inside(source, target); !inside) return inside;
  Trail trail = trail_for(source);
  return copy_tree(source, target, trail, meter);
}

Result move_path(const fsys::path& source, const fsys::path& target, MoveMeter* meter) {
  Trail trail;
  return move_entry(source, target, trail, meter, false, nullptr);
}

Result merge_move_dir(const fsys::path& source, const fsys::path& target, MoveMeter* meter) {
  Trail trail = trail_for(source);
  return merge_tree(source, target, trail, meter, false, nullptr);
}

namespace {

// Takes back what `log` says a move did, newest first: what moved goes back to its place, copies
// are removed, and the folders the move made go when they are empty again. False when a step could
// not be taken back (its entry then stays where the move put it).
bool take_back(const MoveLog& log) {
  bool whole = true;
  for (auto step = log.steps.rbegin(); step != log.steps.rend(); ++step) {
    std::error_code ec;
    switch (step->kind) {
      case MoveLog::Kind::folder:
        remove_if_empty(step->target);
        break;
      case MoveLog::Kind::copied:
        fsys::remove_all(step->target, ec);
        whole = whole && !ec;
        break;
      case MoveLog::Kind::moved:
        if (entry_exists(step->source)) {
          // The source could not be removed after its copy: the copy goes.
          fsys::remove_all(step->target, ec);
          whole = whole && !ec;
          break;
        }
        fsys::create_directories(step->source.parent_path(), ec);
        whole = whole && !ec && move_path(step->target, step->source, nullptr).has_value();
        break;
    }
  }
  return whole;
}

Result move_contents(const fsys::path& source, const fsys::path& target, const std::vector<RenamedBuild>& renamed,
                     MoveMeter* meter, MoveLog* log) {
  {
    auto src = canonical_of(source);
    auto dst = canonical_of(target);
    if (src && dst) {
      if (*src == *dst) return {};
    } else if (source == target) {
      return {};
    }
  }
  if (!fs::is_directory(source)) return {};
  {
    // Another spelling of the source through a folder that does not exist yet is still the source.
    auto src = canonical_of(source);
    auto dst = weakly_canonical_of(target);
    if (src && dst && *src == *dst) return {};
  }
  if (auto inside = check_nested_game_dir(source, target); !inside) return inside;

  std::error_code ec;
  if (auto mk = make_folders(target, log)) return std::unexpected("Не удалось создать папку игры: " + mk.message());

  for (std::string_view name : known_game_subfolders) {
    const fsys::path from = source / std::string(name);
    if (!fs::is_directory(from)) continue;
    if (name == "instances") {
      if (auto r = merge_builds(from, target / std::string(name), renamed, meter, log); !r) return r;
      continue;
    }
    Trail trail = trail_for(from);
    if (auto r = merge_tree(from, target / std::string(name), trail, meter, false, log); !r) return r;
  }

  fsys::directory_iterator it(source, ec);
  if (ec) return {};
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;  // other top-level folders (backups, ...) stay
    const std::string name = it->path().filename().native();
    if (!text::is_valid_utf8(name)) continue;
    bool known = false;
    for (std::string_view k : known_game_subfolders) known = known || name == k;
    if (known) continue;
    const fsys::path dest = target / name;
    if (entry_exists(dest)) {
      count(meter, it->path());
      continue;
    }
    Trail trail;
    if (auto r = move_entry(it->path(), dest, trail, meter, false, log); !r) return r;
  }
  if (ec) return std::unexpected("Ошибка чтения папки игры: " + ec.message());
  return {};
}

}  // namespace

std::vector<RenamedBuild> plan_build_names(const fsys::path& source, const fsys::path& target) {
  {
    auto src = canonical_of(source);
    auto dst = weakly_canonical_of(target);
    if (!src || (dst && *src == *dst)) return {};
  }
  const fsys::path from = source / "instances", to = target / "instances";
  std::set<std::string> taken;  // the names at the target, of the source's builds, and those given
  std::vector<std::string> clashing;
  std::error_code ec;
  for (fsys::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    taken.insert(name);
    if (entry_exists(to / name)) clashing.push_back(name);
  }
  ec.clear();
  for (fsys::directory_iterator it(to, ec), end; !ec && it != end; it.increment(ec))
    taken.insert(it->path().filename().native());
  std::sort(clashing.begin(), clashing.end());
  std::vector<RenamedBuild> renamed;
  for (const std::string& name : clashing) {
    std::string free = profiles::first_free_folder_name(name, [&](const std::string& c) { return taken.contains(c); });
    taken.insert(free);
    renamed.push_back({name, std::move(free)});
  }
  return renamed;
}

Result move_game_dir_contents(const fsys::path& source, const fsys::path& target, MoveMeter* meter,
                              std::optional<std::vector<RenamedBuild>> renamed) {
  if (!renamed) renamed = plan_build_names(source, target);
  return move_contents(source, target, *renamed, meter, nullptr);
}

std::expected<void, FailedMove> move_game_dir_contents_or_back(const fsys::path& source, const fsys::path& target,
                                                               const std::vector<RenamedBuild>& renamed,
                                                               MoveMeter* meter) {
  MoveLog log;
  auto moved = move_contents(source, target, renamed, meter, &log);
  if (moved) return {};
  const bool undone = take_back(log);
  return std::unexpected(FailedMove{std::move(moved.error()), undone});
}

Result migrate_game_data(const Folders& folders) {
  const Settings settings = get_settings(folders);
  auto current = resolve_game_dir(folders, text::as_view(settings.game_directory));
  if (!current) return std::unexpected(current.error());
  auto fallback = resolve_game_dir(folders, std::nullopt);
  if (!fallback) return std::unexpected(fallback.error());
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());

  std::error_code ec;
  fsys::create_directories(*current, ec);
  if (ec) return std::unexpected("Не удалось создать папку игры: " + ec.message());

  for (std::string_view name : {std::string_view("instances"), std::string_view("runtimes"),
                                std::string_view("forge_installers")}) {
    const fsys::path legacy = *data / std::string(name);
    const fsys::path dest = *current / std::string(name);
    if (!fs::is_directory(legacy) || legacy == dest) continue;
    if (auto r = merge_move_dir(legacy, dest); !r) return r;
    remove_if_empty(legacy);
  }

  if (*current != *fallback && fs::is_directory(*fallback))
    if (auto r = move_game_dir_contents(*fallback, *current); !r) return r;
  return {};
}

Result check_game_dir_move(const Folders& folders, std::optional<std::string_view> old_custom,
                           std::optional<std::string_view> new_custom) {
  auto old_dir = resolve_game_dir(folders, old_custom);
  if (!old_dir) return std::unexpected(old_dir.error());
  auto new_dir = resolve_game_dir(folders, new_custom);
  if (!new_dir) return std::unexpected(new_dir.error());
  if (*old_dir == *new_dir || !fs::is_directory(*old_dir)) return {};
  auto src = canonical_of(*old_dir);
  auto dst = weakly_canonical_of(*new_dir);
  if (dst && dst->has_relative_path() && dst->filename().empty()) dst = dst->parent_path();  // "a/b/" is "a/b"
  if (src && dst && *src == *dst) return {};  // one folder spelled two ways
  return check_nested_game_dir(*old_dir, *new_dir);
}

Result move_game_dir(const Folders& folders, std::optional<std::string_view> old_custom,
                     std::optional<std::string_view> new_custom, MoveMeter* meter) {
  auto old_dir = resolve_game_dir(folders, old_custom);
  if (!old_dir) return std::unexpected(old_dir.error());
  auto new_dir = resolve_game_dir(folders, new_custom);
  if (!new_dir) return std::unexpected(new_dir.error());
  if (*old_dir != *new_dir)
    if (auto r = move_game_dir_contents(*old_dir, *new_dir, meter); !r) return r;
  return migrate_game_data(folders);
}

void MoveMeter::add(std::uint64_t bytes) {
  done_ += bytes;
  const auto now = std::chrono::steady_clock::now();
  if (reported_ && now - last_ < std::chrono::milliseconds(100)) return;
  reported_ = true;
  last_ = now;
  if (report_) report_(done_, total_);
}

std::uint64_t game_dir_content_bytes(const fsys::path& source) {
  std::uint64_t total = 0;
  for (std::string_view name : known_game_subfolders) total += measure_dir_size(source / std::string(name)).bytes;
  std::error_code ec;
  for (fsys::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    const auto size = it->file_size(type_ec);
    if (!type_ec) total += size;
  }
  return total;
}

std::shared_ptr<void> GameDirMoves::try_claim() {
  std::lock_guard lock(mutex_);
  if (running_) return nullptr;
  running_ = true;
  // The claim keeps the record alive, so it may outlast whoever made it.
  return std::shared_ptr<void>(this, [self = shared_from_this()](GameDirMoves*) {
    std::lock_guard lock(self->mutex_);
    self->running_ = false;
  });
}

bool GameDirMoves::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

std::shared_ptr<GameDirMoves> new_game_dir_moves() { return std::make_shared<GameDirMoves>(); }

namespace {

std::expected<fsys::path, std::string> journal_path(const Folders& folders) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  return *data / "game_dir_move.json";
}

}  // namespace

Result write_game_dir_move_journal(const Folders& folders, const fsys::path& from, const fsys::path& to,
                                  const std::vector<RenamedBuild>& renamed) {
  auto path = journal_path(folders);
  if (!path) return std::unexpected(path.error());
  return fs::write_record_atomic(*path, GameDirMoveJournal{from.native(), to.native(), renamed});
}

void remove_game_dir_move_journal(const Folders& folders) {
  auto path = journal_path(folders);
  if (!path) return;
  fsys::path backup = *path;
  backup += ".bak";
  fs::remove_quietly(backup);
  fs::remove_quietly(*path);
  fs::sync_folder_entries(path->parent_path());
}

bool game_dir_move_noted(const Folders& folders) {
  auto path = journal_path(folders);
  if (!path) return false;
  fsys::path backup = *path;
  backup += ".bak";
  return fs::path_exists(*path) || fs::path_exists(backup);
}

Result finish_interrupted_game_dir_move(const Folders& folders,
                                        const std::function<MoveMeter*(const fsys::path& from)>& meter) {
  auto path = journal_path(folders);
  if (!path) return std::unexpected(path.error());
  auto journal = fs::read_record_with_backup<GameDirMoveJournal>(*path);
  if (!journal) {
    remove_game_dir_move_journal(folders);  // nothing readable: nothing to finish
    return {};
  }
  const Settings settings = get_settings(folders);
  auto current = resolve_game_dir(folders, text::as_view(settings.game_directory));
  if (!current) return std::unexpected(current.error());
  if (*current == fsys::path(journal->to))
    if (auto r = move_game_dir_contents(journal->from, journal->to, meter ? meter(journal->from) : nullptr,
                                        journal->renamed_builds);
        !r)
      return r;
  remove_game_dir_move_journal(folders);
  return {};
}

}  // namespace tarnwick::settings
