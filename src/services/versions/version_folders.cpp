/*
 * Finds the game folders and lists their entries without throwing on file system errors: a failed
 * listing returns a message, while a single odd entry just tests as no folder or gets an empty
 * name.
 */
#include "services/versions/version_folders.hpp"

#include <system_error>

#include "core/text.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::versions {

namespace fsys = std::filesystem;

std::expected<GameFolders, std::string> game_folders(const Folders& folders) {
  auto game = settings::game_dir(folders);
  if (!game) return std::unexpected(std::move(game.error()));
  auto versions = settings::game_versions_dir(folders);
  if (!versions) return std::unexpected(std::move(versions.error()));
  return GameFolders{std::move(*game), std::move(*versions)};
}

std::expected<std::vector<fsys::directory_entry>, std::string> list_folder(const fsys::path& dir,
                                                                           std::string_view open_error) {
  std::error_code ec;
  fsys::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(text::fill(open_error, ec.message()));
  std::vector<fsys::directory_entry> out;
  // Advancing with increment(ec) keeps a read error in `ec`; the plain ++ of a range-for would
  // throw instead.
  for (const fsys::directory_iterator end; it != end; it.increment(ec)) out.push_back(*it);
  // A failed step ends the iteration and leaves its error here.
  if (ec) return std::unexpected(text::fill("Ошибка чтения: {}", ec.message()));
  return out;
}

std::expected<std::vector<fsys::directory_entry>, std::string> list_versions_folder(const fsys::path& dir) {
  return list_folder(dir, "Ошибка чтения versions: {}");
}

bool is_folder(const fsys::directory_entry& entry) {
  std::error_code ec;
  // With an error code passed in, a broken link or unreadable entry yields false, so callers skip
  // it.
  return entry.is_directory(ec);
}

std::string unicode_name(const fsys::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  return text::is_valid_utf8(name) ? name : std::string();
}

// Both inner markers are needed: "1.21.1-neoforge-21.1.5" does not contain "-forge-", because an
// "o" and not a dash stands before "forge".
bool is_loader_installation_name(std::string_view name) {
  return name.find("-forge-") != std::string_view::npos || name.find("-neoforge-") != std::string_view::npos ||
         name.starts_with("fabric-loader-") || name.starts_with("quilt-loader-");
}

}  // namespace tarnwick::versions
