#pragma once
// Joins texts and integers into one string (g++ 12 has no <format>).
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnwick {

namespace detail {
inline void str_append(std::string& out, std::string_view s) { out.append(s); }
inline void str_append(std::string& out, char c) { out.push_back(c); }
template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void str_append(std::string& out, T v) {
  out.append(std::to_string(v));
}
}  // namespace detail

template <typename... Args>
std::string str_cat(const Args&... args) {
  std::string out;
  (detail::str_append(out, args), ...);
  return out;
}

}  // namespace tarnwick
