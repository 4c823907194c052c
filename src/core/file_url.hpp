#pragma once
// "file:" URLs as local paths: the start-up arguments, and the pack locations that the pack imports
// take as a path or a URL.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A "file:" URL (scheme in any case) as the local path it names: percent escapes decoded, characters
// that a strict URI grammar refuses (spaces, letters beyond ASCII, a lone "%") taken as desktops and
// browsers take them. Nothing when the text does not parse, is not a "file:" URL, names a host other
// than "localhost", or has no absolute path.
std::optional<std::filesystem::path> file_url_to_path(std::string_view text);

// A pack location: a path, or a URL that begins with exactly "file://". The argument is trimmed of
// white space first; a URL goes through `file_url_to_path`, any other text is the path unchanged.
// Nothing for a URL that names no local file (another host, no path).
std::optional<std::filesystem::path> path_from_file_url(std::string_view argument);

// The same on Windows, where a pack location is taken as it has always been there: after "file:///"
// (or else "file://") every "/" becomes "\", and nothing is decoded (escapes stay, a host becomes a
// folder name). Kept as data beside the local rule.
std::string windows_path_from_file_url(std::string_view argument);

}  // namespace tarnwick
