/*
 * Lists, switches, deletes and reorders the files of a profile's content folders. Nothing is kept
 * in memory between calls: whether an item is on is worked out afresh from its file name, the pack
 * list in options.txt and the shader settings. Most operations open the category's folder first,
 * look the file up under its plain or ".disabled" name, change the file, and then bring the list
 * or settings in line. That order matters, because a failed rename or removal then leaves the
 * settings untouched. Failures come back as texts for the user.
 */
#include "services/profiles/content.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/modrinth/disabled_suffix.hpp"
#include "services/profiles/options_files.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::profiles {
namespace fsys = std::filesystem;
using modrinth::has_disabled_suffix;
using modrinth::strip_disabled_suffix;

namespace {

constexpr std::string_view file_not_found = "Файл не найден в сборке";
constexpr std::string_view name_taken = "Файл с таким именем уже существует";

enum class Category { mods, resourcepacks, shaderpacks };

// Takes a folder name as content_category_dir returns it, not the user's word. Whatever is not one
// of the first two counts as shader packs, so a new category needs its own line here or it would
// be handled as shaders.
Category category_of(std::string_view dir) {
  if (dir == "mods") return Category::mods;
  if (dir == "resourcepacks") return Category::resourcepacks;
  return Category::shaderpacks;
}

// The profile path stays beside the content folder because options.txt and the shader settings are
// reached from the profile. The profile was found to exist, but the content folder may still be
// missing.
struct ContentFolder {
  fsys::path profile;
  fsys::path folder;
  Category category;
};

// The profile folder, which must exist, and its folder for the category word.
std::expected<ContentFolder, std::string> open_content_folder(const Folders& folders, std::string_view id,
                                                              std::string_view category) {
  auto profile = existing_profile_dir(folders, id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  auto dir = content_category_dir(category);
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Built before the profile path is moved into the result; after that move `*profile` could no
  // longer be joined with the folder name.
  fsys::path folder = *profile / std::string(*dir);
  return ContentFolder{std::move(*profile), std::move(folder), category_of(*dir)};
}

// The names of the regular files directly in `folder` (links to files count) whose names are UTF-8,
// in listing order.
std::expected<std::vector<std::string>, std::string> content_file_names(const fsys::path& folder) {
  std::error_code ec;
  fsys::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(text::fill("Ошибка чтения папки сборки: {}", ec.message()));
  std::vector<std::string> names;
  // A failed step turns the iterator into the end iterator, so the loop just stops. The check of
  // `ec` after the loop is what makes this an error instead of a list that is silently too short.
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Has its own error code, so that an entry whose type cannot be read, such as a broken link,
    // is skipped without ending the whole listing.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().native();
    if (text::is_valid_utf8(name)) names.push_back(std::move(name));
  }
  if (ec) return std::unexpected(text::fill("Ошибка чтения файла сборки: {}", ec.message()));
  return names;
}

// Follows links and accepts any file type. A missing path sets the error code as well, so it gives
// false just like a path that may not be looked at.
bool status_readable(const fsys::path& p) {
  std::error_code ec;
  (void)fsys::status(p, ec);
  return !ec;
}

// The file name to use for a found file: its own name, or the name asked for when its own is not UTF-8.
std::string found_name(const fsys::path& found, std::string_view asked) {
  // The result goes into lists and settings as text, which is why a name that is not UTF-8 gives
  // way to the one the caller asked with.
  std::string name = found.filename().native();
  return text::is_valid_utf8(name) ? name : std::string(asked);
}

// Compares bytes, not letters of a language: "Zoom.jar" comes before "apple.jar".
bool by_name(const ProfileItem& a, const ProfileItem& b) { return a.name < b.name; }

void sort_items_enabled_first(std::vector<ProfileItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const ProfileItem& a, const ProfileItem& b) {
    if (a.enabled != b.enabled) return a.enabled;
    return a.name < b.name;
  });
}

// Where an item stands in the pack list: the index of the first entry that names it.
std::optional<std::size_t> pack_position(const std::vector<std::string>& list, std::string_view name) {
  // When a pack is listed twice, the lower index counts.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (resource_pack_entry_file(list[i]) == name) return i;
  return std::nullopt;
}

