#pragma once
// The one case folding of the game checks: ASCII letters only, every other byte as it is.
#include <string>
#include <string_view>

namespace tarnwick::game {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tarnwick::game
