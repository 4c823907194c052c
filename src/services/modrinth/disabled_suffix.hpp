#pragma once
// The ".disabled" suffix that turns a content file off: appended to the whole file name, matched
// exactly (lower case, no blanks), and removed once to get the file's key name.
#include <string>
#include <string_view>

namespace tarnwick::modrinth {

inline constexpr std::string_view disabled_suffix = ".disabled";

// True when the name ends with exactly ".disabled" (the name ".disabled" itself included).
inline bool has_disabled_suffix(std::string_view name) { return name.ends_with(disabled_suffix); }

// The name without one trailing ".disabled"; any other name unchanged. "a.jar.disabled.disabled"
// gives "a.jar.disabled", "mod.jar.DISABLED" stays as it is.
inline std::string strip_disabled_suffix(std::string_view name) {
  if (has_disabled_suffix(name)) name.remove_suffix(disabled_suffix.size());
  return std::string(name);
}

}  // namespace tarnwick::modrinth
