#include "services/java/detection.hpp"

#include <system_error>

#include "core/dotenv.hpp"
#include "core/text.hpp"
#include "platform/java_platform.hpp"
#include "services/java/process.hpp"

namespace tarnwick::java {

std::optional<std::uint8_t> read_major_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<JavaRuntimeInfo> probe_java_executable(const std::string& executable, std::string_view source) {
  auto run = run_captured(executable, {"-version"});
  if (!run) return std::nullopt;
  const std::string output = text::decode_utf8_lossy(run->err.empty() ? run->out : run->err);
  std::string_view line = output;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  line = text::trim(line);
  if (line.empty()) return std::nullopt;
  return JavaRuntimeInfo{executable, std::string(line), std::string(source)};
}

std::optional<std::uint8_t> major_from_version_line(std::string_view line) {
  const auto open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const auto close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view version = line.substr(open + 1, close - open - 1);
  const auto dot = version.find('.');
  const std::string_view first = version.substr(0, dot);
  if (first.empty()) return std::nullopt;
  if (first != "1") return read_major_number(first);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view rest = version.substr(dot + 1);
  return read_major_number(rest.substr(0, rest.find('.')));
}

std::optional<std::uint8_t> java_major_version(const std::filesystem::path& executable) {
  auto info = probe_java_executable(text::decode_utf8_lossy(executable.string()), "");
  if (!info) return std::nullopt;
  return major_from_version_line(info->version);
}

std::vector<JavaRuntimeInfo> detect_java_runtimes() {
  const platform::JavaPlatform& host = platform::host_java;
  std::vector<JavaRuntimeInfo> found;
  auto take = [&found](std::optional<JavaRuntimeInfo> info) {
    if (!info) return;
    for (const JavaRuntimeInfo& f : found)
      if (f.path == info->path) return;
    found.push_back(std::move(*info));
  };
  if (auto home = dotenv::get_env("JAVA_HOME"); home && text::is_valid_utf8(*home)) {
    const std::filesystem::path exe = std::filesystem::path(*home) / std::filesystem::path(host.executable);
    std::error_code ec;
    if (std::filesystem::exists(exe, ec))
      take(probe_java_executable(text::decode_utf8_lossy(exe.string()), "JAVA_HOME"));
  }
  for (std::string_view name : host.path_names) take(probe_java_executable(std::string(name), "PATH"));
  return found;
}

}  // namespace tarnwick::java
