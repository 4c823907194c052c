#pragma once
// Which libraries and native jars of a version description apply to this system, and where their
// natives are unpacked.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/versions/version_detail.hpp"

namespace tarnwick::install {

// The operating-system name of version rules and natives classifiers on this machine ("linux",
// "windows" or "osx").
std::string_view host_os_name() noexcept;

// True without rules; otherwise an applying "disallow" refuses at once and at least one applying
// "allow" is needed. A rule applies when it names no system, or its name is absent or `os` and its
// architecture is absent or part of "x86_64".
bool library_rules_allow(const versions::Library& lib, std::string_view os);

// "natives-windows", "natives-macos" ("osx") or "natives-linux" (any other name): the one
// classifier the install's total size counts.
std::string natives_classifier_key(std::string_view os);

// The natives entry of a library for `os`: the first present of the system's classifier names, then
// the library's `natives` entry for `os` with "${arch}" as "64".
std::optional<versions::LibraryArtifact> find_native_classifier_artifact(const versions::Library& lib,
                                                                         std::string_view os);

// A jar whose path (either slash, any case) ends in ".jar" and holds "-natives-".
bool is_natives_jar_path(std::string_view path);

// The natives root for game versions below 26; from 26 on its sub-folder "lwjgl", "jna", "netty" or
// "java", chosen from the library name and jar path.
std::filesystem::path natives_dir_for_library(const std::filesystem::path& natives_root, std::string_view game_version,
                                              std::string_view library_name, std::string_view jar_path);

}  // namespace tarnwick::install
