#pragma once
// Other launchers' folders built by the tests: a temporary root, paths listed as text ("a/b/" is a
// folder, anything else a file with the given content), and a snapshot of a tree for comparisons.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "support/temp_dir.hpp"

namespace tarnwick::testing {

struct Entry {
  std::string path;          // relative; a trailing "/" makes a folder
  std::string content = "";  // for files
};

inline void make_tree(const std::filesystem::path& root, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    if (!e.path.empty() && e.path.back() == '/') std::filesystem::create_directories(root / e.path);
    else write_file(root / e.path, e.content);
  }
}

// Every path below `dir` with its content ("<dir>" for folders, "<link>" for links).
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string rel = std::filesystem::relative(it->path(), dir).native();
    if (it->is_symlink()) out[rel] = "<link>";
    else if (it->is_directory()) out[rel] = "<dir>";
    else out[rel] = read_file(it->path()).value_or("<unreadable>");
  }
  return out;
}

}  // namespace tarnwick::testing
