#pragma once
// The real files under shared/corpora (each folder with its SOURCES.md), found from the source
// tree: the first "shared/corpora" beside the tree or one of its parents. TARNWICK_CORPORA_DIR
// names the folder directly.
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tarnwick::testing {

inline std::optional<std::filesystem::path> corpora_dir() {
  if (const char* given = std::getenv("TARNWICK_CORPORA_DIR"); given && *given) return std::filesystem::path(given);
  const char* source = std::getenv("TARNWICK_SOURCE_DIR");
  std::filesystem::path dir = source && *source ? std::filesystem::path(source) : std::filesystem::current_path();
  for (; !dir.empty(); dir = dir.parent_path()) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir.parent_path() / "shared" / "corpora", ec))
      return dir.parent_path() / "shared" / "corpora";
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace tarnwick::testing