// Enabled packs first, the pack of the last list entry at the top; then the disabled ones by name.
void sort_items_by_pack_order(std::vector<ProfileItem>& items, const std::vector<std::string>& list) {
  // Without a list there is no order to show, so enabled and disabled packs are sorted together by
  // name.
  if (list.empty()) {
    std::stable_sort(items.begin(), items.end(), by_name);
    return;
  }
  auto split = std::stable_partition(items.begin(), items.end(), [](const ProfileItem& i) { return i.enabled; });
  // Each enabled pack is paired with its list position once, so the comparison below need not
  // search the list again each time.
  std::vector<std::pair<std::optional<std::size_t>, ProfileItem>> enabled;
  for (auto it = items.begin(); it != split; ++it) enabled.emplace_back(pack_position(list, it->name), *it);
  std::stable_sort(enabled.begin(), enabled.end(), [](const auto& x, const auto& y) {
    // A later entry stands higher: of two packs at positions 1 and 4, the one at 4 comes first.
    // Packs with a position go before those without, and the latter are ordered by name.
    if (x.first && y.first) return *x.first > *y.first;
    if (x.first || y.first) return x.first.has_value();
    return x.second.name < y.second.name;
  });
  std::stable_sort(split, items.end(), by_name);
  // `enabled` holds exactly as many items as stand before `split`, so writing it back cannot reach
  // the disabled items sorted just above.
  for (std::size_t i = 0; i < enabled.size(); ++i) items[i] = std::move(enabled[i].second);
}

// The list to edit when one pack changes. Without a list every pack that is not ".disabled" shows
// as enabled; a list holding only the changed pack would turn all the others off. So an empty list
// is first filled with the other packs shown as enabled, in the order shown.
std::expected<std::vector<std::string>, std::string> pack_list_to_edit(const ContentFolder& cf,
                                                                       std::string_view changed) {
  auto list = read_resource_pack_order(cf.profile / "options.txt");
  // A failed read and a list with entries both go back unchanged; the filling below is for an
  // empty list alone.
  if (!list || !list->empty()) return list;
  auto names = content_file_names(cf.folder);
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<std::string> shown;
  // The changed pack is left out because the caller adds or removes it afterwards.
  for (auto& name : *names)
    if (!has_disabled_suffix(name) && name != changed) shown.push_back(std::move(name));
  // A folder listing comes in no fixed order, so the names are sorted to give the same list each
  // time.
  std::stable_sort(shown.begin(), shown.end());
  return rebuild_resource_pack_order(*list, shown);
}

// Renames `from` to `to` unless they are the same path; a taken name is refused.
std::expected<void, std::string> rename_item(const fsys::path& from, const fsys::path& to, std::string_view verb) {
  // Switching an item to the state its name already shows succeeds here. Without this line the
  // next check would find the file itself and report its name as taken.
  if (from == to) return {};
  // Must come before the rename, which on POSIX systems silently replaces an existing file.
  if (fs::path_exists_no_follow(to)) return std::unexpected(std::string(name_taken));
  std::error_code ec;
  fsys::rename(from, to, ec);
  if (ec) return std::unexpected(text::fill("Не удалось {} файл {}: {}", verb, quoted_path(from), ec.message()));
  return {};
}

void append_escape(std::string& out, unsigned value, bool as_byte) {
  char buf[16];
  if (as_byte) std::snprintf(buf, sizeof buf, "\\x%02X", value);
  else std::snprintf(buf, sizeof buf, "\\u{%x}", value);
  out += buf;
}

}  // namespace

std::expected<fsys::path, std::string> existing_profile_dir(const Folders& folders, std::string_view id) {
  auto profile = settings::resolve_profile_dir(folders, id);
  if (!profile) return profile;
  // A resolved path is not taken as proof that the folder is there, so its status is read as well.
  if (!status_readable(*profile)) return std::unexpected(std::string(settings::profile_not_found_error));
  return profile;
}

// The views returned point to string literals and stay valid for the whole run.
std::expected<std::string_view, std::string> content_category_dir(std::string_view category) {
  if (category == "mod" || category == "mods") return "mods";
  if (category == "resourcepack" || category == "resourcepacks") return "resourcepacks";
  if (category == "shader" || category == "shaderpack" || category == "shaderpacks") return "shaderpacks";
  return std::unexpected(text::fill("Неизвестная категория контента: {}. Ожидается mod, resourcepack или shader.", category));
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 4 is given because a view made from the bare literal would end at the NUL and leave
  // it out of the search.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::optional<fsys::path> find_content_file(const fsys::path& folder, std::string_view name) {
  if (!is_plain_file_name(name)) return std::nullopt;
  const std::string base = strip_disabled_suffix(name);
  // With only "a.jar.disabled" on disk, asking for "a.jar" fails on the first two candidates and
  // finds the third. When both files exist, the exact name asked for wins.
  for (const std::string& candidate : {std::string(name), base, base + std::string(modrinth::disabled_suffix)}) {
    // Checked again because stripping can leave a name that is no longer plain: "..disabled"
    // becomes ".", which would mean the folder itself.
    if (!is_plain_file_name(candidate)) continue;
    fsys::path p = folder / candidate;
    if (fs::is_regular_file(p)) return p;
  }
  return std::nullopt;
}

