#include "services/startup/startup_requests.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <boost/url/parse.hpp>

namespace tarnwick::startup {
namespace {

// Unicode White_Space trimming at both ends; ill-formed bytes are not white space.
std::string_view trim(std::string_view s) {
  auto data = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t start = 0;
  while (start < len) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(data, i, len, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = i;
  }
  int32_t end = len;
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(data, start, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<std::filesystem::path> file_url_to_path(std::string_view text) {
  auto url = boost::urls::parse_uri(text);
  if (!url) return std::nullopt;
  if (!ascii_iequals(url->scheme(), "file")) return std::nullopt;
  // Only a local file: no host, or "localhost".
  if (url->has_authority()) {
    std::string host = url->host();
    if (!host.empty() && !ascii_iequals(host, "localhost")) return std::nullopt;
  }
  std::string path = url->path();
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}


}  // namespace

std::string path_text(const std::filesystem::path& path) {
  const std::string& s = path.native();
  std::string out;
  out.reserve(s.size());
  auto data = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, len, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

std::optional<std::filesystem::path> arg_to_path(std::string_view arg) {
  std::string_view t = trim(arg);
  if (t.empty()) return std::nullopt;
  if (t.front() == '"') {
    if (t.size() > 1 && t.back() == '"') t = t.substr(1, t.size() - 2);
  } else if (t.front() == '-') {
    return std::nullopt;
  }
  t = trim(t);
  if (t.empty()) return std::nullopt;
  if (t.size() >= 5 && ascii_iequals(t.substr(0, 5), "file:")) return file_url_to_path(t);
  return std::filesystem::path(std::string(t));
}

bool is_mrpack_path(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return false;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  return ext.size() == 6 && ascii_iequals(ext, "mrpack");
}

std::optional<std::string> parse_launch_profile_arg(std::string_view arg) {
  constexpr std::string_view flag = "--launch-profile";
  std::string_view t = trim(arg);
  if (!t.starts_with(flag)) return std::nullopt;
  std::string_view rest = t.substr(flag.size());
  if (rest.starts_with('=')) rest.remove_prefix(1);
  rest = trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> find_launch_profile(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto id = parse_launch_profile_arg(args[i])) return id;
    if (args[i] == "--launch-profile" && i + 1 < args.size()) {
      std::string_view next = trim(args[i + 1]);
      if (!next.empty() && next.front() != '-') return std::string(next);
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_startup_mrpack(std::span<const std::string> args) {
  for (const auto& a : args) {
    auto p = arg_to_path(a);
    if (!p) return std::nullopt;
    if (is_mrpack_path(*p)) return path_text(*p);
  }
  return std::nullopt;
}

void capture_startup_mrpack(PendingMrpackPath& slot, std::span<const std::string> args) {
  if (auto found = find_startup_mrpack(args)) {
    std::lock_guard lock(slot.mutex);
    slot.value = std::move(*found);
  }
}

void capture_startup_launch_profile(PendingProfileLaunch& slot, std::span<const std::string> args) {
  auto id = find_launch_profile(args);
  if (!id) return;
  std::string_view t = trim(*id);
  if (t.empty()) return;
  std::lock_guard lock(slot.mutex);
  slot.value = std::string(t);
}

std::optional<std::string> take_pending_value(PendingSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.value, std::nullopt);
}

}  // namespace tarnwick::startup
