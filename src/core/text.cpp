/*
 * Provides text helpers over UTF-8 bytes: trimming, case mapping, validation, lossy decoding,
 * template filling and percent-encoding. Trimming, validation and lossy decoding share one decoder
 * that steps through the input and reports ill-formed sequences, so they agree on what counts as a
 * bad sequence. Full lower-casing goes through ICU's UTF-16 strings, while the ASCII and
 * percent-encoding helpers work byte by byte and need no valid UTF-8. No state is kept between
 * calls.
 */
#include "core/text.hpp"
#include "core/url_encode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick::text {

namespace {

// Decodes the code point at `i` and moves `i` past it. On an ill-formed sequence returns -1 and moves
// `i` past its maximal subpart, the unit that one U+FFFD replaces. ICU's decoder works on 32-bit
// offsets, so it is given a window of at most one character.
int32_t next_code_point(const unsigned char* p, std::size_t n, std::size_t& i) {
    const uint8_t* s = p + i;
    // Four bytes is the longest UTF-8 character, so the window is enough, and the narrowing cast
    // holds for input of any size. Callers must pass `i` below `n`, as the decoder reads at least
    // one byte.
    const int32_t length = static_cast<int32_t>(std::min<std::size_t>(n - i, 4));
    int32_t k = 0;
    UChar32 c = 0;
    U8_NEXT(s, k, length, c);
    i += static_cast<std::size_t>(k);
    return c < 0 ? -1 : static_cast<int32_t>(c);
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
    // `end` moves only past characters that are to be kept, so white space between words stays
    // inside and trailing white space is left behind. For "a b " it becomes 1, then 3, and stays
    // at 3.
    std::size_t i = begin;
    while (i < n) {
        const int32_t c = next_code_point(p, n, i);
        if (c < 0 || !u_isUWhiteSpace(c)) end = i;
    }
    return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

// The search resumes after the inserted text, so replacing "a" with "aa" ends instead of matching
// its own output.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string to_lower(std::string_view s) {
    // ICU takes a 32-bit length, so a longer text comes back unchanged instead of being cut by the
    // cast.
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::string(s);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps the result the same on every system; under Turkish rules, for one, "I"
    // would become a dotless "ı".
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
        // ASCII bytes are whole characters by themselves, so they skip the decoder.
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
            // Well-formed bytes are copied in runs, not one by one. For "a", the byte FF and "b",
            // this copies "a", adds the replacement character and starts the next run at 2; the
            // "b" is copied after the loop.
            out.append(bytes.substr(run_start, start - run_start));
            out += "\xEF\xBF\xBD";
            run_start = i;
        }
    }
    out.append(bytes.substr(run_start));
    return out;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    auto arg = args.begin();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hole = pattern.find("{}", pos);
        // Surplus arguments are dropped, just as surplus holes stay. The search runs over the
        // pattern alone, so a "{}" inside an argument is not filled.
        if (hole == std::string_view::npos || arg == args.end()) break;
        out.append(pattern.substr(pos, hole - pos));
        out.append(*arg++);
        pos = hole + 2;
    }
    out.append(pattern.substr(pos));
    return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

// The byte as it stands, or as "%" and two upper-case hex digits.
void append_escaped_unless(std::string& out, unsigned char c, bool keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  if (keep) {
    out += static_cast<char>(c);
    return;
  }
  out += '%';
  // The high four bits pick the first digit and the low four the second: byte 0x2F gives "%2F".
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

std::string percent_encode_component(std::string_view s) {
  std::string out;
  // Each byte grows to three characters at worst, so this one reservation is enough.
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    append_escaped_unless(out, c, keep);
  }
  return out;
}

// Escapes what may not stand in the path, query or fragment of a URL and leaves its structure
// alone. Text that does not begin with a scheme and "://" is returned unchanged, and so are the
// scheme and the authority of text that does.
std::string percent_encode_url(std::string_view url) {
  const auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  const auto hex_digit = [&](unsigned char c) { return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then "://".
  std::size_t at = 0;
  if (url.empty() || !alpha(static_cast<unsigned char>(url[0]))) return std::string(url);
  while (at < url.size() && (alpha(static_cast<unsigned char>(url[at])) || digit(static_cast<unsigned char>(url[at])) ||
                             url[at] == '+' || url[at] == '-' || url[at] == '.'))
    ++at;
  if (url.substr(at, 3) != "://") return std::string(url);
  // A URL with no path, query or fragment gives npos, which the minimum turns into the full
  // length.
  const std::size_t authority_end = std::min(url.find_first_of("/?#", at + 3), url.size());

  std::string out(url.substr(0, authority_end));
  out.reserve(url.size() + 16);
  bool in_fragment = false;
  for (std::size_t i = authority_end; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    bool keep = alpha(c) || digit(c) || std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
    // The first "#" starts the fragment and is kept; a later one is data and becomes "%23".
    if (c == '#' && !in_fragment) keep = in_fragment = true;
    if (c == '%') {
      // An escape that is already complete is kept, so encoding twice changes nothing: "%20"
      // stays, while "%zz" becomes "%25zz". The bound on `i` comes first because both following
      // bytes are read.
      keep = i + 2 < url.size() && hex_digit(static_cast<unsigned char>(url[i + 1])) &&
             hex_digit(static_cast<unsigned char>(url[i + 2]));
    }
    append_escaped_unless(out, c, keep);
  }
  return out;
}

}  // namespace tarnwick::text