std::string quoted_path(const fsys::path& path) {
  const std::string& s = path.native();
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // A well-formed sequence is kept, except the C1 controls (U+0080 to U+009F, "\xC2\x80" to
      // "\xC2\x9F"); a stray byte is shown as "\xNN".
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (len > 1 && i + len <= s.size() && text::is_valid_utf8(std::string_view(s).substr(i, len))) {
        const auto second = static_cast<unsigned char>(s[i + 1]);
        if (c == 0xC2 && second < 0xA0) append_escape(out, second, false);
        else out.append(s, i, len);
        i += len;
      } else {
        // One byte is escaped and reading resumes at the next, so good text after a broken
        // sequence survives: E2 followed by "ab" gives "\xE2ab".
        append_escape(out, c, true);
        ++i;
      }
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) append_escape(out, c, false);
        else out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

// Reads the category's settings first, then turns each file into an item and sorts in the manner
// of that category. If the settings cannot be read the call fails, since the enabled flags would
// otherwise be guesses.
std::expected<std::vector<ProfileItem>, std::string> list_profile_items(const Folders& folders, std::string_view id,
                                                                        std::string_view category) {
  auto cf = open_content_folder(folders, id, category);
  if (!cf) return std::unexpected(std::move(cf.error()));
  // A profile without this content folder has an empty list, which is not an error.
  if (!status_readable(cf->folder)) return std::vector<ProfileItem>();

  std::vector<std::string> packs;
  bool options_exists = false;
  ShaderChoice shader;
  if (cf->category == Category::resourcepacks) {
    auto list = read_resource_pack_order(cf->profile / "options.txt");
    if (!list) return std::unexpected(std::move(list.error()));
    packs = std::move(*list);
    options_exists = fs::is_regular_file(cf->profile / "options.txt");
  } else if (cf->category == Category::shaderpacks) {
    auto choice = read_active_shader_pack(cf->profile);
    if (!choice) return std::unexpected(std::move(choice.error()));
    shader = std::move(*choice);
  }
  // Needs both the switch and a name. The loop tests it before it dereferences `shader.name`, so
  // the order of the conditions there must stay.
  const bool shaders_on = shader.enabled && shader.name.has_value();

  auto names = content_file_names(cf->folder);
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<ProfileItem> items;
  items.reserve(names->size());
  for (const std::string& file : *names) {
    const bool disabled = has_disabled_suffix(file);
    // The suffix is dropped from the name, so "a.jar" and "a.jar.disabled" side by side give two
    // items named "a.jar", one on and one off.
    ProfileItem item{strip_disabled_suffix(file), false};
    switch (cf->category) {
      case Category::mods: item.enabled = !disabled; break;
      case Category::resourcepacks:
        item.enabled = !disabled && is_resource_pack_listed(packs, item.name, options_exists);
        break;
      case Category::shaderpacks: item.enabled = !disabled && shaders_on && item.name == *shader.name; break;
    }
    items.push_back(std::move(item));
  }

  switch (cf->category) {
    case Category::mods: std::stable_sort(items.begin(), items.end(), by_name); break;
    case Category::resourcepacks: sort_items_by_pack_order(items, packs); break;
    case Category::shaderpacks: sort_items_enabled_first(items); break;
  }
  return items;
}

