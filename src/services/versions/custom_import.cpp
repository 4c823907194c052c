/*
 * Imports a version description from a JSON file the user picked, with an optional jar. The file's
 * name, not its contents, gives the id, which then names the version's folder, its JSON, the
 * marker's text and the jar. The name and the description are checked before any folder is made,
 * so a refused JSON leaves the game folders untouched. Importing the same name again replaces the
 * earlier files one by one.
 */
#include "services/versions/custom_import.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/versions/installed.hpp"
#include "services/versions/version_detail.hpp"
#include "services/versions/version_folders.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::versions {

namespace fsys = std::filesystem;

namespace {

// Only the last extension is dropped: "1.20.1.json" gives "1.20.1". A stem made of dots alone is
// refused because it would act as a path: "...json" gives "..", the parent folder.
std::optional<std::string> id_from_file_name(const fsys::path& json) {
  const std::string name = json.filename().string();
  if (name.empty() || !text::is_valid_utf8(name)) return std::nullopt;
  const std::string stem = fsys::path(name).stem().string();
  std::string id(text::trim(stem));
  if (id.empty() || id.find_first_not_of('.') == std::string::npos || !is_plain_version_id(id)) return std::nullopt;
  return id;
}

// The new bytes go beside the file and are renamed over it: a failed import leaves an earlier
// description, marker or jar whole.
std::expected<void, std::string> write_whole(const fsys::path& path, std::string_view bytes) {
  if (auto ec = profiles::replace_file_contents(path, bytes)) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> copy_replacing(const fsys::path& from, const fsys::path& to) {
  if (auto ec = profiles::copy_file_replacing(from, to)) return std::unexpected(ec.message());
  return {};
}

}  // namespace

std::expected<std::string, std::string> import_custom_version(const Folders& folders, std::string_view json_path,
                                                              std::optional<std::string_view> jar_path) {
  const fsys::path json(json_path);
  if (!fs::path_exists(json)) return std::unexpected(text::fill("Файл version.json не найден: {}", json_path));
  auto id = id_from_file_name(json);
  if (!id) return std::unexpected(std::string("Не удалось определить id версии из имени JSON-файла"));
  // A custom version under a loader profile's name would share that profile's folder, so such
  // names are turned away.
  if (is_loader_installation_name(*id))
    return std::unexpected(std::string("Имя версии не должно совпадать с профилем mod loader"));
  // The text is read once and kept, so that what is parsed here is also what gets written below,
  // even if the source file changes in between.
  auto text = fs::read_utf8_file(json);
  if (!text) return std::unexpected(text::fill("Не удалось прочитать JSON: {}", text.error()));
  auto detail = parse_version_detail(*text);
  if (!detail) return std::unexpected(text::fill("Некорректный JSON версии Minecraft: {}", detail.error()));
  // The parent's description is looked up as versions/<parent>/<parent>.json when the version starts.
  if (detail->inheritsFrom && !is_plain_version_id(*detail->inheritsFrom))
    return std::unexpected(text::fill(bad_version_id_error, *detail->inheritsFrom));
  auto dirs = game_folders(folders);
  if (!dirs) return std::unexpected(std::move(dirs.error()));

  const fsys::path dir = dirs->versions / *id;
  std::error_code ec;
  // An existing folder is not an error, which is what allows a repeated import.
  fsys::create_directories(dir, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку версии: {}", ec.message()));
  if (auto copied = write_whole(dir / (*id + ".json"), *text); !copied)  // the bytes read and checked
    return std::unexpected(text::fill("Не удалось скопировать JSON: {}", copied.error()));
  // The marker sets the folder apart as a custom version and is written only after the description
  // is in place.
  if (auto marked = write_whole(dir / ".custom", *id); !marked)
    return std::unexpected(text::fill("Не удалось записать маркер кастомной версии: {}", marked.error()));
  if (jar_path) {
    const fsys::path jar(*jar_path);
    if (!fs::path_exists(jar)) return std::unexpected(text::fill("JAR не найден: {}", *jar_path));
    // The jar goes to the game folder, not the version's own, and that folder may not exist yet.
    fsys::create_directories(dirs->game, ec);
    if (ec) return std::unexpected(text::fill("Не удалось создать папку игры: {}", ec.message()));
    if (auto copied = copy_replacing(jar, dirs->game / (*id + ".jar")); !copied)
      return std::unexpected(text::fill("Не удалось скопировать JAR: {}", copied.error()));
  }
  // The caller gets the trimmed id, which can differ from the file name's stem by surrounding
  // spaces.
  return *id;
}

}  // namespace tarnwick::versions
