/*
 * Chooses the platform's base address from the environment or the compiled-in default, and builds
 * proxy addresses on it. Candidates must be valid UTF-8 and are then trimmed and stripped of
 * trailing slashes. No result is kept, so each call repeats the lookup.
 */
#include "services/settings/platform_address.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

#include "core/dotenv.hpp"

#ifndef TARNWICK_PLATFORM_API_DEFAULT_URL
// A build may define its own value; it is returned unaltered, so it must carry no trailing "/".
#define TARNWICK_PLATFORM_API_DEFAULT_URL "https://api.tarnwick.net"
#endif

#include "core/str_cat.hpp"
#include "core/text.hpp"

namespace tarnwick::settings {

namespace {

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// Removes Unicode White_Space at both ends.
std::string_view trim_unicode(std::string_view s) {
  // For the bytes C2 A0 20 78 20, `start` goes 0, 2, 3 and `end` goes 5, 4, leaving "x".
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = static_cast<int32_t>(s.size());
  int32_t start = 0;
  while (start < n) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = i;
  }
  int32_t end = n;
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(p, start, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::optional<std::string> usable(std::string_view name) {
  auto v = dotenv::get_env(name);
  // Invalid UTF-8 counts as unset, so the caller tries its next source; a blank value is still
  // returned.
  if (!v || !valid_utf8(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string_view default_platform_api_base_url() noexcept { return TARNWICK_PLATFORM_API_DEFAULT_URL; }

std::string platform_api_base_url() {
  dotenv::load_env_files();
  auto candidate = usable("PLATFORM_API_BASE_URL");
  if (!candidate) candidate = usable("VITE_API_BASE_URL");
  if (candidate) {
    std::string_view v = trim_unicode(*candidate);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    // A value of only blanks or slashes ends up empty and gives the default.
    if (!v.empty()) return std::string(v);
  }
  return std::string(default_platform_api_base_url());
}

std::string platform_proxy_fetch_url(std::string_view target) {
  // Encoding keeps the target one parameter: "a?b&c" becomes "a%3Fb%26c".
  return str_cat(platform_api_base_url(), "/integrations/proxy/fetch?url=", text::percent_encode_component(target));
}

}  // namespace tarnwick::settings
