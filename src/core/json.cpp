/*
 * Reads JSON from a character range with a cursor-driven Reader and turns values back into text
 * through Writer or value_text. A Status that tests true holds a failure. Containers are pulled by
 * the caller: next_element or next_key announces an item, the caller reads it, and end_seq or
 * end_map takes the closing bracket. read_any uses these steps to build or merely check a value,
 * and head records a value as a Node for parse_document. Strings with escapes are assembled in the
 * shared scratch_, so a view of one must be used or copied before the next string is read.
 */
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/text.hpp"

namespace tarnwick::json {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten as the nearest doubles, 1e0 to 1e308.
const std::array<double, 309>& powers_of_ten() {
  // Built once, on first use. 1e308 is the largest power of ten a double can hold, which is why
  // from_parts handles smaller exponents in steps of 308.
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    // Each entry is converted on its own, so no rounding error builds up as it would by
    // multiplying repeatedly by ten.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::strtod(("1e" + std::to_string(i)).c_str(), nullptr);
    return t;
  }();
  return table;
}

// Expects a code point that is no surrogate and at most U+10FFFF, which unicode_escape ensures.
// Example: U+20AC is below 0x10000 and becomes the three bytes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Gives -1 for anything but a hex digit, which hex4 turns into its error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads only the member that the kind names, as the number readers fill just that one.
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::Signed: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Float: break;
  }
  return "floating point `" + float_text(n.f) + "`";
}

// Shown as \u{..} in the debug form of a string: characters that combine with the one before and
// those that do not print (separators other than the space, controls, format characters,
// surrogates, private use and unassigned code points).
bool escaped_in_debug_form(UChar32 cp) {
  // Printable ASCII skips the Unicode lookups. The plain space has to leave here, since its
  // category is a space separator and the switch would have it escaped.
  if (cp >= 0x20 && cp < 0x7F) return false;
  // Tested before the category because combining marks have categories that the switch lets
  // through.
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(cp)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return true;
    default: return false;
  }
}

}  // namespace

// ---- scalars ------------------------------------------------------------------------------------

Status Reader::literal(const char* rest) {
  // The caller has consumed the first letter, so "null" arrives here as "ull". What follows the
  // word is not examined: in "nullx" the x is left for the next step, such as end_seq or finish,
  // to refuse.
  for (; *rest; ++rest) {
    if (p_ == end_) return error("EOF while parsing a value");
    if (*p_++ != *rest) return error("expected ident");
  }
  return {};
}

// The caller has seen a '-' or a digit at the cursor, so the first read needs no end check. Digits
// are gathered in 64 bits for as long as they fit; the fraction, the exponent and longer integers
// are handled by the helpers below.
Status Reader::number(Number& out) {
  // The start of the token is kept so that a float from a parsed value can be converted again from
  // its whole text.
  const char* first = p_;
  bool positive = true;
  if (*p_ == '-') {
    ++p_;
    positive = false;
  }
  if (p_ == end_) return error("EOF while parsing a value");
  const char c = *p_++;
  Status s;
  if (c == '0') {
    // Only one leading zero.
    if (p_ != end_ && is_digit(*p_)) return peek_error("invalid number");
    s = number_tail(positive, 0, out);
  } else if (c >= '1' && c <= '9') {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
      if (p_ == end_ || !is_digit(*p_)) {
        s = number_tail(positive, significand, out);
        break;
      }
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Tests for overflow before multiplying. The maximum is 18446744073709551615, so after
      // 1844674407370955161 a 5 still fits and a 6 does not. The digit that does not fit stays
      // unread, and long_integer counts it.
      if (significand > max / 10 || (significand == max / 10 && digit > max % 10)) {
        s = long_integer(positive, significand, out);
        break;
      }
      ++p_;
      significand = significand * 10 + digit;
    }
  } else {
    return error("invalid number");
  }
  if (s) return s;
  // A parsed value's floats are its own doubles written shortest: read them back exactly.
  if (out.kind == Number::Kind::Float && source_ == Source::value) std::from_chars(first, p_, out.f);
  return {};
}

// All integer digits have been read; the next character decides between a fraction, an exponent
// and a plain integer.
Status Reader::number_tail(bool positive, std::uint64_t significand, Number& out) {
  if (p_ != end_ && *p_ == '.') return decimal(positive, significand, 0, out);
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return exponent(positive, significand, 0, out);
  if (positive) {
    out.kind = Number::Kind::Unsigned;
    out.u = significand;
    return {};
  }
  // Negating in unsigned arithmetic wraps without undefined behaviour. -9223372036854775808 keeps
  // its sign and stays an integer, while one less wraps to a positive number and becomes a float.
  // -0 also becomes a float, as an integer would lose the sign.
  const auto negated = static_cast<std::int64_t>(0 - significand);
  if (negated >= 0) {  // -0, or below the smallest i64
    out.kind = Number::Kind::Float;
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::Signed;
    out.i = negated;
  }
  return {};
}

