#pragma once
// Custom themes: one folder per theme in "<data>/themes", each with "theme.json" (a ThemeMeta) and
// "style.css". Nothing is kept in memory; every call looks at the folders afresh.
//
// Operations take the launcher data folder; the command layer answers that folder's error itself.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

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

// Opens a folder or file with the system's default handler and returns once the handler started
// (the command layer passes the platform opener, "xdg-open" here).
using Opener = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

// A theme id is one plain folder name: not empty, not "." or "..", without "/", "\", ":" or NUL.
bool is_valid_theme_id(std::string_view id);

// The id of a new theme from its display name: letters, digits, space, "-" and "_" kept, the rest
// "-"; trimmed; spaces to "-"; lower-cased; "theme-<random u32>" when empty.
std::string sanitize_theme_id(std::string_view name);
// The id of an imported theme from the archive's file stem: letters, digits and "_" kept, the rest
// "-"; neither trimmed nor lower-cased; the random form when empty.
std::string sanitize_theme_zip_id(std::string_view stem);

std::filesystem::path themes_dir(const std::filesystem::path& data_dir);
// Creates the themes folder when needed ("Не удалось создать папку тем: {}").
std::expected<std::filesystem::path, std::string> ensure_themes_dir(const std::filesystem::path& data_dir);

// The theme in `folder`, when its name is UTF-8 and it holds both files as regular files. A broken
// description gives empty members.
std::optional<ThemeInfo> read_theme_info(const std::filesystem::path& folder);

std::expected<std::vector<ThemeInfo>, std::string> list_themes(const std::filesystem::path& data_dir);
std::expected<ThemeInfo, std::string> create_empty_theme(const std::filesystem::path& data_dir, std::string_view name);
std::expected<void, std::string> delete_theme(const std::filesystem::path& data_dir, std::string_view theme_id);
std::expected<std::string, std::string> get_theme_css(const std::filesystem::path& data_dir, std::string_view theme_id);
std::expected<void, std::string> save_custom_theme_css(const std::filesystem::path& data_dir, std::string_view theme_id,
                                                       std::string_view css);
std::expected<std::string, std::string> get_theme_dir(const std::filesystem::path& data_dir, std::string_view theme_id);
std::expected<void, std::string> open_themes_folder(const std::filesystem::path& data_dir, const Opener& open);
std::expected<void, std::string> open_theme_css_file(const std::filesystem::path& data_dir, std::string_view theme_id,
                                                     const Opener& open);

// Whether the id is valid and names an installed theme. Changes nothing, never fails.
bool theme_is_installed(const std::filesystem::path& data_dir, std::string_view theme_id);

// The start-up step: copies the themes shipped in "<resource_dir>/themes" that the data folder does
// not have yet ("theme.json", "style.css" and "README.txt" only). Existing themes are never touched.
// Silent on every failure.
void init_themes(const std::filesystem::path& resource_dir, const std::filesystem::path& data_dir);

}  // namespace tarnwick::themes
