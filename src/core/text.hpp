#pragma once
// Unicode helpers shared by every service: trimming, blank tests, case mapping, lossy decoding.
#include <string>
#include <string_view>

namespace tarnwick::text {

// Removes leading and trailing characters with the Unicode White_Space property. Invalid UTF-8 is
// left in place (it is not white space).
std::string_view trim(std::string_view s);

// True when nothing but Unicode white space is left after trimming.
bool is_blank(std::string_view s);

// Full Unicode lower-casing (one character may become several), locale independent.
std::string to_lower(std::string_view s);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each ill-formed sequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace tarnwick::text
