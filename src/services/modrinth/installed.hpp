#pragma once
// A profile's installed content as the content services see it: the three categories, files known
// by their key name (the name without ".disabled") and SHA-1 whatever their enabled state.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "services/modrinth/disabled_suffix.hpp"
#include "services/profiles/records.hpp"

namespace tarnwick::modrinth {

// "mods", "resourcepacks", "shaderpacks" (exact) to their folder and Modrinth content type;
// otherwise "Неизвестная категория: <category>. Ожидается mods, resourcepacks или shaderpacks.".
std::expected<std::string_view, std::string> content_category_folder(std::string_view category);
std::expected<std::string_view, std::string> category_to_content_type(std::string_view category);

// Key name to SHA-1 (key names are unique); the map keeps the listing's order of first sight.
struct InstalledHashes {
  std::vector<std::pair<std::string, std::string>> entries;
  void put(std::string key, std::string value);
  const std::string* find(std::string_view key) const;
  bool empty() const { return entries.empty(); }
};
using EnabledStates = std::map<std::string, bool, std::less<>>;

// The files of a content folder that count: regular files (links followed) with UTF-8 names, one
// level deep, in listing order. "Ошибка чтения папки <dir>: …" / "Ошибка чтения записи в <dir>: …".
std::expected<std::vector<std::filesystem::path>, std::string> list_content_files(const std::filesystem::path& dir);

// Empty for a folder that does not exist; the first unreadable file fails the whole scan.
std::expected<InstalledHashes, std::string> hash_content_folder(const std::filesystem::path& dir);
std::expected<EnabledStates, std::string> list_content_enabled_states(const std::filesystem::path& dir);

// A new file of a project that already has files (`copies`, key names) in `folder` takes their place:
// its name is `filename`, with ".disabled" when the first copy is switched off, so the player's
// choice stays.
std::string replacement_name(const std::filesystem::path& folder, const std::vector<std::string>& copies,
                             std::string_view filename);
// Once the new file is in place as `kept`: every copy, in either form, and the other form of `kept`'s
// own name are removed, so the loader finds the project once. The first file that cannot be removed
// fails, naming it ("Не удалось удалить прежний файл <name>: …"); the new file stays.
std::expected<void, std::string> remove_replaced_copies(const std::filesystem::path& folder,
                                                        const std::vector<std::string>& copies, std::string_view kept);

// The profile's config.json (or its ".bak" copy); "config.json сборки не найден" when neither is there.
std::expected<profiles::InstanceConfig, std::string> load_profile_config_checked(const Folders& folders,
                                                                                 std::string_view profile_id);

}  // namespace tarnwick::modrinth
