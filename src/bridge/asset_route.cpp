#include "bridge/asset_route.hpp"

#include <system_error>

namespace tarnwick::bridge {
namespace stdfs = std::filesystem;

std::expected<std::string, AssetRefusal> percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::unexpected(AssetRefusal::bad_path);
    int hi = hex(s[i + 1]);
    int lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::unexpected(AssetRefusal::bad_path);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

namespace {

bool is_within(const stdfs::path& p, const stdfs::path& root) {
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

}  // namespace

std::expected<stdfs::path, AssetRefusal> resolve_asset_path(std::string_view encoded,
                                                           std::span<const stdfs::path> roots) {
  auto decoded = percent_decode(encoded);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->find('\0') != std::string::npos || decoded->empty()) return std::unexpected(AssetRefusal::bad_path);
  stdfs::path requested(*decoded);
  if (!requested.is_absolute()) return std::unexpected(AssetRefusal::bad_path);
  for (const auto& part : requested) {
    if (part == "..") return std::unexpected(AssetRefusal::outside_roots);
  }
  // First a lexical check, so nothing outside the roots is even looked at on disk.
  stdfs::path lexical = requested.lexically_normal();
  std::error_code ec;
  bool lexically_inside = false;
  for (const auto& root : roots) {
    stdfs::path canon_root = stdfs::weakly_canonical(root, ec);
    if (ec) canon_root = root.lexically_normal();
    if (is_within(lexical, root.lexically_normal()) || is_within(lexical, canon_root)) lexically_inside = true;
  }
  if (!lexically_inside) return std::unexpected(AssetRefusal::outside_roots);
  // Then the real path: a symlink that leads out of the roots is refused.
  stdfs::path real = stdfs::canonical(requested, ec);
  if (ec) return std::unexpected(AssetRefusal::not_found);
  for (const auto& root : roots) {
    stdfs::path canon_root = stdfs::weakly_canonical(root, ec);
    if (ec) continue;
    if (is_within(real, canon_root) && real != canon_root) {
      if (!stdfs::is_regular_file(real, ec)) return std::unexpected(AssetRefusal::not_found);
      return real;
    }
  }
  return std::unexpected(AssetRefusal::outside_roots);
}

}  // namespace tarnwick::bridge
