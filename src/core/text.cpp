#include "core/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick::text {

namespace {

// Decodes the code point at `i` and moves `i` past it. On an ill-formed sequence returns -1 and moves
// `i` past its maximal subpart (the lead byte and the continuation bytes that could still have fitted),
// which is the unit that one U+FFFD replaces.
int32_t next_code_point(const unsigned char* p, std::size_t n, std::size_t& i) {
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
        ++i;
        return static_cast<int32_t>(b0);
    }
    int need = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    int32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = static_cast<int32_t>(b0 & 0x1F);
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = static_cast<int32_t>(b0 & 0x0F);
        if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
        else if (b0 == 0xED) hi = 0x9F;   // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = static_cast<int32_t>(b0 & 0x07);
        if (b0 == 0xF0) lo = 0x90;        // no overlong forms
        else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        ++i;
        return -1;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k) {
        if (j >= n || p[j] < lo || p[j] > hi) {
            i = j;
            return -1;
        }
        cp = (cp << 6) | static_cast<int32_t>(p[j] & 0x3F);
        ++j;
        lo = 0x80;
        hi = 0xBF;
    }
    i = j;
    return cp;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::string_view trim(std::string_view s) {
    const unsigned char* p = bytes_of(s);
    const std::size_t n = s.size();
    std::size_t begin = 0;
    while (begin < n) {
        std::size_t next = begin;
        const int32_t c = next_code_point(p, n, next);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    // Forward scan for the end of the last character that is not white space (invalid bytes count
    // as such), so ill-formed input never confuses a backward walk.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < n) {
        const int32_t c = next_code_point(p, n, i);
        if (c < 0 || !u_isUWhiteSpace(c)) end = i;
    }
    return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::string to_lower(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::string(s);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    const unsigned char* p = bytes_of(bytes);
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (next_code_point(p, n, i) < 0) return false;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    const unsigned char* p = bytes_of(bytes);
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        if (next_code_point(p, n, i) < 0) {
            out.append(bytes.substr(run_start, start - run_start));
            out += "\xEF\xBF\xBD";
            run_start = i;
        }
    }
    out.append(bytes.substr(run_start));
    return out;
}

}  // namespace tarnwick::text
