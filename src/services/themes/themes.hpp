#pragma once
// Custom themes: one folder per theme in "<data>/themes", each with "theme.json" (a ThemeMeta) and
// "style.css". Nothing is kept in memory; every call looks at the folders afresh.
//
// Operations take the launcher's folders; each answers "Не удалось получить папку данных" first when
// the data folder is unknown.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"
#include "platform/opener.hpp"

namespace tarnwick::themes {

// "theme.json": every member optional, absent ones empty.
struct ThemeMeta {
  std::string name;
  std::string author;
  std::string description;
  std::string version;
};
TW_RECORD(ThemeMeta, name, author, description, version)

// One theme as the commands answer it; `name` falls back to the id when the description has none.
struct ThemeInfo {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string version;
  bool operator==(const ThemeInfo&) const = default;
};
TW_RECORD(ThemeInfo, id, name, author, description, version)

// The style sheet of a new theme: two comments, so it styles nothing until edited.
extern const std::string_view css_template;

// A theme id is one plain folder name: not empty, not "." or "..", without "/", "\", ":" or NUL.
bool is_valid_theme_id(std::string_view id);

// The id of a new theme from its display name: letters, digits, space, "-" and "_" kept, the rest
// "-"; trimmed; spaces to "-"; lower-cased; "theme-<random u32>" when empty.
std::string sanitize_theme_id(std::string_view name);
// The id of an imported theme from the archive's file stem: letters, digits and "_" kept, the rest
// "-"; neither trimmed nor lower-cased; the random form when empty.
std::string sanitize_theme_zip_id(std::string_view stem);

// "<data>/themes"; the data folder's error when it is unknown.
std::expected<std::filesystem::path, std::string> themes_dir(const Folders& folders);
// The same, created when needed ("Не удалось создать папку тем: {}").
std::expected<std::filesystem::path, std::string> ensure_themes_dir(const Folders& folders);

// The theme in `folder`, when its name is UTF-8 and it holds both files as regular files. A broken
// description gives empty members.
std::optional<ThemeInfo> read_theme_info(const std::filesystem::path& folder);

// The openers start the system's default handler ("xdg-open" here) and return once it started.
std::expected<std::vector<ThemeInfo>, std::string> list_themes(const Folders& folders);
std::expected<ThemeInfo, std::string> create_empty_theme(const Folders& folders, std::string_view name);
std::expected<void, std::string> delete_theme(const Folders& folders, std::string_view theme_id);
std::expected<std::string, std::string> get_theme_css(const Folders& folders, std::string_view theme_id);
std::expected<void, std::string> save_custom_theme_css(const Folders& folders, std::string_view theme_id,
                                                       std::string_view css);
std::expected<std::string, std::string> get_theme_dir(const Folders& folders, std::string_view theme_id);
std::expected<void, std::string> open_themes_folder(const Folders& folders, const platform::Opener& opener);
std::expected<void, std::string> open_theme_css_file(const Folders& folders, std::string_view theme_id,
                                                     const platform::Opener& opener);

// Whether the id is valid and names an installed theme. Changes nothing, never fails.
bool theme_is_installed(const Folders& folders, std::string_view theme_id);

// The start-up step: copies the themes shipped in "<resource_dir>/themes" that the data folder does
// not have yet ("theme.json", "style.css" and "README.txt" only). Existing themes are never touched.
// Silent on every failure.
void init_themes(const Folders& folders, const std::filesystem::path& resource_dir);

}  // namespace tarnwick::themes
