#pragma once
// Made-up version lists for the cases the service's real list cannot show (its entries come newest
// first with exact types and full times): deliberately not a real answer. Every other case serves the
// real list (fakes/real_version_list.hpp).
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

// One made-up entry, with the keys the reader skips ("time", "sha1") beside the four it reads; its
// description lies at https://meta.example/<id>.json.
inline std::string manifest_entry(std::string_view id, std::string_view type, std::string_view time) {
  return R"({"id":")" + std::string(id) + R"(","type":")" + std::string(type) + R"(","url":"https://meta.example/)" +
         std::string(id) + R"(.json","time":"x","releaseTime":")" + std::string(time) + R"(","sha1":"0"})";
}

inline std::string made_up_manifest(const std::vector<std::string>& entries) {
  std::string out = R"({"versions":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}\n";
}

}  // namespace tarnwick::testing
