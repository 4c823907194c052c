#include "services/settings/service.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/fs.hpp"
#include "core/record_file.hpp"
#include "core/text.hpp"
#include "services/settings/files.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/shell_hooks.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

// The trimmed value, or nothing when it is absent or blank.
std::optional<std::string> trimmed_folder(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view t = text::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

void apply_shell(const Settings& s) {
  auto hooks = shell_hooks();
  hooks->apply_tray_settings(s.minimize_to_tray_on_close, s.interface_language);
  hooks->sync_autostart(s.autostart_enabled);
}

}  // namespace

bool game_dir_has_instances(const Folders& folders, std::optional<std::string_view> game_directory) {
  auto game = resolve_game_dir(folders, game_directory);
  if (!game) return false;
  std::error_code ec;
  fsys::directory_iterator it(*game / "instances", ec);
  if (ec) return false;
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!fsys::is_directory(it->path(), type_ec)) continue;
    const fsys::path config = it->path() / "config.json";
    if (fsys::is_regular_file(config, type_ec) || fsys::is_regular_file(backup_path_of(config), type_ec)) return true;
  }
  return false;
}

std::optional<std::string> read_game_directory_sidecar(const Folders& folders) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::nullopt;
  auto sidecar = fs::read_record_with_backup<GameDirectorySidecar>(*data / "game_directory.json");
  if (!sidecar) return std::nullopt;
  return trimmed_folder(text::as_view(sidecar->game_directory));
}

std::expected<void, std::string> write_game_directory_sidecar(const Folders& folders,
                                                              std::optional<std::string_view> game_directory) {
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  const GameDirectorySidecar sidecar{trimmed_folder(game_directory)};
  return fs::AtomicFile(*data / "game_directory.json").write(sidecar);
}

namespace {

// The settings read from settings.json (nothing: the defaults), with the game folder recovered.
Settings settings_from(const Folders& folders, std::optional<Settings> stored) {
  Settings settings = stored ? std::move(*stored) : default_settings();

  // Recover a custom game folder with profiles that settings.json has lost.
  const std::optional<std::string> own = trimmed_folder(text::as_view(settings.game_directory));
  if (!game_dir_has_instances(folders, text::as_view(own))) {
    if (auto sidecar = read_game_directory_sidecar(folders); sidecar && (!own || *own != *sidecar) &&
                                                             game_dir_has_instances(folders, std::string_view(*sidecar)))
      settings.game_directory = *sidecar;
  }
  if (!read_game_directory_sidecar(folders)) {
    if (auto folder = trimmed_folder(text::as_view(settings.game_directory)))
      (void)write_game_directory_sidecar(folders, *folder);
  }
  return settings;
}

}  // namespace

std::expected<Settings, std::string> load_settings(const Folders& folders) {
  auto data = launcher_data_dir(folders);
  if (!data) return settings_from(folders, std::nullopt);
  auto stored = fs::AtomicFile(*data / "settings.json").read<Settings>();
  if (!stored) return std::unexpected("Ошибка чтения settings.json: " + stored.error());
  return settings_from(folders, std::move(*stored));
}

Settings get_settings(const Folders& folders) {
  if (auto loaded = load_settings(folders)) return std::move(*loaded);
  return settings_from(folders, std::nullopt);
}

std::unique_lock<std::recursive_mutex> hold_settings_writer() {
  static std::recursive_mutex writer;
  return std::unique_lock(writer);
}

std::expected<void, std::string> write_settings(const Folders& folders, const Settings& settings) {
  const auto held = hold_settings_writer();
  auto data = launcher_data_dir(folders);
  if (!data) return std::unexpected(data.error());
  if (auto r = fs::AtomicFile(*data / "settings.json").write(settings); !r) return r;
  (void)write_game_directory_sidecar(folders, text::as_view(settings.game_directory));
  return {};
}

namespace {

using Result = std::expected<void, std::string>;

void send_move_progress(const EventSink& events, const GameDirMoveProgress& progress) {
  if (events) events("game-dir-move-progress", json::to_compact(progress));
}

// Reports a move's bytes as "game-dir-move-progress": the meter for the move of `from` (none to
// report when it holds nothing), and the last event once `ended` is known.
class MoveReport {
 public:
  MoveReport(const EventSink& events, const fsys::path& from, bool carries)
      : total_(carries && fs::is_directory(from) ? game_dir_content_bytes(from) : 0),
        events_(total_ > 0 ? events : EventSink()),
        meter_(total_, [this](std::uint64_t done, std::uint64_t all) {
          send_move_progress(events_, {std::min(done, all), all, false, std::nullopt});
        }) {}
  MoveMeter* meter() { return &meter_; }
  void ended(const Result& moved, std::vector<RenamedBuild> renamed = {}) {
    send_move_progress(events_, {moved ? total_ : std::min(meter_.done(), total_), total_, true,
                                 moved ? std::nullopt : std::optional<std::string>(moved.error()),
                                 moved ? std::move(renamed) : std::vector<RenamedBuild>{}});
  }

