#pragma once
// Reading what a request to a fake service carried in its query.
#include <string>
#include <algorithm>
#include <string_view>

namespace tarnwick::testing {

// The first query parameter `name` of `query` ("a=1&b=%5B%5D"), percent-decoded ("+" stays), or an
// empty text.
inline std::string query_param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::string_view piece = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), piece.size() + 1));
    if (!piece.starts_with(name) || piece.size() <= name.size() || piece[name.size()] != '=') continue;
    const std::string_view value = piece.substr(name.size() + 1);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '%' && i + 2 < value.size()) {
        out += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += value[i];
      }
    }
    return out;
  }
  return {};
}

}  // namespace tarnwick::testing
