/*
 * Builds the list of usable Java executables by running candidates and keeping the ones that
 * answer. The candidates come in a fixed order of sources and go through one step that drops what
 * is already listed, probes the rest and stores the first line of the answer. The same probe
 * serves the question of a single executable's major version, where that line is cut down to a
 * number. A candidate that fails is passed over without an error.
 */
#include "services/java/detection.hpp"

#include <algorithm>
#include <system_error>

#include "core/dotenv.hpp"
#include "core/text.hpp"
#include "platform/java_platform.hpp"
#include "platform/spawn.hpp"
#include "services/java/process.hpp"

namespace tarnwick::java {

std::optional<std::uint8_t> read_major_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing inside the loop stops at the first prefix above 255, so a long digit string cannot
    // overflow: "300" goes 3, 30, 300 and is refused.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<JavaRuntimeInfo> probe_java_executable(const std::string& executable, std::string_view source) {
  auto run = run_captured(executable, {"-version"});
  if (!run) return std::nullopt;
  // Java prints its version to standard error, so standard output is read only when that stream is
  // empty. The exit status plays no part here.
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
  // Without a dot the position is npos and the whole text is taken, so "21" gives 21. For
  // "1.7.0_80" first is "1", rest is "7.0_80" and the result is 7; a bare "1" has no second part
  // and gives nothing.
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

namespace {

namespace fsys = std::filesystem;

// One executable under two names (a link on PATH and the home it points into) is listed once.
fsys::path identity_of(const fsys::path& p) {
  std::error_code ec;
  fsys::path c = fsys::weakly_canonical(p, ec);
  return ec ? p : c;
}

// The Java homes inside one folder of the system's Java packages: real folders before the links
// that name them again, each in name order.
std::vector<fsys::path> homes_under(const fsys::path& root) {
  std::vector<std::pair<bool, fsys::path>> homes;
  std::error_code ec;
  for (fsys::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code keeps one unreadable entry from ending the walk, which stops on ec.
    // is_directory follows links, so a link to a home is taken too.
    std::error_code kind;
    if (!it->is_directory(kind)) continue;
    homes.emplace_back(it->is_symlink(kind), it->path());
  }
  // false sorts before true, which puts the real folders first; the caller's duplicate check then
  // keeps a home under its own name rather than a link's.
  std::sort(homes.begin(), homes.end());
  std::vector<fsys::path> out;
  for (auto& [link, home] : homes) out.push_back(std::move(home));
  return out;
}

}  // namespace

std::vector<JavaRuntimeInfo> detect_java_runtimes_in(std::span<const std::filesystem::path> jdk_roots) {
  const platform::JavaPlatform& host = platform::host_java;
  std::vector<JavaRuntimeInfo> found;
  std::vector<fsys::path> seen;
  auto take = [&](const fsys::path& exe, std::string_view source) {
    const std::string text = text::decode_utf8_lossy(exe.string());
    const fsys::path same = identity_of(exe);
    for (const fsys::path& s : seen)
      if (s == same) return;
    auto info = probe_java_executable(text, source);
    if (!info) return;
    // Recorded only after a successful probe, so an executable that failed is tried again if
    // another source leads to it.
    seen.push_back(same);
    found.push_back(std::move(*info));
  };
  auto existing = [](const fsys::path& p) {
    std::error_code ec;
    return fsys::exists(p, ec);
  };
  if (auto home = dotenv::get_env("JAVA_HOME"); home && text::is_valid_utf8(*home)) {
    const fsys::path exe = fsys::path(*home) / fsys::path(host.executable);
    if (existing(exe)) take(exe, "JAVA_HOME");
  }
  // A bare name is kept as the file PATH resolves it to: the launch starts a Java by its path.
  for (std::string_view name : host.path_names)
    if (auto exe = platform::find_on_path(std::string(name))) take(*exe, "PATH");
  for (const fsys::path& root : jdk_roots)
    for (const fsys::path& home : homes_under(root)) {
      const fsys::path exe = home / fsys::path(host.executable);
      if (existing(exe)) take(exe, text::decode_utf8_lossy(root.string()));
    }
  return found;
}

std::vector<JavaRuntimeInfo> detect_java_runtimes() {
  std::vector<std::filesystem::path> roots;
  for (std::string_view r : platform::host_java.jdk_roots) roots.emplace_back(r);
  return detect_java_runtimes_in(roots);
}

}  // namespace tarnwick::java
