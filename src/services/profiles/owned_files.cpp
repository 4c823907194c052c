/*
 * Compares only the first component of the path with the reserved names, so everything below a
 * reserved folder matches along with the folder itself.
 */
#include "services/profiles/owned_files.hpp"

#include "core/text.hpp"

namespace tarnwick::profiles {

bool is_launcher_owned(const fs::SafeRelativePath& path) {
  const std::string_view first = path.components().front();
  for (std::string_view name : launcher_owned_files) {
    if (text::ascii_iequals(first, name)) return true;
    // The ".bak" copy and the temporary file of the atomic writer.
    if (first.size() == name.size() + 4 && text::ascii_iequals(first.substr(0, name.size()), name) &&
        text::ascii_iequals(first.substr(name.size()), ".bak"))
      return true;
    // For "config.json" (11 characters) temp is 17, the length of ".config.json.tmp-"; the strict
    // ">" asks for at least one more character.
    const std::size_t temp = name.size() + 6;  // "." + name + ".tmp-"
    if (first.size() > temp && first[0] == '.' && text::ascii_iequals(first.substr(1, name.size()), name) &&
        text::ascii_iequals(first.substr(1 + name.size(), 5), ".tmp-"))
      return true;
  }
  return false;
}

}  // namespace tarnwick::profiles
