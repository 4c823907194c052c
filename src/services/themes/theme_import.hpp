#pragma once
// Installing a theme from a ZIP archive.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/themes/themes.hpp"

namespace tarnwick::themes {

// `import_theme_zip`: checks that the archive holds a "theme.json" and a "style.css", strips the
// folder prefix of the first "theme.json" entry, and writes every file entry into
// "<themes>/<id from the file name>" (an existing folder of that id is reused and its files of the
// same names replaced). Entries whose names could lead out of the theme folder are skipped.
std::expected<ThemeInfo, std::string> import_theme_zip(const Folders& folders, std::string_view source_path);

}  // namespace tarnwick::themes
