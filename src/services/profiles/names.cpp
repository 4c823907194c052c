/*
 * Walks a relative name component by component, trying the exact spelling first and scanning the
 * folder only when that fails.
 */
#include "services/profiles/names.hpp"

#include <system_error>

namespace tarnwick::profiles {
namespace stdfs = std::filesystem;

std::optional<stdfs::path> find_entry_ignoring_case(const stdfs::path& folder, std::string_view relative) {
  stdfs::path current = folder;
  bool first = true;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    // Empty parts are dropped, so "a//b" reads as "a/b", and an empty name gives `folder` itself.
    if (part.empty()) continue;
    std::error_code ec;
    // Below the first level the way down must be a real folder, never a link.
    if (!first && !stdfs::is_directory(stdfs::symlink_status(current, ec))) return std::nullopt;
    // `folder` itself may therefore be a link, and so may the entry returned: a component is
    // tested only when another one follows it.
    first = false;
    const stdfs::path exact = current / part;
    if (stdfs::exists(stdfs::symlink_status(exact, ec))) {
      current = exact;
      continue;
    }
    std::optional<stdfs::path> found;
    stdfs::directory_iterator it(current, ec);
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
      if (text::ascii_iequals(it->path().filename().native(), part)) {
        found = it->path();
        break;
      }
    }
    if (!found) return std::nullopt;
    current = *found;
  }
  return current;
}

}  // namespace tarnwick::profiles