// The significand is full, so each further integer digit is dropped and raises the exponent by one
// instead. 18446744073709551616 becomes 1844674407370955161 with exponent 1. The result is a float
// even without a point or an exponent.
Status Reader::long_integer(bool positive, std::uint64_t significand, Number& out) {
  int exp = 0;
  for (;;) {
    if (p_ != end_ && is_digit(*p_)) {
      ++p_;
      ++exp;
    } else if (p_ != end_ && *p_ == '.') {
      return decimal(positive, significand, exp, out);
    } else if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      return exponent(positive, significand, exp, out);
    } else {
      return from_parts(positive, significand, exp, out);
    }
  }
}

// Entered at the point. Each fraction digit joins the significand and lowers the exponent by one:
// "12.34" becomes 1234 with exponent -2. exponent_before is above zero only when long_integer has
// dropped digits.
Status Reader::decimal(bool positive, std::uint64_t significand, int exponent_before, Number& out) {
  ++p_;  // '.'
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  int exponent_after = 0;
  while (p_ != end_ && is_digit(*p_)) {
    const auto digit = static_cast<std::uint64_t>(*p_ - '0');
    if (significand > max / 10 || (significand == max / 10 && digit > max % 10))
      return decimal_overflow(positive, significand, exponent_before + exponent_after, out);
    ++p_;
    significand = significand * 10 + digit;
    --exponent_after;
  }
  // At least one digit must follow the point, so "1." and "1.e5" are refused.
  if (exponent_after == 0) {
    if (p_ != end_) return peek_error("invalid number");
    return peek_error("EOF while parsing a value");
  }
  const int exp = exponent_before + exponent_after;
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return exponent(positive, significand, exp, out);
  return from_parts(positive, significand, exp, out);
}

Status Reader::decimal_overflow(bool positive, std::uint64_t significand, int exp, Number& out) {
  // Further digits cannot change the significand.
  while (p_ != end_ && is_digit(*p_)) ++p_;
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return exponent(positive, significand, exp, out);
  return from_parts(positive, significand, exp, out);
}

// Entered at the 'e'. The starting exponent carries the shift from the fraction or from dropped
// digits: "123.45e2" arrives as 12345 with -2, and the total of 0 gives 12345.0.
Status Reader::exponent(bool positive, std::uint64_t significand, int starting, Number& out) {
  ++p_;  // 'e'
  bool positive_exp = true;
  if (p_ != end_ && *p_ == '+') {
    ++p_;
  } else if (p_ != end_ && *p_ == '-') {
    ++p_;
    positive_exp = false;
  }
  if (p_ == end_) return error("EOF while parsing a value");
  const char c = *p_++;
  if (!is_digit(c)) return error("invalid number");
  constexpr int max = std::numeric_limits<int>::max();
  int exp = c - '0';
  while (p_ != end_ && is_digit(*p_)) {
    const int digit = *p_++ - '0';
    // The written exponent no longer fits an int. "1e9999999999" is refused, while "0e9999999999"
    // and "1e-9999999999" become zero after the remaining digits are consumed.
    if (exp > max / 10 || (exp == max / 10 && digit > max % 10)) {
      // An exponent beyond any double: zero, or too large.
      if (significand != 0 && positive_exp) return error("number out of range");
      while (p_ != end_ && is_digit(*p_)) ++p_;
      out.kind = Number::Kind::Float;
      // The sign survives, so a negative number that vanishes becomes -0.0.
      out.f = positive ? 0.0 : -0.0;
      return {};
    }
    exp = exp * 10 + digit;
  }
  // Summed in 64 bits because both parts may be near the limits of int, then clamped back into
  // that range; from_parts gives the same outcome for exponents that extreme.
  const std::int64_t total = positive_exp ? static_cast<std::int64_t>(starting) + exp
                                          : static_cast<std::int64_t>(starting) - exp;
  const int final_exp = static_cast<int>(std::clamp<std::int64_t>(total, std::numeric_limits<int>::min(), max));
  return from_parts(positive, significand, final_exp, out);
}