 private:
  std::uint64_t total_;
  EventSink events_;
  MoveMeter meter_;
};

// Names `old_value` as the game folder again, after a move to another one was taken back.
void store_old_game_dir(const Folders& folders, const std::optional<std::string>& old_value) {
  const auto held = hold_settings_writer();
  auto current = load_settings(folders);
  if (!current) return;
  current->game_directory = old_value;
  if (write_settings(folders, *current)) remove_game_dir_move_journal(folders);
}

// The game folder move from `old_value` to `new_value`, reporting its bytes, then the migration;
// the journal goes once it ended well. A move that ends in an error is taken back and the old folder
// stored again, so that the settings name the folder that holds the builds; only when taking it back
// fails too do the settings keep the new folder, and the journal has the next start finish the move.
Result run_game_dir_move(const SettingsSaveContext& ctx, const std::optional<std::string>& old_value,
                         const std::optional<std::string>& new_value, const std::vector<RenamedBuild>& renamed) {
  auto old_dir = resolve_game_dir(ctx.folders, text::as_view(old_value));
  if (!old_dir) return std::unexpected(old_dir.error());
  auto new_dir = resolve_game_dir(ctx.folders, text::as_view(new_value));
  if (!new_dir) return std::unexpected(new_dir.error());
  MoveReport report(ctx.events, *old_dir, *old_dir != *new_dir);
  Result moved;
  if (*old_dir != *new_dir) {
    if (auto carried = move_game_dir_contents_or_back(*old_dir, *new_dir, renamed, report.meter()); !carried) {
      if (carried.error().undone) store_old_game_dir(ctx.folders, old_value);
      moved = std::unexpected(std::move(carried.error().error));
    }
  }
  if (moved) moved = migrate_game_data(ctx.folders);
  if (moved) remove_game_dir_move_journal(ctx.folders);
  report.ended(moved, renamed);
  return moved;
}

// Stores `fresh` over `old`, and stages what follows: the data move (or, with the folder unchanged
// and `move_always` false, the migration) off the main thread. A move needs the launcher's one
// claim; without it a new folder is refused before anything is stored, and a kept one skips its
// migration (the move under way ends with one).
std::expected<std::function<Result()>, std::string> store_and_stage(const SettingsSaveContext& ctx, const Settings& old,
                                                                    const Settings& fresh, bool move_always) {
  const Folders& folders = ctx.folders;
  const bool unchanged = old.game_directory == fresh.game_directory;
  const bool moves = move_always || !unchanged;
  std::shared_ptr<void> claim = ctx.moves->try_claim();
  if (!claim && !unchanged) return std::unexpected(std::string(move_running_text));
  std::vector<RenamedBuild> renamed;
  if (moves && claim) {
    if (auto r = check_game_dir_move(folders, text::as_view(old.game_directory), text::as_view(fresh.game_directory)); !r)
      return std::unexpected(r.error());
    auto from = resolve_game_dir(folders, text::as_view(old.game_directory));
    if (!from) return std::unexpected(from.error());
    auto to = resolve_game_dir(folders, text::as_view(fresh.game_directory));
    if (!to) return std::unexpected(to.error());
    if (*from != *to) {
      renamed = plan_build_names(*from, *to);
      if (auto r = write_game_dir_move_journal(folders, *from, *to, renamed); !r) return std::unexpected(r.error());
    }
  }
  if (auto r = write_settings(folders, fresh); !r) {
    if (moves && claim) remove_game_dir_move_journal(folders);
    return std::unexpected(r.error());
  }
  if (!claim) return std::function<Result()>();
  if (!moves) return std::function<Result()>([folders, claim] { return migrate_game_data(folders); });
  return std::function<Result()>([ctx, claim, from = old.game_directory, to = fresh.game_directory, renamed] {
    return run_game_dir_move(ctx, from, to, renamed);
  });
}

SettingsSaveContext quiet_context(const Folders& folders) { return {folders, EventSink(), new_game_dir_moves()}; }

}  // namespace

std::expected<Staged<void>, std::string> set_settings(const SettingsSaveContext& ctx, const Settings& settings) {
  const auto held = hold_settings_writer();
  auto old = load_settings(ctx.folders);
  if (!old) return std::unexpected(old.error());
  auto then = store_and_stage(ctx, *old, settings, false);
  if (!then) return std::unexpected(then.error());
  // The tray and autostart follow the settings stored by then: a later save may have finished first.
  return Staged<void>{std::move(*then), [folders = ctx.folders]() -> Result {
                        apply_shell(get_settings(folders));
                        return {};
                      }};
}

std::expected<Staged<Settings>, std::string> reset_settings_to_default(const SettingsSaveContext& ctx) {
  const Settings fresh = default_settings();
  const auto held = hold_settings_writer();
  auto old = load_settings(ctx.folders);
  if (!old) return std::unexpected(old.error());
  auto then = store_and_stage(ctx, *old, fresh, true);
  if (!then) return std::unexpected(then.error());
  return Staged<Settings>{std::move(*then), [fresh, folders = ctx.folders]() -> std::expected<Settings, std::string> {
                            apply_shell(get_settings(folders));
                            return fresh;
                          }};
}

std::expected<void, std::string> finish_game_dir_move_at_start(const SettingsSaveContext& ctx) {
  std::optional<MoveReport> report;
  auto finished = finish_interrupted_game_dir_move(ctx.folders, [&](const fsys::path& from) {
    return report.emplace(ctx.events, from, true).meter();
  });
  if (report) report->ended(finished);
  return finished;
}

std::expected<void, std::string> set_settings(const Folders& folders, const Settings& settings) {
  return run_staged_here(set_settings(quiet_context(folders), settings));
}

std::expected<Settings, std::string> reset_settings_to_default(const Folders& folders) {
  return run_staged_here(reset_settings_to_default(quiet_context(folders)));
}

std::expected<std::uint64_t, std::string> get_system_memory_gb(const platform::MemoryProbe& probe) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  const std::uint64_t total = probe.total_physical_bytes();
  if (total == 0) return std::unexpected(std::string("Не удалось определить объём памяти системы"));
  if (total < gib) return 1;
  return total / gib;
}

}  // namespace tarnwick::settings
