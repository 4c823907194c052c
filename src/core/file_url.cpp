#include "core/file_url.hpp"

#include <algorithm>

#include <boost/url/parse.hpp>

#include "core/text.hpp"

namespace tarnwick {
namespace {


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

}  // namespace

std::optional<std::filesystem::path> file_url_to_path(std::string_view text) {
  const std::string encoded = encode_lenient_url_bytes(text);
  auto url = boost::urls::parse_uri(encoded);
  if (!url) return std::nullopt;
  if (!text::ascii_iequals(url->scheme(), "file")) return std::nullopt;
  // Only a local file: no host, or "localhost".
  if (url->has_authority()) {
    std::string host = url->host();
    if (!host.empty() && !text::ascii_iequals(host, "localhost")) return std::nullopt;
  }
  std::string path = url->path();  // percent-decoded
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> path_from_file_url(std::string_view argument) {
  const std::string_view t = text::trim(argument);
  if (t.starts_with("file://")) return file_url_to_path(t);
  return std::filesystem::path(std::string(t));
}

std::string windows_path_from_file_url(std::string_view argument) {
  const std::string_view t = text::trim(argument);
  std::string rest;
  if (t.starts_with("file:///")) rest = t.substr(8);
  else if (t.starts_with("file://")) rest = t.substr(7);
  else return std::string(t);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return rest;
}

}  // namespace tarnwick