// The significand scaled by a power of ten, one rounding per step (quick and close, not always the
// nearest double, like the texts these readers have always been compared with).
Status Reader::from_parts(bool positive, std::uint64_t significand, int exp, Number& out) {
  // With exponent -2, 1234 is divided by 100 rather than multiplied by 0.01, as 100 is exact in a
  // double and 0.01 is not.
  const auto& pow10 = powers_of_ten();
  double f = static_cast<double>(significand);
  std::int64_t e = exp;
  for (;;) {
    const std::uint64_t index = static_cast<std::uint64_t>(e < 0 ? -e : e);
    if (index < pow10.size()) {
      if (e >= 0) {
        f *= pow10[index];
        // An exponent inside the table can still be too large for the significand: "1e308" passes
        // and "2e308" does not.
        if (std::isinf(f)) return error("number out of range");
      } else {
        f /= pow10[index];
      }
      break;
    }
    // Zero stays zero whatever its exponent, so "0e400" is accepted; this is also where a number
    // that has shrunk to nothing leaves the loop.
    if (f == 0) break;
    if (e >= 0) return error("number out of range");
    // Dividing in steps reaches numbers below 1e-308: 12345 with exponent -320 becomes about
    // 1.2345e-304 with -12 left, then about 1.2345e-316.
    f /= 1e308;
    e += 308;
  }
  out.kind = Number::Kind::Float;
  out.f = positive ? f : -f;
  return {};
}

// Entered at the opening quote. Without escapes the result is a view into the input and nothing is
// copied; with escapes it is a view into scratch_, which the next string containing an escape
// overwrites.
Status Reader::string(std::string_view& out) {
  ++p_;  // the opening quote
  const bool validate = source_ == Source::text;
  const char* start = p_;
  bool copied = false;
  // Collects the bits of all plain bytes. If the top bit was not set in any of them, the text is
  // ASCII and the UTF-8 check can be left out.
  unsigned char high = 0;
  for (;;) {
    while (p_ != end_) {
      // Compared as unsigned, because bytes from 0x80 up could be negative as plain char and would
      // pass for control characters.
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      high |= c;
      ++p_;
    }
    if (p_ == end_) return error("EOF while parsing a string");
    const char c = *p_;
    if (c == '"') {
      if (copied) {
        // Adds the plain run after the last escape; the earlier runs are already in scratch_.
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      // Runs after the closing quote is consumed and covers the assembled text. Only text input is
      // checked; the strings of a parsed value are taken as they are.
      if (validate && (high & 0x80) && !text::is_valid_utf8(out)) return error("invalid unicode code point");
      return {};
    }
    if (c == '\\') {
      // Cleared at the first escape of a string only, since later escapes append to what has been
      // gathered.
      if (!copied) scratch_.clear();
      copied = true;
      scratch_.append(start, p_);
      ++p_;
      if (auto f = escape()) return f;
      // The next plain run begins behind the escape, so the escape's own characters are not
      // copied.
      start = p_;
      continue;
    }
    // The control character is consumed before the error is made, which sets the reported position
    // apart from that of skip_string.
    ++p_;
    return error("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// The backslash is already consumed. The decoded character goes to the end of scratch_, so string
// must have appended the run before it first.
Status Reader::escape() {
  if (p_ == end_) return error("EOF while parsing a string");
  switch (*p_++) {
    case '"': scratch_ += '"'; return {};
    case '\\': scratch_ += '\\'; return {};
    case '/': scratch_ += '/'; return {};
    case 'b': scratch_ += '\b'; return {};
    case 'f': scratch_ += '\f'; return {};
    case 'n': scratch_ += '\n'; return {};
    case 'r': scratch_ += '\r'; return {};
    case 't': scratch_ += '\t'; return {};
    case 'u': return unicode_escape();
    default: return error("invalid escape");
  }
}

Status Reader::hex4(std::uint16_t& out) {
  // With fewer than four characters left the cursor moves to the end, so the failure counts as a
  // text that stops too early and not as a bad digit.
  if (end_ - p_ < 4) {
    p_ = end_;
    return error("EOF while parsing a string");
  }
  int value = 0;
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(p_[i]);
    // All four characters are consumed even if the first is bad, so the error is reported behind
    // the whole group.
    ok = ok && h >= 0;
    value = value * 16 + (h < 0 ? 0 : h);
  }
  p_ += 4;
  if (!ok) return error("invalid escape");
  out = static_cast<std::uint16_t>(value);
  return {};
}

// Characters beyond the first plane come as a leading and a trailing surrogate; a surrogate on its
// own is no character.
Status Reader::unicode_escape() {
  std::uint16_t n = 0;
  if (auto f = hex4(n)) return f;
  // A trailing surrogate cannot come first.
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  // Outside the surrogate range the four digits are the whole character.
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(scratch_, n);
    return {};
  }
  for (const char expected : {'\\', 'u'}) {
    if (p_ == end_) return error("EOF while parsing a string");
    if (*p_++ != expected) return error("unexpected end of hex escape");
  }
  std::uint16_t n2 = 0;
  if (auto f = hex4(n2)) return f;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  // Each surrogate carries ten bits. D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and adding
  // 0x10000 makes U+1F600.
  append_utf8(scratch_, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

// Reads the unwanted scalar in order to name it in the message. If that scalar is itself
// malformed, its syntax error is returned instead. Arrays and objects are named from their bracket
// alone and stay unread.
Failure Reader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_ws()) {
    case 'n':
      eat();
      if (auto f = literal("ull")) return *f;
      found = "null";
      break;
    case 't':
      eat();
      if (auto f = literal("rue")) return *f;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (auto f = literal("alse")) return *f;
      found = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (auto f = number(n)) return *f;
      found = describe(n);
      break;
    }
    case '"': {
      std::string_view s;
      if (auto f = string(s)) return *f;
      found = "string " + debug_quoted(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return peek_error("expected value");
  }
  return error("invalid type: " + found + ", expected " + std::string(expected));
}

// For a number of the right type that the target cannot take. The caller has already read it, so
// nothing is consumed here.
Failure Reader::invalid_value(const Number& n, std::string_view expected) const {
  return error("invalid value: " + describe(n) + ", expected " + std::string(expected));
}

// ---- containers ---------------------------------------------------------------------------------

Status Reader::next_element(bool& first, bool& has) {
  // The caller starts with first set to true and calls this before each element. has tells whether
  // one follows; when it is false without a failure, the closing bracket is still unread and waits
  // for end_seq.
  int c = peek_ws();
  has = false;
  if (c == ']') return {};
  // A comma counts as a separator only after the first element. In "[,1]" it is therefore
  // announced as an element, and the value reader refuses it.
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) return peek_error("expected `,` or `]`");
    first = false;
  } else {
    return peek_error("EOF while parsing a list");
  }
  // Reached with a closing bracket only after a comma, as an immediate one has returned above.
  if (c == ']') return peek_error("trailing comma");
  if (c < 0) return peek_error("EOF while parsing a value");
  has = true;
  return {};
}

// Works like next_element and also reads the key, leaving the cursor before the colon. The key may
// be a view into scratch_, so copy it before reading the value if it is needed afterwards.
Status Reader::next_key(bool& first, bool& has, std::string_view& key) {
  int c = peek_ws();
  has = false;
  if (c == '}') return {};
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) return peek_error("expected `,` or `}`");
    first = false;
  } else {
    return peek_error("EOF while parsing an object");
  }
  if (c == '"') {
    has = true;
    return string(key);
  }
  if (c == '}') return peek_error("trailing comma");
  if (c < 0) return peek_error("EOF while parsing a value");
  // Covers bare words and numbers used as keys, and also a comma directly after the opening brace.
  return peek_error("key must be a string");
}

