/*
 * Keeps the custom themes as folders on disk and derives everything from them on each call.
 * Display names and archive stems are turned into folder-name ids, and an id from a caller is
 * checked before a file under it is read, written or removed. Creating and listing both go through
 * the same folder reader, so a new theme is answered just as a later listing would show it.
 * Failures come back as texts ready to show, except in the start-up copy, which stays silent, and
 * in the installed check, which answers false.
 */
#include "services/themes/themes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/profiles/file_replace.hpp"
#include "services/settings/folders.hpp"

namespace tarnwick::themes {

namespace fs = std::filesystem;

// The header's extern declaration gives this constant external linkage; without it a
// namespace-scope const would be private to this source file.
const std::string_view css_template =
    "/* Ваш CSS-код здесь / Your CSS code here */\n"
    "\n"
    "/* Примеры / Examples:\n"
    " * body { background: #1a1a2e; }\n"
    " * .glass-panel { background: rgba(0,0,0,0.8) !important; }\n"
    " * .interactive-press { border-radius: 0 !important; }\n"
    " */\n";

namespace {

// Works on Unicode properties, so Cyrillic letters stay in ids. All three number categories count,
// not only decimal digits: "²" is kept too.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Maps each character: kept when alphanumeric or `keep` says so, else "-".
template <class Keep>
std::string map_characters(std::string_view input, Keep keep) {
  const std::string s = text::decode_utf8_lossy(input);
  std::string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c = 0;
    // Moves `i` past one whole character, so start..i are exactly its bytes, and sets `c` negative
    // for malformed input. A kept "é" copies two bytes, while a replaced "€" becomes a single "-"
    // and not three.
    U8_NEXT(p, i, n, c);
    if (c >= 0 && (is_alphanumeric(c) || keep(c))) out.append(s, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    else out.push_back('-');
  }
  return out;
}

std::string random_theme_id() {
  std::random_device rd;
  // Without arguments the range is 0 up to the largest 32-bit value.
  std::uniform_int_distribution<std::uint32_t> dist;
  return "theme-" + std::to_string(dist(rd));
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

// Truncates and writes in place, so a failure can leave a partial file. That suits the files of a
// folder just created, which have no earlier content to lose; edits of an existing style sheet go
// through the replacing write instead.
std::expected<void, std::string> write_plain(const fs::path& p, std::string_view bytes) {
  // Streams need not set errno when they fail. Clearing it first keeps a stale value out of the
  // message, and EIO stands in when it is still zero.
  errno = 0;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Pushes the buffered bytes out before the last check; an error met later, in the destructor,
  // would go unnoticed.
  out.flush();
  if (!out) return std::unexpected(std::string(std::strerror(errno ? errno : EIO)));
  return {};
}

// Follows links, and a lookup error counts as "no" instead of throwing. The folder test below
// works the same way.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string not_found(std::string_view id) { return text::fill("Тема «{}» не найдена.", id); }
std::string css_not_found(std::string_view id) { return text::fill("Файл стилей темы «{}» не найден.", id); }

}  // namespace

bool is_valid_theme_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The explicit length 4 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// " My Theme! " is mapped to " My Theme- ", trimmed to "My Theme-" and ends as "my-theme-".
// Trimming has to come before spaces turn into "-", or the outer spaces would survive as dashes. A
// blank name gets the random form, but "!!!" does not: it becomes "---".
std::string sanitize_theme_id(std::string_view name) {
  std::string mapped = map_characters(name, [](UChar32 c) { return c == ' ' || c == '-' || c == '_'; });
  std::string id(text::trim(mapped));
  std::replace(id.begin(), id.end(), ' ', '-');
  id = text::to_lower(id);
  return id.empty() ? random_theme_id() : id;
}

// Each character yields at least one byte, so the random form is reached only for an empty stem.
std::string sanitize_theme_zip_id(std::string_view stem) {
  std::string id = map_characters(stem, [](UChar32 c) { return c == '_'; });
  return id.empty() ? random_theme_id() : id;
}

std::expected<fs::path, std::string> themes_dir(const Folders& folders) {
  return settings::joined(settings::launcher_data_dir(folders), "themes");
}

// A folder that already exists is not an error, so this can be called before every operation that
// needs one.
std::expected<fs::path, std::string> ensure_themes_dir(const Folders& folders) {
  auto themes = themes_dir(folders);
  if (!themes) return themes;
  const fs::path dir = *themes;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку тем: {}", error_text(ec)));
  return dir;
}

std::optional<ThemeInfo> read_theme_info(const fs::path& folder) {
  fs::path f = folder;
  // A path with a trailing separator has an empty file name: for "themes/dark/" the parent path
  // "themes/dark" supplies the id "dark".
  if (!f.has_filename()) f = f.parent_path();
  const std::string id = f.filename().native();
  if (!text::is_valid_utf8(id)) return std::nullopt;
  if (!is_regular(folder / "theme.json") || !is_regular(folder / "style.css")) return std::nullopt;
  auto raw = tarnwick::fs::read_utf8_file(folder / "theme.json");
  if (!raw) return std::nullopt;
  // A description that does not parse does not hide the theme: it is still listed, under its
  // folder name and with the other members empty.
  const ThemeMeta meta = json::from_text<ThemeMeta>(*raw).value_or(ThemeMeta{});
  return ThemeInfo{id, meta.name.empty() ? id : meta.name, meta.author, meta.description, meta.version};
}

std::expected<std::vector<ThemeInfo>, std::string> list_themes(const Folders& folders) {
  auto dir = ensure_themes_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return std::unexpected(text::fill("Не удалось прочитать папку тем: {}", error_text(ec)));
  std::vector<std::pair<std::string, ThemeInfo>> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error in the middle of the walk ends it, and the themes found so far are still answered.
    if (ec) break;
    std::error_code type_ec;
    // A link to a folder counts as a folder. An entry whose type cannot be read is skipped without
    // ending the listing.
    if (!it->is_directory(type_ec) || type_ec) continue;
    // The key is complete before the record is moved: std::move is only a cast, and the move
    // itself happens inside emplace_back, after both arguments have been evaluated.
    if (auto info = read_theme_info(it->path())) found.emplace_back(text::to_lower(info->name), std::move(*info));
  }
  // Sorted by the lower-cased name, so "alpha" comes before "Beta". Themes with equal names keep
  // the order in which the directory gave them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ThemeInfo> out;
  out.reserve(found.size());
  for (auto& [key, info] : found) out.push_back(std::move(info));
  return out;
}

std::expected<ThemeInfo, std::string> create_empty_theme(const Folders& folders, std::string_view name) {
  const std::string id = sanitize_theme_id(name);
  auto dir = ensure_themes_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  const fs::path folder = *dir / id;
  std::error_code ec;
  // Different names can share an id: "My Theme" and "my-theme" both give "my-theme", and the
  // second is refused. Looking at the link itself makes a dangling link count as taken too.
  if (fs::exists(fs::symlink_status(folder, ec))) return std::unexpected("Тема с таким именем уже существует.");
  fs::create_directory(folder, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку темы: {}", error_text(ec)));
  // The file keeps the name as typed apart from outer spaces; only the id is lower-cased. A blank
  // name is stored empty, so the theme then shows its random id.
  const ThemeMeta meta{std::string(text::trim(name)), "", "", "1.0"};
  if (auto w = write_plain(folder / "theme.json", json::to_pretty(meta)); !w)
    return std::unexpected(text::fill("Не удалось записать theme.json: {}", w.error()));
  if (auto w = write_plain(folder / "style.css", css_template); !w)
    return std::unexpected(text::fill("Не удалось записать style.css: {}", w.error()));
  if (auto info = read_theme_info(folder)) return *info;
  return std::unexpected("Не удалось создать тему.");
}

// The id check must stay ahead of the removal: an empty id or "." would name the folder of all
// themes, and ".." the data folder above it. Those folders usually exist, so they pass the first
// test and are stopped by the second, with a message of its own.
std::expected<void, std::string> delete_theme(const Folders& folders, std::string_view theme_id) {
  auto themes = themes_dir(folders);
  if (!themes) return std::unexpected(themes.error());
  const fs::path folder = *themes / fs::path(std::string(theme_id));
  if (!is_folder(folder)) return std::unexpected(not_found(theme_id));
  if (!is_valid_theme_id(theme_id)) return std::unexpected("Недопустимый путь темы.");
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected(text::fill("Не удалось удалить тему: {}", error_text(ec)));
  return {};
}

std::expected<std::string, std::string> get_theme_css(const Folders& folders, std::string_view theme_id) {
  auto themes = themes_dir(folders);
  if (!themes) return std::unexpected(themes.error());
  // An invalid id gets the same answer as a missing style sheet and never becomes part of a path.
  if (!is_valid_theme_id(theme_id)) return std::unexpected(css_not_found(theme_id));
  const fs::path css = *themes / std::string(theme_id) / "style.css";
  if (!is_regular(css)) return std::unexpected(css_not_found(theme_id));
  auto text = tarnwick::fs::read_utf8_file(css);
  if (!text) return std::unexpected(text::fill("Не удалось прочитать style.css: {}", text.error()));
  return *text;
}

std::expected<void, std::string> save_custom_theme_css(const Folders& folders, std::string_view theme_id,
                                                       std::string_view css) {
  auto themes = themes_dir(folders);
  if (!themes) return std::unexpected(themes.error());
  if (!is_valid_theme_id(theme_id)) return std::unexpected(not_found(theme_id));
  const fs::path folder = *themes / std::string(theme_id);
  // Saving requires an existing theme folder, so it cannot bring a new theme into being.
  if (!is_folder(folder)) return std::unexpected(not_found(theme_id));
  // Beside the old file, then renamed over it: a failed save (a full disk) keeps the theme's CSS.
  if (auto ec = profiles::replace_file_contents(folder / "style.css", css))
    return std::unexpected(text::fill("Не удалось сохранить style.css: {}", ec.message()));
  return {};
}

std::expected<std::string, std::string> get_theme_dir(const Folders& folders, std::string_view theme_id) {
  auto themes = themes_dir(folders);
  if (!themes) return std::unexpected(themes.error());
  if (!is_valid_theme_id(theme_id)) return std::unexpected(not_found(theme_id));
  const fs::path folder = *themes / std::string(theme_id);
  if (!is_folder(folder)) return std::unexpected(not_found(theme_id));
  return text::decode_utf8_lossy(folder.native());
}

std::expected<void, std::string> open_themes_folder(const Folders& folders, const platform::Opener& opener) {
  // Creates the folder first, so there is something to open even before the first theme exists.
  auto dir = ensure_themes_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  if (auto r = opener.open(*dir); !r) return std::unexpected(text::fill("Не удалось открыть папку: {}", r.error()));
  return {};
}

std::expected<void, std::string> open_theme_css_file(const Folders& folders, std::string_view theme_id,
                                                     const platform::Opener& opener) {
  auto themes = themes_dir(folders);
  if (!themes) return std::unexpected(themes.error());
  if (!is_valid_theme_id(theme_id)) return std::unexpected(css_not_found(theme_id));
  const fs::path css = *themes / std::string(theme_id) / "style.css";
  if (!is_regular(css)) return std::unexpected(css_not_found(theme_id));
  if (auto r = opener.open(css); !r) return std::unexpected(text::fill("Не удалось открыть файл: {}", r.error()));
  return {};
}

// Looks only for the two files and does not read them, so a theme with a broken description still
// counts as installed.
bool theme_is_installed(const Folders& folders, std::string_view theme_id) {
  auto themes = themes_dir(folders);
  if (!themes || !is_valid_theme_id(theme_id)) return false;
  const fs::path folder = *themes / std::string(theme_id);
  return is_regular(folder / "theme.json") && is_regular(folder / "style.css");
}

void init_themes(const Folders& folders, const fs::path& resource_dir) {
  auto themes = themes_dir(folders);
  if (!themes) return;
  const fs::path target = *themes;
  std::error_code ec;
  // The result is not examined: without the target folder the copies below fail as well, and those
  // failures are ignored too.
  fs::create_directories(target, ec);
  const fs::path source = resource_dir / "themes";
  if (!is_folder(source)) return;
  fs::directory_iterator it(source, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || type_ec) continue;
    const fs::path name = it->path().filename();
    if (!text::is_valid_utf8(name.native())) continue;
    const fs::path dest = target / name;
    // Decided by the folder alone, whatever it holds, so a user's edits stay. A shipped theme
    // whose folder was deleted is copied again at the next start.
    if (is_folder(dest)) continue;
    // Both required files must be shipped before a folder is made; the README is optional and is
    // skipped below when absent.
    if (!is_regular(it->path() / "theme.json") || !is_regular(it->path() / "style.css")) continue;
    std::error_code ignored;
    fs::create_directory(dest, ignored);
    for (const char* file : {"theme.json", "style.css", "README.txt"}) {
      const fs::path from = it->path() / file;
      const fs::path to = dest / file;
      // Tests the link itself, so even a dangling link at the destination is left alone.
      if (!is_regular(from) || fs::exists(fs::symlink_status(to, ignored))) continue;
      fs::copy_file(from, to, fs::copy_options::none, ignored);
    }
  }
}

}  // namespace tarnwick::themes
