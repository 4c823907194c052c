#pragma once
// The check of the JVM arguments a player typed: fixed rules (flags refused for safety,
// experimental flags, a very large heap), then one run of the chosen Java with "-XshowSettings:vm",
// the arguments and "-version", so that the JVM reports what it does not accept.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/java/records.hpp"

namespace tarnwick::java {

// A memory size as -Xmx takes it ("4G" 4096, "512m" 512, "2048" 2048) in MiB; nothing for an empty
// text, an unknown unit, a fraction, 0, or more than 4294967295.
std::optional<std::uint32_t> parse_memory_size_mb(std::string_view text);

// `args` split at runs of Unicode white space; no quoting.
std::vector<std::string> split_jvm_args(std::string_view args);

struct RuledArgs {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<std::string> kept;  // what the test run gets, in order
};
// The fixed rules alone.
RuledArgs apply_jvm_arg_rules(const std::vector<std::string>& args);

// "exit code: 1"; codes with the highest of 32 bits set in hexadecimal ("exit code: 0xc0000005").
std::string exit_code_text(std::uint32_t code);

// The command: `java_path` absent or blank tests "java" from PATH. Beside the fixed rules it warns
// of a memory flag (-Xms, -Xmx: the RAM slider sets those) and of a quote left open.
std::expected<JavaArgsValidation, std::string> validate_java_args(std::optional<std::string> java_path,
                                                                  std::string_view args);

}  // namespace tarnwick::java
