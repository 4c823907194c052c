#pragma once
// Choosing what an export carries: the profile folder as a tree with sizes, the ignore list (the
// defaults of ".mrpack" exports and the user's gitignore-style patterns), and the flat sorted list
// of chosen files. Every relative path here has "/" between its parts. Nothing here changes a file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folders.hpp"
#include "core/json.hpp"

namespace tarnwick::exporting {

struct BuildFileNode {
  std::string path;  // relative to the profile folder
  std::string name;  // as the file system gives it, ill-formed bytes as U+FFFD
  bool is_dir = false;
  std::uint64_t size = 0;  // a folder's: the sum of its children's
  std::optional<std::vector<BuildFileNode>> children;  // null for a file

  bool operator==(const BuildFileNode&) const = default;
};
TW_RECORD(BuildFileNode, path, name, is_dir, size, children)

// One chosen file; never reaches the front end.
struct ExportFile {
  std::filesystem::path absolute;
  std::string relative;
  std::uint64_t size = 0;  // as read when the list was made

  bool operator==(const ExportFile&) const = default;
};

enum class ExportFormat { mrpack, zip };

inline constexpr std::string_view folder_not_found_error = "Папка не найдена";

// The ignore list of ".mrpack" exports before the user's patterns.
inline constexpr std::string_view default_mrpack_ignores[] = {
    "config.json", "settings.json", "logs/", "crash-reports/", ".cache/", "cache/",
    "natives/",    "libraries/",    ".fabric/", ".quilt/",     "*.log",
};

// The command: the profile's folder as a tree; "Папка не найдена" when it cannot be read.
std::expected<std::vector<BuildFileNode>, std::string> list_build_files(const Folders& folders,
                                                                       std::string_view build_id);

// The entries of `folder` (the root or a folder below it), each folder with its own entries, sorted
// by their lower-cased names (stable); links are left out. Any unreadable entry fails the whole call.
std::expected<std::vector<BuildFileNode>, std::string> list_build_tree(const std::filesystem::path& root,
                                                                      const std::filesystem::path& folder);

// `path` relative to `root` ("Bad prefix" when it is not below it, "Invalid UTF-8"), "." for the
// root itself.
std::expected<std::string, std::string> normalize_export_path(const std::filesystem::path& root,
                                                              const std::filesystem::path& path);

// The defaults (".mrpack" only), then the user's trimmed patterns, each text once.
std::vector<std::string> export_ignore_patterns(const std::vector<std::string>& user_patterns, ExportFormat format);

// The chosen files, sorted by relative path, each once. A selected entry is a path relative to the
// root ("." or "/" for all of it); one that leaves the folder (a ".." part, a link on its way) or
// does not exist selects nothing. Links, and anything that is neither a file nor a folder, are
// never walked into or chosen.
std::expected<std::vector<ExportFile>, std::string> collect_export_files(const std::filesystem::path& root,
                                                                        const std::vector<std::string>& selected,
                                                                        const std::vector<std::string>& ignores);

}  // namespace tarnwick::exporting
