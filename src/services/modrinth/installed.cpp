/*
 * Lists, hashes and reads the on/off state of a profile's content files, and helps swap a
 * project's old file for a new one. Files are keyed by name without ".disabled", so switching one
 * on or off does not change its key. In a swap, replacement_name has to run while the old copies
 * are still on disk, because it reads their state there, and remove_replaced_copies only after the
 * new file is in place.
 */
#include "services/modrinth/installed.hpp"

#include <system_error>

#include "core/fs_faults.hpp"
#include "core/hashing.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/profiles/config_store.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::modrinth {

namespace stdfs = std::filesystem;

namespace {

// One row per category, shared by both lookups below. The views point at string literals, so what
// the lookups return stays valid for the whole run.
struct CategoryRow {
  std::string_view category, folder, content_type;
};
constexpr CategoryRow category_rows[] = {
    {"mods", "mods", "mod"},
    {"resourcepacks", "resourcepacks", "resourcepack"},
    {"shaderpacks", "shaderpacks", "shader"},
};

std::expected<const CategoryRow*, std::string> category_row(std::string_view category) {
  for (const auto& row : category_rows)
    if (row.category == category) return &row;
  return std::unexpected(str_cat("Неизвестная категория: ", category, ". Ожидается mods, resourcepacks или shaderpacks."));
}

}  // namespace

std::expected<std::string_view, std::string> content_category_folder(std::string_view category) {
  auto row = category_row(category);
  if (!row) return std::unexpected(std::move(row.error()));
  return (*row)->folder;
}

std::expected<std::string_view, std::string> category_to_content_type(std::string_view category) {
  auto row = category_row(category);
  if (!row) return std::unexpected(std::move(row.error()));
  return (*row)->content_type;
}

// A repeated key keeps its place and takes the new value: if "a.jar" and "a.jar.disabled" are both
// present they share the key "a.jar", and the one listed later gives the hash.
void InstalledHashes::put(std::string key, std::string value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries.emplace_back(std::move(key), std::move(value));
}

// The pointer goes into the vector, so a later put may invalidate it.
const std::string* InstalledHashes::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

std::expected<std::vector<stdfs::path>, std::string> list_content_files(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(str_cat("Ошибка чтения папки ", dir.string(), ": ", ec.message()));
  std::vector<stdfs::path> files;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(str_cat("Ошибка чтения записи в ", dir.string(), ": ", ec.message()));
    // A separate code, so an entry whose type cannot be read is skipped without ending the
    // listing.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (!text::is_valid_utf8(it->path().filename().native())) continue;
    files.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // check; the error is caught here.
  if (ec) return std::unexpected(str_cat("Ошибка чтения записи в ", dir.string(), ": ", ec.message()));
  return files;
}

std::expected<InstalledHashes, std::string> hash_content_folder(const stdfs::path& dir) {
  std::error_code ec;
  // A path that is not a directory gives an empty result here, whereas list_content_enabled_states
  // reports an error for a missing folder.
  if (!stdfs::is_directory(dir, ec)) return InstalledHashes{};
  auto files = list_content_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));
  InstalledHashes out;
  for (const auto& f : *files) {
    auto sha1 = hashing::compute_file_sha1(f);
    if (!sha1) return std::unexpected(std::move(sha1.error()));
    out.put(strip_disabled_suffix(f.filename().native()), std::move(*sha1));
  }
  return out;
}

std::expected<EnabledStates, std::string> list_content_enabled_states(const stdfs::path& dir) {
  auto files = list_content_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));
  EnabledStates out;
  for (const auto& f : *files) {
    const std::string name = f.filename().native();
    out.insert_or_assign(strip_disabled_suffix(name), !has_disabled_suffix(name));
  }
  return out;
}

std::string replacement_name(const stdfs::path& folder, const std::vector<std::string>& copies,
                             std::string_view filename) {
  std::string name(filename);
  if (copies.empty()) return name;
  std::error_code ec;
  // The enabled form is looked for first, so when both forms exist the new file is enabled. With
  // copies {"old.jar"} and only "old.jar.disabled" on disk, "new.jar" becomes "new.jar.disabled".
  const bool enabled = stdfs::is_regular_file(folder / copies.front(), ec);
  const bool disabled = !enabled && stdfs::is_regular_file(folder / (copies.front() + std::string(disabled_suffix)), ec);
  if (disabled && !has_disabled_suffix(name)) name += disabled_suffix;
  return name;
}

std::expected<void, std::string> remove_replaced_copies(const stdfs::path& folder,
                                                        const std::vector<std::string>& copies, std::string_view kept) {
  const std::string kept_key = strip_disabled_suffix(kept);
  std::vector<std::string> keys = copies;
  // The other form of the new file is a leftover too: keeping "new.jar" also removes
  // "new.jar.disabled".
  keys.push_back(kept_key);
  for (const auto& key : keys) {
    for (const std::string& name : {key, key + std::string(disabled_suffix)}) {
      // `copies` may contain the new file's own name, when an update keeps the file name; without
      // this test the new file would be deleted.
      if (name == kept) continue;
      const stdfs::path p = folder / name;
      std::error_code ec;
      // Links are not followed, so a link is removed itself, even a dangling one. Names that are
      // not there and directories are passed over.
      const auto st = stdfs::symlink_status(p, ec);
      if (!stdfs::exists(st) || stdfs::is_directory(st)) continue;
      // An error from the fault check stands in for the removal, which is then not attempted.
      if (auto f = fs::faults::check(fs::faults::Op::remove, p)) ec = f;
      else stdfs::remove(p, ec);
      if (ec) return std::unexpected(str_cat("Не удалось удалить прежний файл ", name, ": ", ec.message()));
    }
  }
  return {};
}

std::expected<profiles::InstanceConfig, std::string> load_profile_config_checked(const Folders& folders,
                                                                                 std::string_view profile_id) {
  auto dir = settings::resolve_profile_dir(folders, profile_id);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::error_code ec;
  // Either file is enough to go on; the reader is given the config.json path even when only the
  // ".bak" exists.
  if (!stdfs::is_regular_file(*dir / "config.json", ec) && !stdfs::is_regular_file(*dir / "config.json.bak", ec)) {
    return std::unexpected(std::string("config.json сборки не найден"));
  }
  return profiles::read_instance_config(*dir / "config.json");
}

}  // namespace tarnwick::modrinth
