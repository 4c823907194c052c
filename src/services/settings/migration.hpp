#pragma once
// Moving game data between folders: the merge of older layouts into the game folder, and the move of
// a changed game folder. Nothing that exists at a destination is ever overwritten.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/folders.hpp"
#include "services/settings/records.hpp"

namespace tarnwick::settings {

// Counts the bytes a game folder move has settled (renamed, copied, or left where the destination
// already had the name) and reports them: the first at once, then at most every 100 ms.
class MoveMeter {
 public:
  using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;
  MoveMeter(std::uint64_t total, Report report) : total_(total), report_(std::move(report)) {}
  void add(std::uint64_t bytes);
  std::uint64_t done() const { return done_; }
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  Report report_;
  std::chrono::steady_clock::time_point last_{};
  bool reported_ = false;
};

// The bytes a move of the game folder `source` carries: its known sub-folders and loose files.
std::uint64_t game_dir_content_bytes(const std::filesystem::path& source);

// The game folder's data moves of one launcher: one at a time. A claim holds the right to move
// until its last copy is dropped. Made only by new_game_dir_moves.
class GameDirMoves : public std::enable_shared_from_this<GameDirMoves> {
 public:
  // A claim, or null while another move or migration holds one.
  std::shared_ptr<void> try_claim();
  bool running();

 private:
  std::mutex mutex_;
  bool running_ = false;
};
std::shared_ptr<GameDirMoves> new_game_dir_moves();

// The journal of a move (records.hpp): written before the settings name the new folder, removed
// when the move ended well.
std::expected<void, std::string> write_game_dir_move_journal(const Folders& folders, const std::filesystem::path& from,
                                                             const std::filesystem::path& to,
                                                             const std::vector<RenamedBuild>& renamed = {});
void remove_game_dir_move_journal(const Folders& folders);

// Whether a journal stands in the data folder: a move that did not end (or is under way).
bool game_dir_move_noted(const Folders& folders);

// At start-up: a journal left by a move that did not end is finished when the settings name its
// new folder (the move had begun), and dropped otherwise (settings.json was never changed, so
// nothing had moved). The journal goes once the move ended well. `meter`, when given, is made for
// the move's bytes and hears of them.
std::expected<void, std::string> finish_interrupted_game_dir_move(
    const Folders& folders, const std::function<MoveMeter*(const std::filesystem::path& from)>& meter = {});

// Merges the data folder's old `instances`, `runtimes` and `forge_installers` into the game folder,
// and, with a custom game folder, whatever sits in the default one.
std::expected<void, std::string> migrate_game_data(const Folders& folders);

// Moves the known content of the old game folder to the new one (when they differ), then migrates.
std::expected<void, std::string> move_game_dir(const Folders& folders, std::optional<std::string_view> old_custom,
                                               std::optional<std::string_view> new_custom, MoveMeter* meter = nullptr);

// Refuses a new game folder that lies inside the old one (also through a link), before anything is
// stored: the move could never finish, and the builds would vanish from view.
std::expected<void, std::string> check_game_dir_move(const Folders& folders, std::optional<std::string_view> old_custom,
                                                     std::optional<std::string_view> new_custom);

// The new folder names of the builds of `source` whose folder name a build at `target` already has:
// the first free one among "{}-1", "{}-2", ... (as profiles name their folders), taken by no build
// on either side.
std::vector<RenamedBuild> plan_build_names(const std::filesystem::path& source, const std::filesystem::path& target);

// The known sub-folders and the loose top-level files of `source`, merged into `target`; a build
// whose folder name is taken at the target goes to its name from `renamed` (planned now when not
// given), so two builds are never merged. A target inside the source (also through a link) is
// refused.
std::expected<void, std::string> move_game_dir_contents(const std::filesystem::path& source,
                                                        const std::filesystem::path& target,
                                                        MoveMeter* meter = nullptr,
                                                        std::optional<std::vector<RenamedBuild>> renamed = std::nullopt);

// A move that ended in an error: its text, and whether what it had moved was taken back.
struct FailedMove {
  std::string error;
  bool undone = false;
};

// The same move for a change of the game folder: one that ends in an error is taken back, what
// moved going back to `source` and the folders it made going when empty, so that the builds stay
// where the old folder's settings find them.
std::expected<void, FailedMove> move_game_dir_contents_or_back(const std::filesystem::path& source,
                                                               const std::filesystem::path& target,
                                                               const std::vector<RenamedBuild>& renamed,
                                                               MoveMeter* meter = nullptr);

// Moves every entry of `source` that `target` lacks; folders on both sides are merged recursively.
std::expected<void, std::string> merge_move_dir(const std::filesystem::path& source,
                                                const std::filesystem::path& target, MoveMeter* meter = nullptr);

// Renames `source` to `target`. When the rename fails (another drive) a file is copied through a
// temporary name beside the target and then removed, and a folder is moved entry by entry the same
// way, so a move cut short leaves every file whole on one side or the other. A link is copied, and
// stays: what it leads to is not the launcher's to remove.
std::expected<void, std::string> move_path(const std::filesystem::path& source, const std::filesystem::path& target,
                                           MoveMeter* meter = nullptr);

// Copies a folder tree, replacing files of the same name (each through a temporary name beside it).
// A target inside the source and folder links that lead back into a folder being copied are refused.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target, MoveMeter* meter = nullptr);

// True when the folder can be listed and has at least one entry.
bool dir_has_entries(const std::filesystem::path& folder);

// Test seam: the rename that move_path tries first (a rename that never replaces an existing entry
// by default). An empty function restores the default.
using RenameFunction = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
void set_move_rename_for_testing(RenameFunction rename);

}  // namespace tarnwick::settings
