#pragma once
// The settings service: the one reader and writer of settings.json and game_directory.json, and the
// commands that read, save and reset the launcher settings.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/folders.hpp"
#include "core/staged.hpp"
#include "platform/memory.hpp"
#include "services/settings/migration.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::settings {

// The launcher settings, read anew on every call; the defaults on any problem. A settings.json that
// does not parse falls back to its ".bak" copy. When the game folder named by the settings holds no
// profile but the game-directory sidecar names one that does, the answer carries the sidecar's
// folder (the file is not rewritten).
Settings get_settings(const Folders& folders);

// The same, for the settings page and every save: a settings.json (or ".bak" copy) that is there but
// cannot be read is an error, "Ошибка чтения settings.json: {}", never the defaults, so that no save
// writes defaults over the player's settings.
std::expected<Settings, std::string> load_settings(const Folders& folders);

// Writes settings.json atomically and mirrors its game folder into game_directory.json, under the
// settings writer's hold.
std::expected<void, std::string> write_settings(const Folders& folders, const Settings& settings);

// The one settings writer: while it is held no other thread writes settings.json. A caller that
// reads the settings to write them back changed holds it around both, so that a save landing in
// between (a folder move taken back on its worker, say) is not written over.
std::unique_lock<std::recursive_mutex> hold_settings_writer();

// True when the game folder for the value has an `instances` folder with at least one profile
// folder (one that holds config.json or config.json.bak).
bool game_dir_has_instances(const Folders& folders, std::optional<std::string_view> game_directory);

// The sidecar's folder, trimmed; nothing when it is missing, unreadable, null or blank.
std::optional<std::string> read_game_directory_sidecar(const Folders& folders);
std::expected<void, std::string> write_game_directory_sidecar(const Folders& folders,
                                                              std::optional<std::string_view> game_directory);

// Commands.

using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

// What a settings save needs besides the folders: the event hub, for the progress of a game folder
// move ("game-dir-move-progress"), and the launcher's record of the data move under way.
struct SettingsSaveContext {
  Folders folders;
  EventSink events;
  std::shared_ptr<GameDirMoves> moves;
};

// Stores the settings, then moves a changed game folder (or runs the migration) off the window's
// thread, then re-applies the tray and the autostart entry back on it. A new game folder inside the
// old one, or any new game folder while a move is under way, is refused before anything is stored;
// any other move error is answered after the settings were stored. While a move is under way a
// save that keeps the folder runs no migration of its own: the move ends with one.
std::expected<Staged<void>, std::string> set_settings(const SettingsSaveContext& ctx, const Settings& settings);

// Stores the defaults and moves the game data back to the default game folder, in the same stages.
std::expected<Staged<Settings>, std::string> reset_settings_to_default(const SettingsSaveContext& ctx);

// At start-up: a game folder move that a killed launcher left is finished with its progress, as a
// save's move is (see finish_interrupted_game_dir_move). Meant for a thread other than the main
// one, holding the context's move claim; the start-up's migration follows it.
std::expected<void, std::string> finish_game_dir_move_at_start(const SettingsSaveContext& ctx);

// The same two, run to their end on the calling thread, with no progress events.
std::expected<void, std::string> set_settings(const Folders& folders, const Settings& settings);
std::expected<Settings, std::string> reset_settings_to_default(const Folders& folders);

// The refusal of a new game folder while the last move is under way.
inline constexpr std::string_view move_running_text = "Папка игры ещё переносится: дождитесь конца переноса";

// Installed memory in whole gibibytes, rounded down, never 0.
std::expected<std::uint64_t, std::string> get_system_memory_gb(const platform::MemoryProbe& probe);

}  // namespace tarnwick::settings
