#pragma once
// Java already installed on the machine: the one JAVA_HOME names, the one found through the
// program search path and those in the system's Java folders, each run once with "-version" to
// read its version line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/java/records.hpp"

namespace tarnwick::java {

// {executable as given, the first line of its "-version" output (standard error before standard
// output) trimmed, label}; nothing when it cannot start or that line is blank.
std::optional<JavaRuntimeInfo> probe_java_executable(const std::string& executable, std::string_view source);

// A major version number: an optional "+", then decimal digits only, at most 255.
std::optional<std::uint8_t> read_major_number(std::string_view text);

// The major version in a version line: the text between its first two double quotes, "1.x" read
// as x ("1.8.0_301" 8, "17.0.2" 17, "25-ea" none).
std::optional<std::uint8_t> major_from_version_line(std::string_view line);

// The major version of a Java executable, probed once.
std::optional<std::uint8_t> java_major_version(const std::filesystem::path& executable);

// JAVA_HOME's bin/java, then "java" as PATH resolves it (its absolute path, which the launch
// accepts), then bin/java of each Java home inside `jdk_roots`; one executable reached under two
// paths (a link and its target) is listed once, under the first.
std::vector<JavaRuntimeInfo> detect_java_runtimes_in(std::span<const std::filesystem::path> jdk_roots);

// The command: the above with the platform's own Java folders (/usr/lib/jvm).
std::vector<JavaRuntimeInfo> detect_java_runtimes();

}  // namespace tarnwick::java