Status Reader::colon() {
  const int c = peek_ws();
  if (c == ':') {
    eat();
    return {};
  }
  if (c >= 0) return peek_error("expected `:`");
  return peek_error("EOF while parsing an object");
}

// Takes the bracket that next_element left unread. It may also be called before the elements are
// used up, in which case it reports what stands in the way.
Status Reader::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    // Looks past the comma to tell "[1,]" from an array that goes on with more elements than were
    // wanted.
    if (peek_ws() == ']') return peek_error("trailing comma");
    return peek_error("trailing characters");
  }
  if (c >= 0) return peek_error("trailing characters");
  return peek_error("EOF while parsing a list");
}

Status Reader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return {};
  }
  // Unlike end_seq, this reports a trailing comma without looking at what follows it.
  if (c == ',') return peek_error("trailing comma");
  if (c >= 0) return peek_error("trailing characters");
  return peek_error("EOF while parsing an object");
}

// Whitespace after the value is allowed, anything else is not.
Status Reader::finish() {
  if (peek_ws() >= 0) return peek_error("trailing characters");
  return {};
}

// ---- skipping -----------------------------------------------------------------------------------

Status Reader::skip_number() {
  // Both helpers show the end of the input as NUL, which no branch accepts, so running out needs
  // no check of its own. A minus sign must be consumed before the call. No value is computed here,
  // so "1e999" passes although number refuses it.
  auto next_or_nul = [&] { return p_ == end_ ? '\0' : *p_++; };
  auto peek_or_nul = [&] { return p_ == end_ ? '\0' : *p_; };
  const char c = next_or_nul();
  if (c == '0') {
    if (is_digit(peek_or_nul())) return peek_error("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek_or_nul())) ++p_;
  } else {
    return error("invalid number");
  }
  if (peek_or_nul() == '.') {
    ++p_;
    bool digits = false;
    while (is_digit(peek_or_nul())) {
      ++p_;
      digits = true;
    }
    // As in decimal, a point needs at least one digit behind it.
    if (!digits) return peek_error("invalid number");
  }
  if (peek_or_nul() == 'e' || peek_or_nul() == 'E') {
    ++p_;
    if (peek_or_nul() == '+' || peek_or_nul() == '-') ++p_;
    if (!is_digit(next_or_nul())) return error("invalid number");
    while (is_digit(peek_or_nul())) ++p_;
  }
  return {};
}

Status Reader::skip_escape() {
  if (p_ == end_) return error("EOF while parsing a string");
  switch (*p_++) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return {};
    case 'u': {
      std::uint16_t ignored = 0;
      return hex4(ignored);
    }
    default: return error("invalid escape");
  }
}

