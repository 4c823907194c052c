#pragma once
// Java already installed on the machine: the one JAVA_HOME names and the one found through the
// program search path, each run once with "-version" to read its version line.
#include <cstdint>
#include <filesystem>
#include <optional>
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

// The command: JAVA_HOME's bin/java, then "java" through PATH; the same path is listed once.
std::vector<JavaRuntimeInfo> detect_java_runtimes();

}  // namespace tarnwick::java
