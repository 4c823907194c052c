/*
 * Turns the start-up folders and the current settings into concrete paths, and finds a profile's
 * folder from its id. The game folder is worked out from get_settings on each call, and the
 * versions, libraries and instances helpers add one name to it. Profile lookup first tries the id
 * as a folder name, which costs a single check, and only then scans the instances folder, reading
 * configs until one carries the id.
 */
#include "services/settings/folders.hpp"

#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/profiles/records.hpp"
#include "services/settings/files.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

std::expected<fsys::path, std::string> launcher_data_dir(const Folders& folders) {
  if (folders.data.empty()) return std::unexpected(std::string(unknown_data_folder_error));
  return folders.data;
}

std::expected<fsys::path, std::string> resolve_game_dir(const Folders& folders, std::optional<std::string_view> custom) {
  if (custom) {
    const std::string_view trimmed = text::trim(*custom);
    // A value given here works even when the data folder is unknown; only the default below needs
    // it. " /games/x " gives "/games/x", while "  " falls through to the default.
    if (!trimmed.empty()) return fsys::path(std::string(trimmed));
  }
  if (folders.data.empty()) return std::unexpected(std::string("Не удалось получить системную папку данных"));
  return folders.data / "game";
}

std::expected<fsys::path, std::string> game_dir(const Folders& folders) {
  const Settings s = get_settings(folders);
  // The view points into the local `s`, which is fine because the result is built as a path of its
  // own before `s` goes away.
  if (s.game_directory) return resolve_game_dir(folders, std::string_view(*s.game_directory));
  return resolve_game_dir(folders, std::nullopt);
}

std::expected<fsys::path, std::string> game_versions_dir(const Folders& folders) {
  return joined(game_dir(folders), "versions");
}

std::expected<fsys::path, std::string> game_libraries_dir(const Folders& folders) {
  return joined(game_dir(folders), "libraries");
}

std::expected<fsys::path, std::string> instances_dir(const Folders& folders) {
  return joined(game_dir(folders), "instances");
}

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 4 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

namespace {

bool is_file(const fsys::path& p) {
  std::error_code ec;
  return fsys::is_regular_file(p, ec);
}

std::optional<std::string> parsed_id(const std::string& text) {
  if (auto rec = json::from_text<profiles::InstanceConfig>(text)) return std::move(rec->id);
  return std::nullopt;
}

// Whether the text can hold `id` at all: without escapes the id must stand in it literally. This
// spares parsing the configs of every other profile while scanning.
bool may_carry(const std::string& text, std::string_view id) {
  return text.find('\\') != std::string::npos || text.find(id) != std::string::npos;
}

// Whether a profile folder's config carries `id`: config.json decides when it is usable (readable,
// not blank, parses), else its ".bak" copy.
bool carries_id(const fsys::path& folder, std::string_view id) {
  const fsys::path config = folder / "config.json";
  const fsys::path backup = backup_path_of(config);
  if (!is_file(config) && !is_file(backup)) return false;
  const std::optional<std::string> main = fs::read_usable_text(config);
  if (main && may_carry(*main, id)) {
    // Once config.json parses, its id is final, even when it differs and the copy would match.
    // Only a failed parse goes on to the copy below.
    if (auto found = parsed_id(*main)) return *found == id;
  } else if (main) {
    // config.json cannot carry the id; the copy matters only when config.json does not parse.
    const std::optional<std::string> bak = fs::read_usable_text(backup);
    // The cheap text checks on the copy come first. config.json is parsed only when the copy might
    // match, and if it parses, its own id counts and the answer is no.
    if (!bak || !may_carry(*bak, id) || parsed_id(*main)) return false;
    auto found = parsed_id(*bak);
    return found && *found == id;
  }
  const std::optional<std::string> bak = fs::read_usable_text(backup);
  if (!bak || !may_carry(*bak, id)) return false;
  auto found = parsed_id(*bak);
  return found && *found == id;
}

}  // namespace

std::expected<fsys::path, std::string> resolve_profile_dir_in(const fsys::path& instances, std::string_view id) {
  std::error_code ec;
  // Remembers instances/<id> even when it is not there, so that a failed search can still answer
  // with it. Callers that need a real folder must check, as set_profile_java_settings does.
  std::optional<fsys::path> candidate;
  if (is_plain_folder_name(id)) {
    candidate = instances / std::string(id);
    if (fsys::is_directory(*candidate, ec)) return *candidate;
  }
  const auto not_found = [&]() -> std::expected<fsys::path, std::string> {
    if (candidate) return *candidate;
    return std::unexpected(std::string(profile_not_found_error));
  };
  // With no instances folder there is nothing to scan, which counts as not found rather than as a
  // read error.
  if (!fsys::is_directory(instances, ec)) return not_found();

  fsys::directory_iterator it(instances, ec);
  if (ec) return std::unexpected("Ошибка чтения папки instances: " + ec.message());
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected("Ошибка чтения entry instances: " + ec.message());
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    // Folders with the work prefix are passed over here even if their config carries the id.
    if (it->path().filename().native().starts_with(profiles::work_folder_prefix)) continue;
    // The first match wins. Directory order is unspecified, so when two configs carry the same id,
    // which folder is returned is not fixed.
    if (carries_id(it->path(), id)) return it->path();
  }
  if (ec) return std::unexpected("Ошибка чтения entry instances: " + ec.message());
  return not_found();
}

std::expected<fsys::path, std::string> resolve_profile_dir(const Folders& folders, std::string_view id) {
  auto instances = instances_dir(folders);
  if (!instances) return std::unexpected(instances.error());
  return resolve_profile_dir_in(*instances, id);
}

}  // namespace tarnwick::settings