// Entered behind the opening quote, unlike string. Nothing is stored, and the bytes are not
// checked as UTF-8.
Status Reader::skip_string() {
  for (;;) {
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++p_;
    }
    if (p_ == end_) return error("EOF while parsing a string");
    if (*p_ != '"' && *p_ != '\\') {
      // Unlike a string that is read, one that is skipped is refused at the character before.
      return error("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (*p_++ == '"') return {};
    if (auto f = skip_escape()) return f;
  }
}

// Without recursion: the open brackets are kept in `frames_`.
Status Reader::skip() {
  // A skip that failed may have left brackets behind.
  frames_.clear();
  // The innermost open bracket is held here and the ones around it in frames_. For "[[1]]", when
  // the 1 is reached, this is '[' and frames_ holds one '['.
  char enclosing = 0;
  for (;;) {
    const int c = peek_ws();
    if (c < 0) return peek_error("EOF while parsing a value");
    char frame = 0;
    switch (c) {
      case 'n': eat(); if (auto f = literal("ull")) return f; break;
      case 't': eat(); if (auto f = literal("rue")) return f; break;
      case 'f': eat(); if (auto f = literal("alse")) return f; break;
      case '-': eat(); if (auto f = skip_number()) return f; break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (auto f = skip_number()) return f;
        break;
      case '"': eat(); if (auto f = skip_string()) return f; break;
      case '[':
      case '{':
        // Opening a container inside another puts the outer bracket on the stack; at the outermost
        // level there is nothing to put there.
        if (enclosing) frames_ += enclosing;
        enclosing = 0;
        eat();
        frame = static_cast<char>(c);
        break;
      default: return peek_error("expected value");
    }
    bool accept_comma = false;
    // A scalar has ended, so the container around it is current again, and a comma or a closing
    // bracket may follow. Without a container the scalar was the whole value.
    if (!frame) {
      if (enclosing) {
        frame = enclosing;
        enclosing = 0;
      } else if (!frames_.empty()) {
        frame = frames_.back();
        frames_.pop_back();
      } else {
        return {};
      }
      accept_comma = true;
    }
    // Closes as many containers as end at this point, since "]]" ends two in a row, and leaves
    // once another value is due.
    for (;;) {
      const int d = peek_ws();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if (!((d == ']' && frame == '[') || (d == '}' && frame == '{'))) {
        if (d < 0) return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        if (accept_comma) return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        // The container has just been opened and is not empty, so its first value or key comes
        // next. After a comma no closing bracket is looked for, so "[1,]" fails in the next round
        // with "expected value".
        break;
      }
      eat();
      // The outermost container has been closed, so the value is complete.
      if (frames_.empty()) return {};
      frame = frames_.back();
      frames_.pop_back();
      accept_comma = true;
    }
    // The key and colon are consumed here, so the next round starts at a value for arrays and
    // objects alike.
    if (frame == '{') {
      const int k = peek_ws();
      if (k != '"') return peek_error(k < 0 ? "EOF while parsing an object" : "key must be a string");
      eat();
      if (auto f = skip_string()) return f;
      if (auto f = colon()) return f;
    }
    enclosing = frame;
  }
}

// ---- any value ----------------------------------------------------------------------------------

Status read_any(Reader& r, nlohmann::json* out) {
  // With a null out the value is only checked, yet more strictly than by skip: strings and numbers
  // go through the full readers, so a bad surrogate or an out-of-range number fails. Values are
  // stored before they are known to be complete, so after a failure out may hold a part.
  const int c = r.peek_ws();
  Status s;
  switch (c) {
    case -1: return r.eof_value();
    case 'n':
      r.eat();
      if (out) *out = nullptr;
      return r.literal("ull");
    case 't':
    case 'f':
      r.eat();
      if (out) *out = c == 't';
      return r.literal(c == 't' ? "rue" : "alse");
    case '"': {
      std::string_view text;
      if (auto f = r.string(text)) return f;
      // Copied because the view may lie in scratch_, which a later string reuses.
      if (out) *out = std::string(text);
      return {};
    }
    case '[': {
      if (auto f = r.enter()) return f;
      if (out) *out = nlohmann::json::array();
      bool first = true;
      for (;;) {
        bool has = false;
        // Ends either with a failure in s or, with s empty, at the closing bracket.
        if ((s = r.next_element(first, has)) || !has) break;
        // The pointer is used only for this one element; adding the next may move the array's
        // storage.
        nlohmann::json* item = out ? &out->emplace_back() : nullptr;
        if ((s = read_any(r, item))) break;
      }
      // The level is left and the closing bracket tried after a failure too, but the earlier
      // failure is the one kept.
      r.leave();
      Status closed = r.end_seq();
      if (!s) s = std::move(closed);
      break;
    }
    case '{': {
      if (auto f = r.enter()) return f;
      if (out) *out = nlohmann::json::object();
      bool first = true;
      for (;;) {
        bool has = false;
        std::string_view key;
        if ((s = r.next_key(first, has, key)) || !has) break;
        // The member is created before its value is read, while the key view is still valid. A
        // repeated key finds the same member again, so its last value wins.
        nlohmann::json* item = out ? &(*out)[std::string(key)] : nullptr;
        if ((s = r.colon())) break;
        if ((s = read_any(r, item))) break;
      }
      r.leave();
      Status closed = r.end_map();
      if (!s) s = std::move(closed);
      break;
    }
    default: {
      // Keeps number's precondition that the cursor stands on a '-' or a digit.
      if (c != '-' && !is_digit(static_cast<char>(c))) return r.peek_error("expected value");
      Number n;
      if (auto f = r.number(n)) return f;
      if (out) {
        switch (n.kind) {
          case Number::Kind::Unsigned: *out = n.u; break;
          case Number::Kind::Signed: *out = n.i; break;
          case Number::Kind::Float: *out = n.f; break;
        }
      }
      return {};
    }
  }
  if (s) return r.place(std::move(*s));
  return {};
}

// ---- the older codec form -----------------------------------------------------------------------

Status Reader::head(Node& n) {
  // Resets the whole node, so one that is reused keeps nothing from an earlier value.
  n = Node{};
  const int c = peek_ws();
  if (c < 0) return eof_value();
  n.start = offset();
  n.remaining_depth = remaining_depth_;
  switch (c) {
    case 'n': n.kind = Node::Kind::Null; break;
    case 't':
    case 'f':
      n.kind = Node::Kind::Boolean;
      n.boolean = c == 't';
      break;
    case '"': {
      std::string_view s;
      if (auto f = string(s)) return f;
      n.kind = Node::Kind::String;
      n.text.assign(s);
      // For a scalar the position lies behind the value, so a type error points to its end; for an
      // array or object it is the opening bracket.
      n.pos = offset();
      return {};
    }
    case '[':
    case '{':
      n.kind = c == '[' ? Node::Kind::Array : Node::Kind::Object;
      n.pos = offset();
      // The contents are walked without being stored. A syntax error deep inside therefore shows
      // up now, and the node keeps only where the container begins and ends.
      if (auto f = read_any(*this, nullptr)) return f;
      // The cursor has just passed the closing bracket, so one back is the bracket itself.
      n.end = offset() - 1;
      return {};
    default:
      if (c != '-' && !is_digit(static_cast<char>(c))) return peek_error("expected value");
      Number num;
      if (auto f = number(num)) return f;
      switch (num.kind) {
        case Number::Kind::Unsigned: n.kind = Node::Kind::Unsigned; n.unsigned_value = num.u; break;
        case Number::Kind::Signed: n.kind = Node::Kind::Integer; n.integer = num.i; break;
        case Number::Kind::Float: n.kind = Node::Kind::Float; n.number = num.f; break;
      }
      n.pos = offset();
      return {};
  }
  // Only null, true and false get here; the node was filled from the first letter, and the rest of
  // the word is checked now.
  eat();
  if (auto f = literal(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return f;
  n.pos = offset();
  return {};
}

// Created on the first call and kept for later ones. It carries the text and its origin; no root
// is parsed into it here.
const Document& Reader::document() {
  if (!document_) {
    document_ = std::make_unique<Document>();
    document_->text = text();
    document_->from_text = source_ == Source::text;
  }
  return *document_;
}

// Reports no failure directly: a syntax error is stored in the document for syntax_failure to
// return.
Document parse_document(std::string_view text) {
  Document doc;
  doc.text = text;
  doc.from_text = true;
  Reader r(text);
  Status s = r.head(doc.root);
  doc.has_root = !s;
  // Trailing characters are looked for only after a good root. "{} x" therefore ends up with both
  // a root and a syntax error.
  if (!s) s = r.finish();
  if (s) {
    Failure f = r.place(std::move(*s));
    doc.syntax_error = std::move(f.reason);
    doc.syntax_pos = f.pos;
  }
  return doc;
}

// ---- texts --------------------------------------------------------------------------------------

std::string failure_text(std::string_view text, const Failure& f) {
  // Without a position there is no line or column to name.
  if (f.pos == no_pos) return f.reason;
  // A position beyond the text is treated as its end.
  const std::size_t pos = std::min(f.pos, text.size());
  const std::string_view before = text.substr(0, pos);
  const std::size_t last_break = before.rfind('\n');
  const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  const auto line = 1 + std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  return f.reason + " at line " + std::to_string(line) + " column " + std::to_string(pos - line_start);
}

std::string failure_text(const Document& doc, const Failure& f) {
  // A document made from a parsed value has no source text the user could look up, so the position
  // is left out.
  if (!doc.from_text) return f.reason;
  return failure_text(doc.text, f);
}

Failure syntax_failure(const Document& doc) {
  // With no syntax error stored, the failure is an early end, placed behind the last character.
  if (doc.syntax_error.empty()) return Failure{"EOF while parsing a value", doc.text.size()};
  return Failure{doc.syntax_error, doc.syntax_pos};
}

// Uses the same wording as Reader::invalid_type, so a message does not depend on which of the two
// ways a value was read.
std::string describe_found(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Boolean: return n.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Integer: return "integer `" + std::to_string(n.integer) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(n.unsigned_value) + "`";
    case Node::Kind::Float: return "floating point `" + float_text(n.number) + "`";
    case Node::Kind::String: return "string " + debug_quoted(n.text);
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

Failure invalid_type(const Node& n, std::string_view wanted) {
  return Failure{"invalid type: " + describe_found(n) + ", expected " + std::string(wanted), n.pos};
}

Failure invalid_value(const Node& n, std::string_view wanted) {
  return Failure{"invalid value: " + describe_found(n) + ", expected " + std::string(wanted), n.pos};
}

// Built from the reason alone, like the two failures below, as no node is at hand to take a
// position from.
Failure duplicate_field(std::string_view key) { return Failure{"duplicate field `" + std::string(key) + "`"}; }

Failure missing_field(std::string_view key) { return Failure{"missing field `" + std::string(key) + "`"}; }

// given is the number of elements found and count the number needed; only a count of 1 uses the
// singular.
Failure too_short(std::size_t given, std::string_view struct_name, std::size_t count) {
  return Failure{"invalid length " + std::to_string(given) + ", expected " + std::string(struct_name) + " with " +
                 std::to_string(count) + (count == 1 ? " element" : " elements")};
}

// A parsed array read as a record must hold no more elements than the record has members.
Status extra_elements(Reader& r, bool& first, std::size_t count) {
  // The caller has already read count elements. The rest are skipped and counted just to name the
  // full length: 4 elements for a record of 2 give "invalid length 4". The closing bracket is left
  // for end_seq.
  std::size_t total = count;
  for (;;) {
    bool has = false;
    if (auto f = r.next_element(first, has)) return f;
    if (!has) break;
    if (auto f = r.skip()) return f;
    ++total;
  }
  if (total == count) return {};
  return Failure{"invalid length " + std::to_string(total) + ", expected fewer elements in array"};
}

// The shortest text that reads back as the same double, in exponent form below 1e-4 and from 1e16
// on, with a decimal point otherwise: "1000.0", "-0.0", "1e23", "1.5e300".
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  const double a = std::fabs(d);
  // Zero is excluded because it lies below 1e-4 but should read "0.0".
  if (a != 0 && (a < 1e-4 || a >= 1e16)) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, end);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string_view exp = std::string_view(s).substr(e + 1);
    const bool negative = exp.front() == '-';
    // to_chars writes a sign and at least two exponent digits. Dropping the plus and the leading
    // zeros turns "1e+23" into "1e23" and "1e-05" into "1e-5".
    if (exp.front() == '+' || exp.front() == '-') exp.remove_prefix(1);
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(exp);
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, end);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// A string as a debug listing shows it: quoted, with \0 \t \r \n \\ \" and \u{..} escapes.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 cp = 0;
    const std::size_t from = i;
    int32_t index = static_cast<int32_t>(i);
    // Advances by at least one byte even on ill-formed input, where it makes cp negative, so the
    // loop always moves on.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), index, static_cast<int32_t>(s.size()), cp);
    i = static_cast<std::size_t>(index);
    switch (cp) {
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (cp < 0) {
      out += "\xEF\xBF\xBD";  // not UTF-8 (only a parsed value's text can hold such bytes)
    } else if (escaped_in_debug_form(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      // Copies the character's original bytes, so it need not be encoded again.
      out.append(s.substr(from, i - from));
    }
  }
  out += '"';
  return out;
}

// A negative indent selects the compact form without line breaks; otherwise the new line starts
// with indent times level spaces.
void Writer::newline() {
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

namespace {

// Only the quote, the backslash and characters below code 32 are escaped; the rest is copied as is.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Start of the plain run not yet copied. Runs are appended whole when an escape interrupts them,
  // not byte by byte.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.substr(run));
  out += '"';
}

}  // namespace

// The output is always UTF-8: bytes that are not (a bad lead byte, a cut-off sequence, an overlong
// form, a surrogate, a value beyond U+10FFFF) are written as U+FFFD, one for each maximal ill-formed
// subpart, as a browser decodes them. Valid text passes unchanged.
void Writer::string(std::string_view s) {
  // Checked first so that valid text needs no repaired copy.
  if (text::is_valid_utf8(s)) {
    append_escaped(out, s);
  } else {
    append_escaped(out, text::decode_utf8_lossy(s));
  }
}

// Formats the float itself rather than a double made from it: 0.1f gives "0.1", where the widened
// value would need many more digits. JSON has no NaN or infinity, so those become null.
void write_float(Writer& w, float f) {
  if (!std::isfinite(f)) {
    w.raw("null");
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  w.raw(s);
  // A whole number such as 5 would come out as "5" and be read back as an integer; the ".0" keeps
  // it a float.
  if (s.find_first_of(".eE") == std::string_view::npos) w.raw(".0");
}

// Leaves the choice between plain and exponent form to to_chars, so 1e23 is written "1e+23", with
// the plus sign that float_text removes.
void write_double(Writer& w, double d) {
  if (!std::isfinite(d)) {
    w.raw("null");
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  w.raw(s);
  if (s.find_first_of(".eE") == std::string_view::npos) w.raw(".0");
}

// Calls itself for nested values; the Writer handles separators and line breaks. Kinds without a
// JSON form are written as null.
void write_json_value(Writer& w, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary: w.raw("null"); return;
    case nlohmann::json::value_t::boolean: w.raw(v.get<bool>() ? "true" : "false"); return;
    case nlohmann::json::value_t::number_integer: w.raw(std::to_string(v.get<std::int64_t>())); return;
    case nlohmann::json::value_t::number_unsigned: w.raw(std::to_string(v.get<std::uint64_t>())); return;
    case nlohmann::json::value_t::number_float: write_double(w, v.get<double>()); return;
    case nlohmann::json::value_t::string: w.string(v.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array: {
      // Empty containers are written directly, without going through begin and end.
      if (v.empty()) {
        w.raw("[]");
        return;
      }
      w.begin('[');
      bool first = true;
      for (const auto& item : v) {
        w.next(first);
        write_json_value(w, item);
      }
      w.end(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        w.raw("{}");
        return;
      }
      w.begin('{');
      bool first = true;
      // nlohmann::json keeps members sorted by key, so they appear in that order and not in the
      // order they were read.
      for (const auto& [key, item] : v.items()) {
        w.next(first);
        w.key(key);
        write_json_value(w, item);
      }
      w.end('}');
      return;
    }
  }
}

namespace {

// Always gives the compact form, with numbers written as write_double does. Strings are escaped
// directly, without the UTF-8 repair of Writer::string.
void append_value_text(std::string& out, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary: out += "null"; return;
    case nlohmann::json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case nlohmann::json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      const std::string_view s(buf, static_cast<std::size_t>(end - buf));
      out += s;
      if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
      return;
    }
    case nlohmann::json::value_t::string: append_escaped(out, v.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        // The comma goes before each item but the first, so none is left at the end.
        if (!first) out += ',';
        first = false;
        append_value_text(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        append_escaped(out, key);
        out += ':';
        append_value_text(out, item);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string value_text(const nlohmann::json& value) {
  std::string out;
  append_value_text(out, value);
  return out;
}

}  // namespace tarnwick::json