// Mods are switched by renaming alone, resource packs by renaming and then editing the list,
// shader packs mainly through the shader settings.
std::expected<void, std::string> set_profile_item_enabled(const Folders& folders, std::string_view id,
                                                          std::string_view category, std::string_view filename,
                                                          bool enabled) {
  auto cf = open_content_folder(folders, id, category);
  if (!cf) return std::unexpected(std::move(cf.error()));
  const std::optional<fsys::path> current = find_content_file(cf->folder, filename);
  if (!current) return std::unexpected(std::string(file_not_found));
  const std::string base = strip_disabled_suffix(found_name(*current, filename));

  if (cf->category == Category::shaderpacks) {
    if (!enabled) {
      auto choice = read_active_shader_pack(cf->profile);
      if (!choice) return std::unexpected(std::move(choice.error()));
      // Switching off a pack that is not the chosen one changes nothing and succeeds; the same
      // goes when no pack is chosen at all.
      if (choice->name != base) return {};
      // The name stays stored with the switch off, and the file is not renamed.
      return set_active_shader_pack(cf->profile, ShaderChoice{base, false});
    }
    // The rename comes first, so a pack whose file could not get its plain name back is not made
    // the active one.
    if (auto renamed = rename_item(*current, cf->folder / strip_disabled_suffix(base), "включить"); !renamed)
      return renamed;
    return set_active_shader_pack(cf->profile, ShaderChoice{base, true});
  }

  // For base "a.jar" the target is "a.jar" when switching on and "a.jar.disabled" when switching
  // off.
  std::string target = strip_disabled_suffix(base);
  if (!enabled) target += modrinth::disabled_suffix;
  if (auto renamed = rename_item(*current, cf->folder / target, enabled ? "включить" : "отключить"); !renamed)
    return renamed;
  if (cf->category != Category::resourcepacks) return {};

  // Runs after the rename, so the folder is read with the new name in place. If this part fails
  // the rename stays; a repeated call then skips the rename and tries the list again.
  auto list = pack_list_to_edit(*cf, base);
  if (!list) return std::unexpected(std::move(list.error()));
  return save_resource_pack_order(cf->profile, enabled ? add_resource_pack_entry(std::move(*list), base)
                                                       : remove_resource_pack_entry(*list, base));
}

std::expected<void, std::string> delete_item(const Folders& folders, std::string_view id, std::string_view category,
                                             std::string_view filename) {
  auto cf = open_content_folder(folders, id, category);
  if (!cf) return std::unexpected(std::move(cf.error()));
  const std::optional<fsys::path> path = find_content_file(cf->folder, filename);
  // A file that is already gone counts as deleted, and the settings are not looked at.
  if (!path) return {};
  std::error_code ec;
  // Removes a link itself and not the file it leads to.
  fsys::remove(*path, ec);
  if (ec) return std::unexpected(text::fill("Не удалось удалить файл {}: {}", quoted_path(*path), ec.message()));

  if (cf->category == Category::shaderpacks) return deactivate_shader_if_active(cf->profile, filename);
  if (cf->category == Category::resourcepacks) {
    auto list = read_resource_pack_order(cf->profile / "options.txt");
    if (!list) return std::unexpected(std::move(list.error()));
    auto kept = remove_resource_pack_entry(*list, filename);
    // Writes only when an entry was really dropped, so deleting an unlisted pack leaves
    // options.txt as it is.
    if (kept != *list) return save_resource_pack_order(cf->profile, kept);
  }
  return {};
}

// Checks the whole order before options.txt is read or written, so one bad name leaves the stored
// order unchanged.
std::expected<void, std::string> reorder_profile_resource_packs(const Folders& folders, std::string_view id,
                                                                const std::vector<std::string>& ordered_names) {
  auto profile = existing_profile_dir(folders, id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  std::error_code ec;
  const fsys::path packs = *profile / "resourcepacks";
  if (!fsys::is_directory(packs, ec)) return std::unexpected(std::string("Папка resourcepacks не найдена"));

  // The views point into `ordered_names`, which outlives the set.
  std::set<std::string_view> seen;
  for (const std::string& name : ordered_names) {
    if (!seen.insert(name).second) return std::unexpected(text::fill("Повторяющийся ресурспак в порядке: {}", name));
    const std::optional<fsys::path> found = find_content_file(packs, name);
    if (!found) return std::unexpected(text::fill("Ресурспак не найден: {}", name));
    // The lookup also accepts the ".disabled" file, so the name found is tested, not the one
    // given: "a.zip" is refused when only "a.zip.disabled" exists.
    if (has_disabled_suffix(found_name(*found, name)))
      return std::unexpected(text::fill("Нельзя менять порядок отключённого ресурспака: {}", name));
  }

  const fsys::path options = *profile / "options.txt";
  auto list = read_resource_pack_order(options);
  if (!list) return std::unexpected(std::move(list.error()));
  return write_resource_pack_order(options, rebuild_resource_pack_order(*list, ordered_names));
}

}  // namespace tarnwick::profiles
