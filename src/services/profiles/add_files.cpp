/*
 * Copies files the player chose into one category folder, of a profile or of a modpack. Both
 * public functions settle a base folder and hand it to copy_into with their own error texts, so
 * the copying rules are the same for the two. The category is checked before a folder is made,
 * then the sources are taken in the given order. The first failed copy ends the call, and the
 * files copied before it stay.
 */
#include "services/profiles/add_files.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/text.hpp"
#include "services/profiles/content.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace fsys = std::filesystem;

namespace {

// The texts that differ between the two commands.
struct Texts {
  // Takes one value, the category as the caller gave it; create_failed takes two, the category's
  // folder name and then the system's error text.
  std::string_view unknown_category;
  std::string_view create_failed;
};
constexpr Texts profile_texts{
    "Неизвестная категория контента сборки: {}. Ожидается mod, resourcepack или shader.",
    "Не удалось создать папку '{}' для сборки: {}",
};
constexpr Texts modpack_texts{
    "Неизвестный тип контента сборки: {}. Ожидается mod, resourcepack или shader.",
    "Не удалось создать папку сборки '{}': {}",
};

// The file name a chosen path ends in: its last component, trailing separators and "." parts left
// aside; none for a root, for ".." and for a name that is not UTF-8.
std::optional<std::string> chosen_file_name(const fsys::path& path) {
  // A trailing separator yields an empty last part: "mods/a.jar/" splits into "mods", "a.jar" and
  // "", and a.jar is kept. For "/" the kept part is the root itself, which the test after the loop
  // turns away.
  std::optional<fsys::path> last;
  for (const fsys::path& part : path)
    if (!part.empty() && part != ".") last = part;
  if (!last || last->has_root_directory() || *last == "..") return std::nullopt;
  std::string name = last->native();
  if (!text::is_valid_utf8(name)) return std::nullopt;
  return name;
}

bool exists_at(const std::string& path) {
  // A path holding NUL would be cut short by the system and name some other file.
  if (path.find('\0') != std::string::npos) return false;
  // status follows links, so a link whose target is gone counts as nothing there and copy_into
  // passes over it.
  std::error_code ec;
  (void)fsys::status(path, ec);
  return !ec;
}

std::expected<void, std::string> copy_into(const fsys::path& base, std::string_view category, const Texts& texts,
                                           const std::vector<std::string>& files) {
  auto dir = content_category_dir(category);
  if (!dir) return std::unexpected(text::fill(texts.unknown_category, category));
  const fsys::path target = base / std::string(*dir);
  std::error_code ec;
  fsys::create_directories(target, ec);
  if (ec) return std::unexpected(text::fill(texts.create_failed, *dir, ec.message()));

  for (const std::string& source : files) {
    if (!exists_at(source)) continue;
    const std::optional<std::string> name = chosen_file_name(source);
    if (!name) continue;
    // The name is a single component, so the destination lies directly in target; of two sources
    // with the same name, the later one's content remains.
    const fsys::path destination = target / *name;
    fsys::create_directories(destination.parent_path(), ec);
    if (ec) return std::unexpected(text::fill("Не удалось создать папку для файла сборки: {}", ec.message()));
    if (auto copy_ec = copy_file_replacing(source, destination))
      return std::unexpected(text::fill("Не удалось скопировать файл сборки {}: {}", quoted_path(source), copy_ec.message()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> add_profile_files(const Folders& folders, std::string_view id,
                                                   std::string_view category, const std::vector<std::string>& files) {
  if (files.empty()) return {};
  auto profile = existing_profile_dir(folders, id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return copy_into(*profile, category, profile_texts, files);
}

std::expected<void, std::string> import_modpack_files(const Folders& folders, std::string_view modpack_id,
                                                      std::string_view category, const std::vector<std::string>& files) {
  if (files.empty()) return {};
  auto game = settings::game_dir(folders);
  if (!game) return std::unexpected(std::move(game.error()));
  // The modpack's folder need not exist, since copy_into creates it, so the id is judged by its
  // form alone.
  if (!settings::is_plain_folder_name(modpack_id) || modpack_id.find('\0') != std::string_view::npos)
    return std::unexpected(text::fill("Некорректное имя сборки: {}", modpack_id));
  return copy_into(*game / "modpacks" / std::string(modpack_id), category, modpack_texts, files);
}

}  // namespace tarnwick::profiles
