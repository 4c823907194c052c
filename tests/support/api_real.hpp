#pragma once
// The answers real services gave (or their documentation shows), kept under shared/corpora/api-real,
// each file with its source in that folder's SOURCES.md. Fakes serve these bodies as they stand and
// rewrite only the addresses and hashes of files they serve themselves.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/corpora.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

inline std::optional<std::filesystem::path> api_real_dir() {
  auto corpora = corpora_dir();
  if (!corpora) return std::nullopt;
  return *corpora / "api-real";
}

// The body of one answer ("modrinth/doc-version.json"), byte for byte; none when the corpus is not
// beside this tree or the file is missing.
inline std::optional<std::string> api_real(std::string_view relative) {
  auto dir = api_real_dir();
  if (!dir) return std::nullopt;
  return read_file(*dir / relative);
}

// The body with the recording's own stand-in for its origin ("{{request.baseUrl}}", which the
// recording repository put in place of the CDN and API hosts) replaced by `origin`.
inline std::optional<std::string> api_real_at(std::string_view relative, std::string_view origin) {
  auto text = api_real(relative);
  if (!text) return text;
  static constexpr std::string_view marker = "{{request.baseUrl}}";
  for (std::size_t at = text->find(marker); at != std::string::npos; at = text->find(marker, at + origin.size()))
    text->replace(at, marker.size(), origin);
  return text;
}

inline nlohmann::json api_real_json(std::string_view relative, std::string_view origin = {}) {
  auto text = origin.empty() ? api_real(relative) : api_real_at(relative, origin);
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

// Quilt meta's /v3/versions/loader/<game>: that answer is not kept, so it is made from the kept
// /v3/versions/loader list (real loader objects, newest first) in the shape QuiltMC/quilt-meta's
// README documents for the route: each loader object under "loader" beside the game's
// "intermediary" (which the readers skip).
inline std::string quilt_loaders_for_game(std::string_view game) {
  nlohmann::json out = nlohmann::json::array();
  for (auto& loader : api_real_json("quilt/versions-loader.json"))
    out.push_back({{"loader", loader},
                   {"intermediary", {{"maven", "net.fabricmc:intermediary:" + std::string(game)}, {"version", game}}}});
  return out.dump();
}

}  // namespace tarnwick::testing

// Skips the test when the corpus is not beside this tree.
#define TW_NEED_API_REAL()                                                                   \
  do {                                                                                       \
    if (!::tarnwick::testing::api_real_dir()) GTEST_SKIP() << "shared/corpora is not beside this tree"; \
  } while (0)
