#pragma once
// Paths from outside (archive entry names, ids, file names from servers or packs). A
// SafeRelativePath can only be made by `make_safe_relative`, so a name that did not pass the
// containment check cannot reach the file system by accident.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::fs {

class SafeRelativePath {
 public:
  // The components joined with "/" ("lib/x64/native.dll").
  const std::string& generic() const noexcept { return generic_; }
  const std::vector<std::string>& components() const noexcept { return components_; }
  // The path below `root`; never outside it.
  std::filesystem::path under(const std::filesystem::path& root) const;

 private:
  friend std::expected<SafeRelativePath, std::string> make_safe_relative(std::string_view name);
  SafeRelativePath() = default;
  std::vector<std::string> components_;
  std::string generic_;
};

// Checks a name from outside. Both "/" and "\" separate components; empty and "." components are
// dropped. Refused: an empty result, a root ("/x", "\x"), a drive or UNC prefix ("C:", "C:\x",
// "\\server"), any ".." component, and NUL bytes. The error text names the refused input.
std::expected<SafeRelativePath, std::string> make_safe_relative(std::string_view name);

}  // namespace tarnwick::fs
