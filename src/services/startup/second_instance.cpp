#include "services/startup/second_instance.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "core/text.hpp"

namespace tarnwick::startup {

namespace args {

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A file URL as a local path, by the usual rules: no host or "localhost", an absolute path,
// percent-decoded. Decoded bytes that are not UTF-8 are replaced, as paths travel as text.
std::optional<std::string> file_url_to_path(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view url = *parsed;
  if (!iequals_ascii(url.scheme(), "file")) return std::nullopt;
  if (url.has_authority()) {
    const std::string host = url.host();
    if (!host.empty() && !iequals_ascii(host, "localhost")) return std::nullopt;
  }
  std::string path = url.path();  // percent-decoded
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return text::decode_utf8_lossy(path);
}

}  // namespace

std::optional<std::string> arg_to_path(std::string_view arg) {
  if (!text::is_valid_utf8(arg)) return std::nullopt;
  std::string_view s = text::trim(arg);
  if (s.empty()) return std::nullopt;
  if (s.front() == '"') {
    if (s.size() > 1 && s.back() == '"') s = s.substr(1, s.size() - 2);
  } else if (s.front() == '-') {
    return std::nullopt;
  }
  s = text::trim(s);
  if (s.empty()) return std::nullopt;
  if (s.size() >= 5 && iequals_ascii(s.substr(0, 5), "file:")) return file_url_to_path(s);
  return std::string(s);
}

bool is_mrpack_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return iequals_ascii(name.substr(dot + 1), "mrpack");
}

std::optional<std::string> find_mrpack_path(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    auto path = arg_to_path(arg);
    if (!path) return std::nullopt;
    if (is_mrpack_path(*path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> parse_launch_profile_arg(std::string_view arg) {
  if (!text::is_valid_utf8(arg)) return std::nullopt;
  std::string_view s = text::trim(arg);
  if (!s.starts_with(launch_profile_flag)) return std::nullopt;
  s.remove_prefix(launch_profile_flag.size());
  if (s.starts_with('=')) s.remove_prefix(1);
  s = text::trim(s);
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> find_launch_profile(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto id = parse_launch_profile_arg(args[i])) return id;
    if (args[i] == launch_profile_flag && i + 1 < args.size() && text::is_valid_utf8(args[i + 1])) {
      const std::string_view next = text::trim(args[i + 1]);
      if (!next.empty() && next.front() != '-') return std::string(next);
    }
  }
  return std::nullopt;
}

}  // namespace args

void on_second_instance(const SecondStartHooks& hooks, std::span<const std::string> argv) {
  if (hooks.emit) {
    if (auto path = args::find_mrpack_path(argv)) {
      hooks.emit(mrpack_open_event, json::to_compact(MrpackOpenRequest{*path}));
    }
    if (auto id = args::find_launch_profile(argv)) {
      hooks.emit(profile_launch_event, json::to_compact(ProfileLaunchRequest{*id}));
    }
  }
  if (hooks.show_and_focus_main) hooks.show_and_focus_main();
}

}  // namespace tarnwick::startup
