#pragma once
// Unicode helpers shared by every service: trimming, blank tests, case mapping, lossy decoding.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::text {

// True when `s` is not empty and holds ASCII digits only.
inline bool is_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A view of the text when there is one.
inline std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
  if (s) return std::string_view(*s);
  return std::nullopt;
}

// Replaces every occurrence of `from` (not empty) in `text` with `to`, left to right; what `to` brings
// in is not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// Removes leading and trailing characters with the Unicode White_Space property. Invalid UTF-8 is
// left in place (it is not white space).
std::string_view trim(std::string_view s);

// True when nothing but Unicode white space is left after trimming.
bool is_blank(std::string_view s);

// Full Unicode lower-casing (one character may become several), locale independent.
std::string to_lower(std::string_view s);

// Equal when ASCII letters are compared without case; every other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

// ASCII letters lower-cased, every other byte as it is (names, extensions, hashes, loader ids).
std::string ascii_lower(std::string_view s);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each ill-formed sequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// RFC 3986 percent-encoding of every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~), upper-case
// hex digits: a path segment or query value taken as it stands.
std::string percent_encode_component(std::string_view s);

// Fills each "{}" of an error template with the next argument, in order; surplus holes stay as they
// are. The error texts of the launcher are such templates.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

template <typename... Args>
std::string fill(std::string_view pattern, const Args&... args) {
  return fill(pattern, {std::string_view(args)...});
}

}  // namespace tarnwick::text
