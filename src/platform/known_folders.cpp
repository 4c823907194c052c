#include "platform/known_folders.hpp"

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

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
  if (auto p = absolute_env(variable)) return p;
  if (auto home = absolute_env("HOME")) return *home / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace tarnwick::platform
