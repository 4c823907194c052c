#include "core/file_url.hpp"

#include <string>

namespace tarnwick {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::filesystem::path path_from_file_url(std::string_view text) {
  constexpr std::string_view scheme = "file://";
  if (!text.starts_with(scheme)) return std::filesystem::path(std::string(text));
  std::string_view rest = text.substr(scheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::filesystem::path(std::string(text));  // another host: not a local file
  return std::filesystem::path(percent_decoded(rest));
}

}  // namespace tarnwick
