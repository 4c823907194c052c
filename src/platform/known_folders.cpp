/*
 * Works out the launcher's per-user folders from environment variables. The base folders go
 * through absolute_env, which turns down unset, empty and relative values, and then fall back to a
 * place under HOME. Desktop and Downloads come from running xdg-user-dir, with HOME as their
 * fallback too. Nothing is cached, so a call reads the environment or runs the program again, and
 * a folder that cannot be told is reported as missing, not as an error.
 */
#include "platform/known_folders.hpp"

#include <cstdio>
#include <string>

#include "core/dotenv.hpp"

namespace tarnwick::platform {
namespace {

// An environment value that the XDG rules accept: set, not empty, absolute.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const std::optional<std::string> value = dotenv::get_env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path p(*value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// A relative value counts as unset: with XDG_CACHE_HOME=cache and HOME=/home/u the cache folder is
// /home/u/.cache.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
  if (auto p = absolute_env(variable)) return p;
  if (auto home = absolute_env("HOME")) return *home / home_relative;
  return std::nullopt;
}

// What `xdg-user-dir NAME` prints, when it is an absolute path; else $HOME/<fallback>.
std::optional<std::filesystem::path> xdg_user_dir(const char* name, const char* fallback) {
  // A shell reads this string, so `name` has to stay a plain word; the callers pass the literals
  // DESKTOP and DOWNLOAD.
  const std::string command = std::string("xdg-user-dir ") + name + " 2>/dev/null";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The output is judged only after the exit status is known. A missing program makes the shell
    // exit with 127, which leads to the HOME fallback.
    const int status = ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (status == 0 && !out.empty() && out.front() == '/') return std::filesystem::path(out);
  }
  auto home = dotenv::get_env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / fallback;
}

}  // namespace

std::optional<std::filesystem::path> desktop_dir() { return xdg_user_dir("DESKTOP", "Desktop"); }

std::optional<std::filesystem::path> downloads_dir() { return xdg_user_dir("DOWNLOAD", "Downloads"); }

UserFolders user_folders() { return UserFolders{downloads_dir(), desktop_dir()}; }

std::optional<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> home_dir() { return absolute_env("HOME"); }

std::vector<std::filesystem::path> runtime_folders() {
  std::vector<std::filesystem::path> dirs;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (auto v = dotenv::get_env(var); v && !v->empty()) dirs.emplace_back(*v);
  }
  dirs.emplace_back("/tmp");
  return dirs;
}

Folders known_folders() {
  Folders folders;
  // Only the data folder gets the product's own subfolder; cache and config stay the shared base
  // folders, so their users must add one.
  if (auto roaming = roaming_app_data_dir()) folders.data = *roaming / product_folder_name;
  if (auto local = local_app_data_dir()) folders.cache = *local;
  if (auto config = config_dir()) folders.config = *config;
  return folders;
}

}  // namespace tarnwick::platform
