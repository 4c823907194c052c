#include "services/install/library_select.hpp"

#include "core/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace tarnwick::install {

namespace {


std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

std::string_view host_os_name() noexcept {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "osx";
#else
  return "linux";
#endif
}

bool library_rules_allow(const versions::Library& lib, std::string_view os) {
  if (lib.rules.empty()) return true;
  bool allowed = false;
  for (const auto& rule : lib.rules) {
    const bool applies = !rule.os || ((!rule.os->name || *rule.os->name == os) &&
                                      (!rule.os->arch || std::string_view("x86_64").find(*rule.os->arch) !=
                                                             std::string_view::npos));
    if (!applies) continue;
    if (rule.action == "disallow") return false;
    if (rule.action == "allow") allowed = true;
  }
  return allowed;
}

std::string natives_classifier_key(std::string_view os) {
  if (os == "windows") return "natives-windows";
  if (os == "osx") return "natives-macos";
  return "natives-linux";
}

std::optional<versions::LibraryArtifact> find_native_classifier_artifact(const versions::Library& lib,
                                                                         std::string_view os) {
  if (!lib.downloads.classifiers) return std::nullopt;
  std::vector<std::string> names;
  if (os == "windows") names = {"natives-windows", "natives-windows-64", "natives-windows-x86_64"};
  else names = {natives_classifier_key(os)};
  if (lib.natives) {
    auto it = lib.natives->find(std::string(os));
    if (it != lib.natives->end() && it->second.is_string())
      names.push_back(replace_all(it->second.get<std::string>(), "${arch}", "64"));
  }
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& n : names) {
    auto found = lib.downloads.classifiers->find(n);
    if (found != lib.downloads.classifiers->end()) return found->second;
  }
  return std::nullopt;
}

bool is_natives_jar_path(std::string_view path) {
  std::string p = replace_all(text::ascii_lower(path), "\\", "/");
  return p.ends_with(".jar") && p.find("-natives-") != std::string::npos;
}

std::filesystem::path natives_dir_for_library(const std::filesystem::path& natives_root, std::string_view game_version,
                                              std::string_view library_name, std::string_view jar_path) {
  std::string_view lead = game_version.substr(0, game_version.find('-'));
  lead = lead.substr(0, lead.find('.'));
  std::uint32_t major = 0;
  auto [end, ec] = std::from_chars(lead.data(), lead.data() + lead.size(), major);
  if (ec != std::errc() || end != lead.data() + lead.size()) major = 0;
  if (major < 26) return natives_root;
  const std::string text = text::ascii_lower(std::string(library_name) + " " + std::string(jar_path));
  for (const char* family : {"lwjgl", "jna", "netty"})
    if (text.find(family) != std::string::npos) return natives_root / family;
  return natives_root / "java";
}

}  // namespace tarnwick::install
