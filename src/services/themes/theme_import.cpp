/*
 * Imports a theme by walking the archive three times, opening it anew for each walk: first to see
 * that both needed files are present, then to find the folder prefix, then to extract. The theme
 * folder is made only after the first walk has succeeded. The walks share one loop that hands
 * entries to a visitor under a normalised name and stops at the first error. The answer is read
 * back from the finished folder, so it comes from the files on disk and not from the archive.
 */
#include "services/themes/theme_import.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/safe_path.hpp"
#include "core/text.hpp"
#include "core/zip.hpp"

namespace tarnwick::themes {

namespace fs = std::filesystem;

namespace {

// Only picks the wording when the archive cannot be parsed; a file that cannot be opened gets the
// same message in either pass.
enum class Pass { validation, later };

std::expected<zip::Reader, std::string> open_archive(const fs::path& source, Pass pass) {
  auto reader = zip::Reader::open(source);
  if (reader) return std::move(*reader);
  if (reader.error().kind == zip::OpenFailure::file)
    return std::unexpected(text::fill("Не удалось открыть файл: {}", reader.error().message));
  return std::unexpected(text::fill(pass == Pass::validation ? "Не удалось прочитать ZIP-архив: {}" : "Не удалось прочитать ZIP: {}",
                                    reader.error().message));
}

// Some archives store "\" as the separator. Turning it into "/" here lets the base-name search,
// the prefix and the containment check deal with one separator only.
std::string entry_name(const zip::Entry& e) {
  std::string name = e.name;
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// Visits every entry in stored order with its name ("\" already turned into "/").
template <class Visit>
std::expected<void, std::string> each_entry(zip::Reader& reader, Visit visit) {
  for (;;) {
    auto entry = reader.next();
    if (!entry) return std::unexpected(text::fill("Ошибка чтения ZIP: {}", entry.error()));
    // Two layers: the outer result is a read failure, while an empty optional inside a good result
    // is the end of the archive.
    if (!*entry) return {};
    // The reader moves on only after the visitor returns, so a visitor may read the current
    // entry's data, as extraction does.
    if (auto r = visit(**entry, entry_name(**entry)); !r) return r;
  }
}

constexpr std::string_view meta_file = "theme.json";

// The name filter of theme archives, then the general containment check: a name that could lead
// out of the theme folder is never written.
std::optional<tarnwick::fs::SafeRelativePath> contained(std::string_view relative) {
  // Deliberately coarse: ".." is refused anywhere, so even a harmless "a..b.css" is left out.
  if (relative.empty() || relative.find("..") != std::string_view::npos || relative.starts_with('/') ||
      relative.find(':') != std::string_view::npos)
    return std::nullopt;
  auto safe = tarnwick::fs::make_safe_relative(relative);
  if (!safe) return std::nullopt;
  return std::move(*safe);
}

}  // namespace

std::expected<ThemeInfo, std::string> import_theme_zip(const Folders& folders, std::string_view source_path) {
  // Only tested here, so that an unknown data folder is reported before any problem with the
  // source file.
  if (auto themes = themes_dir(folders); !themes) return std::unexpected(themes.error());
  const fs::path source{std::string(source_path)};
  // Keeps the lookup from throwing; a lookup that fails counts as "not found". The link itself is
  // examined, so a dangling link gets past this check and is left to the opening.
  std::error_code ec;
  // The system cuts a path at its first NUL, so such a text would open some other file.
  if (source.empty() || source.native().find('\0') != std::string::npos || !fs::exists(fs::symlink_status(source, ec))) return std::unexpected("Файл не найден.");

  bool has_meta = false;
  bool has_css = false;
  {
    auto reader = open_archive(source, Pass::validation);
    if (!reader) return std::unexpected(reader.error());
    auto r = each_entry(*reader, [&](const zip::Entry&, const std::string& name) -> std::expected<void, std::string> {
      // Compares the last component, so "Dark/theme.json" counts as "theme.json" at any depth. The
      // read-back at the end is what requires both files directly in the theme folder.
      const std::size_t slash = name.rfind('/');
      const std::string_view last = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
      has_meta = has_meta || last == meta_file;
      has_css = has_css || last == "style.css";
      return {};
    });
    if (!r) return std::unexpected(r.error());
  }
  if (!has_meta) return std::unexpected("ZIP-архив не содержит theme.json.");
  if (!has_css) return std::unexpected("ZIP-архив не содержит style.css.");

  // For example "My Theme.zip" has the stem "My Theme" and gives the id "My-Theme".
  const std::string id = sanitize_theme_zip_id(text::decode_utf8_lossy(source.filename().stem().native()));
  auto dir = ensure_themes_dir(folders);
  if (!dir) return std::unexpected(dir.error());
  const fs::path folder = *dir / id;
  // Reports no error for a folder that already exists, which is what allows importing over an
  // earlier copy.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(text::fill("Не удалось создать папку темы: {}", ec.message()));

  std::string prefix;
  {
    auto reader = open_archive(source, Pass::later);
    if (!reader) return std::unexpected(reader.error());
    bool found = false;
    auto r = each_entry(*reader, [&](const zip::Entry&, const std::string& name) -> std::expected<void, std::string> {
      if (!found && name.size() >= meta_file.size() && name.ends_with(meta_file)) {
        // "Dark/theme.json" gives the prefix "Dark/"; a top-level "theme.json" gives an empty one,
        // which strips nothing.
        prefix = name.substr(0, name.size() - meta_file.size());
        found = true;
      }
      return {};
    });
    if (!r) return std::unexpected(r.error());
  }

  {
    auto reader = open_archive(source, Pass::later);
    if (!reader) return std::unexpected(reader.error());
    auto r = each_entry(*reader, [&](const zip::Entry& entry, const std::string& name) -> std::expected<void, std::string> {
      if (entry.is_directory || name.ends_with('/')) return {};
      // With the prefix "Dark/", "Dark/img/a.png" becomes "img/a.png", while an entry outside that
      // folder keeps its whole name.
      const std::string relative = name.starts_with(prefix) ? name.substr(prefix.size()) : name;
      const auto safe = contained(relative);
      if (!safe) return {};
      const fs::path dest = safe->under(folder);
      // Not examined: if the parent folder could not be made, opening the file below fails and
      // reports it.
      std::error_code ignored;
      fs::create_directories(dest.parent_path(), ignored);
      std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(dest.c_str(), "wb"), &std::fclose);
      if (!out) return std::unexpected(text::fill("Не удалось создать файл {}: {}", relative, std::strerror(errno)));
      auto copied = reader->read_data([&](std::string_view chunk) -> std::expected<void, std::string> {
        if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) return std::unexpected(std::string(std::strerror(errno)));
        return {};
      });
      if (!copied) return std::unexpected(text::fill("Не удалось записать файл {}: {}", relative, copied.error()));
      // Until here the pointer closes the file on every early return. It gives up ownership now so
      // that the result of fclose can be checked: buffered bytes may be written only then, and a
      // full disk may show up only there.
      FILE* f = out.release();
      if (std::fclose(f) != 0) return std::unexpected(text::fill("Не удалось записать файл {}: {}", relative, std::strerror(errno)));
      return {};
    });
    if (!r) return std::unexpected(r.error());
  }

  if (auto info = read_theme_info(folder)) return *info;
  return std::unexpected("Не удалось прочитать импортированную тему.");
}

}  // namespace tarnwick::themes
