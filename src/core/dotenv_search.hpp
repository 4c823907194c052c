#pragma once
// The folders the ".env" searches start from, as plain values, so the search order can be exercised
// on a folder tree without changing the process's current folder.
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::dotenv {

struct SearchRoots {
  std::optional<std::filesystem::path> current_dir;  // the process's current folder
  std::optional<std::filesystem::path> exe_dir;      // the folder that holds the executable
  std::filesystem::path build_project_dir;           // fixed at build time; empty when there is none
  std::string source_folder = "src";                 // the back-end source folder below the tree root
};

// The roots of this process: its current folder, the executable's folder and the build-time folder.
SearchRoots process_roots();

// The executable entry's search: both upward searches, then ".env", "../.env" and "<src>/.env".
void load_entry_env_files(const SearchRoots& roots);
// `load_env_files` on explicit roots: both upward searches, the three fixed files, then ".env" in the
// build-time project folder and in its parent.
void load_env_files(const SearchRoots& roots);
// `load_build_dir_dotenv` on explicit roots, without the once-only guard.
void load_build_dir_files(const SearchRoots& roots);

}  // namespace tarnwick::dotenv
