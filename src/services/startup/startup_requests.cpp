#include "services/startup/startup_requests.hpp"

#include <boost/url/parse.hpp>

#include "core/text.hpp"

namespace tarnwick::startup {
namespace {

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

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// URL parsers of browsers and desktops take characters that a strict URI grammar refuses (letters
// beyond ASCII, spaces, braces, a "%" that starts no escape) and percent-encode them or keep them as
// they are; so do we, before the strict parse. "\", "#" and "?" keep their meaning.
std::string encode_lenient_url_bytes(std::string_view text) {
  static constexpr std::string_view extra = "\"<>`{}|^[]";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto b = static_cast<unsigned char>(ch);
    const bool lone_percent =
        ch == '%' && !(i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2]));
    if (b <= 0x20 || b >= 0x7F || lone_percent || extra.find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::filesystem::path> file_url_to_path(std::string_view text) {
  const std::string encoded = encode_lenient_url_bytes(text);
  auto url = boost::urls::parse_uri(encoded);
  if (!url) return std::nullopt;
  if (!ascii_iequals(url->scheme(), "file")) return std::nullopt;
  // Only a local file: no host, or "localhost".
  if (url->has_authority()) {
    std::string host = url->host();
    if (!host.empty() && !ascii_iequals(host, "localhost")) return std::nullopt;
  }
  std::string path = url->path();  // percent-decoded
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return text::decode_utf8_lossy(path.native()); }

std::optional<std::filesystem::path> arg_to_path(std::string_view arg) {
  std::string_view t = text::trim(arg);
  if (t.empty()) return std::nullopt;
  if (t.front() == '"') {
    if (t.size() > 1 && t.back() == '"') t = t.substr(1, t.size() - 2);
  } else if (t.front() == '-') {
    return std::nullopt;
  }
  t = text::trim(t);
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
  if (!text::is_valid_utf8(arg)) return std::nullopt;
  std::string_view t = text::trim(arg);
  if (!t.starts_with(launch_profile_flag)) return std::nullopt;
  std::string_view rest = t.substr(launch_profile_flag.size());
  if (rest.starts_with('=')) rest.remove_prefix(1);
  rest = text::trim(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> find_launch_profile(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (auto id = parse_launch_profile_arg(args[i])) return id;
    if (args[i] == launch_profile_flag && i + 1 < args.size() && text::is_valid_utf8(args[i + 1])) {
      std::string_view next = text::trim(args[i + 1]);
      if (!next.empty() && next.front() != '-') return std::string(next);
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_startup_mrpack(std::span<const std::string> args, ArgBytes bytes) {
  for (const auto& a : args) {
    if (bytes == ArgBytes::utf8_only && !text::is_valid_utf8(a)) return std::nullopt;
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
  std::string_view t = text::trim(*id);
  if (t.empty()) return;
  std::lock_guard lock(slot.mutex);
  slot.value = std::string(t);
}

std::optional<std::string> take_pending_value(PendingSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.value, std::nullopt);
}

}  // namespace tarnwick::startup
