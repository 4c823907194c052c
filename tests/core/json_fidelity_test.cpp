// The reader's texts and places, group by group, on a small record shaped like the settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"

namespace fidelity {

// One field for each kind of value the texts below aim at: an optional string, a u32, a list, a
// raw JSON value and a double. None is required, so a row can name just the field it tests.
struct Limits {
  std::optional<std::string> name;
  std::uint32_t ram_mb = 4096;
  std::vector<std::string> tags;
  nlohmann::json any;
  double scale = 1.0;
};
// The order matters as well as the names, because the array form fills fields by position: `[null,
// 1, [], null, 1.0]` is name, ram_mb, tags, any, scale. Reordering breaks the array rows in
// Positions.
TW_RECORD(Limits, name, ram_mb, tags, any, scale)

struct Keyed {
  std::string id;
  bool on = false;
};
// Only id is required, so `{"on": true}` fails for want of it, while the array form also refuses
// `[]` as too short.
TW_RECORD(Keyed, id, on)
TW_RECORD_REQUIRED(Keyed, "id")

}  // namespace fidelity

namespace {

using tarnwick::json::from_text;

// The text is a std::string and not a C string because some rows hold a NUL byte, which must reach
// the reader as part of the input.
struct FidelityCase {
  std::string text;
  std::string error;  // empty when the text reads
};

// Reads every text as T and compares the whole error, place included. A row that reads when it
// should fail ends the helper through ASSERT_FALSE, since there is no error to compare, and the
// rows after it are not run.
template <class T>
void expect_cases(const std::vector<FidelityCase>& cases) {
  for (const FidelityCase& c : cases) {
    auto r = from_text<T>(c.text);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the check fails, so r.error() is not touched on a
      // result that holds a value.
      EXPECT_TRUE(r.has_value()) << c.text << " -> " << r.error();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// Gives balanced empty arrays, so nested(2) is `[[]]`. The text is well-formed at any depth, which
// leaves depth as the only thing a reader could object to.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonFidelity, AcceptedAndRefusedAlike) {
  // Columns count from 1 and a refused number is placed at its last character: in `{"ram_mb": -0}`
  // the zero is column 13. With 300 unclosed brackets after the six characters of `{"x": `, the
  // `}` at column 307 stands where a value was due. Skipped values are not range-checked either,
  // so 1e400 and a lone surrogate pass there.
  expect_cases<fidelity::Limits>({
      {R"({"ram_mb": -0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
      {R"({"ram_mb": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {std::string("{}\0", 3), "trailing characters at line 1 column 3"},
      {std::string("{\"ram_mb\": 1}\n\0", 15), "trailing characters at line 2 column 1"},
      // Under an undeclared key any depth is skipped, but only well-formed JSON.
      {R"({"x": )" + nested(300) + "}", ""},
      {R"({"x": )" + std::string(300, '[') + "}", "expected value at line 1 column 307"},
      {R"({"x": 1e400, "y": -0, "z": [1.5e-400, "\ud800"]})", ""},
      {R"({"x": [1,]})", "expected value at line 1 column 10"},
      {R"({"x": {"a":1,}})", "key must be a string at line 1 column 14"},
  });
}

TEST(JsonFidelity, Numbers) {
  // Three outcomes are kept apart: a malformed number, one too large for a double, and a sound
  // number of the wrong kind. Integers beyond 64 bits turn into floating point, so
  // -9223372036854775808 is still reported as an integer and the next one down is not. A fraction
  // or exponent also makes a number floating point, even when whole: 0.5e1 shows as `5.0`. In the
  // texts 1e15 is written out in full and 1e16 keeps its exponent.
  expect_cases<fidelity::Limits>({
      {R"({"ram_mb": 1e400})", "number out of range at line 1 column 16"},
      {R"({"any": 1e400})", "number out of range at line 1 column 13"},
      {R"({"scale": -1e309})", "number out of range at line 1 column 16"},
      {R"({"scale": 1e-400})", ""},
      {R"({"ram_mb": 01})", "invalid number at line 1 column 13"},
      {R"({"ram_mb": -01})", "invalid number at line 1 column 14"},
      {R"({"ram_mb": 1.})", "invalid number at line 1 column 14"},
      {R"({"ram_mb": 1.e5})", "invalid number at line 1 column 14"},
      {R"({"ram_mb": 1e})", "invalid number at line 1 column 14"},
      {R"({"ram_mb": +1})", "expected value at line 1 column 12"},
      {R"({"ram_mb": 0x10})", "expected `,` or `}` at line 1 column 13"},
      {R"({"ram_mb": 4_096})", "expected `,` or `}` at line 1 column 13"},
      {R"({"ram_mb": 4096 .0})", "expected `,` or `}` at line 1 column 17"},
      {R"({"ram_mb": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 31"},
      {R"({"ram_mb": -9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 31"},
      {R"({"ram_mb": -9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 31"},
      {R"({"ram_mb": 1e23})", "invalid type: floating point `1e23`, expected u32 at line 1 column 15"},
      {R"({"ram_mb": 1.5e300})", "invalid type: floating point `1.5e300`, expected u32 at line 1 column 18"},
      {R"({"ram_mb": 0.00001})", "invalid type: floating point `1e-5`, expected u32 at line 1 column 18"},
      {R"({"ram_mb": 0.5e1})", "invalid type: floating point `5.0`, expected u32 at line 1 column 16"},
      {R"({"ram_mb": -0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
      {R"({"ram_mb": 1e16})", "invalid type: floating point `1e16`, expected u32 at line 1 column 15"},
      {R"({"ram_mb": 1e15})", "invalid type: floating point `1000000000000000.0`, expected u32 at line 1 column 15"},
      {R"({"name": 123456789012345678901})",
       "invalid type: floating point `1.2345678901234567e20`, expected a string at line 1 column 30"},
  });
}

// A wrong-typed string is quoted back in the error, with invisible characters escaped and
// printable ones left alone. Sending strings to the u32 field is what brings that text out.
TEST(JsonFidelity, StringsInTextsUseTheDebugForm) {
  const std::vector<std::pair<std::string, std::string>> shown = {
      {R"(\u0000)", R"("\0")"},           {R"(\u007f)", R"("\u{7f}")"},     {R"(\u00a0)", R"("\u{a0}")"},
      {R"(\u2028)", R"("\u{2028}")"},     {R"(\ufeff)", R"("\u{feff}")"},   {R"(\u0001)", R"("\u{1}")"},
      {R"(\ud83d\ude00)", "\"\xF0\x9F\x98\x80\""},
  };
  std::vector<FidelityCase> cases;
  // The left side is the JSON escape as typed in the input, the right side the decoded character
  // as the error shows it.
  for (const auto& [escape, debug] : shown) {
    const std::string text = R"({"ram_mb": ")" + escape + "\"}";
    cases.push_back({text, "invalid type: string " + debug + ", expected u32 at line 1 column " +
                               std::to_string(text.size() - 1)});
  }
  // The combining accent is escaped although it is printable with its letter, while the slash and
  // the single quote stay bare.
  cases.push_back({R"({"ram_mb": "e\u0301 \t\n\r\\\"/'"})",
                   R"(invalid type: string "e\u{301} \t\n\r\\\"/'", expected u32 at line 1 column 33)"});
  // Columns count bytes, not characters: the Cyrillic letter and the no-break space take two bytes
  // each, so the closing quote falls on column 17. Only the space is escaped in the error.
  cases.push_back({"{\"ram_mb\": \"\xD0\x9F\xC2\xA0\"}",
                   "invalid type: string \"\xD0\x9F\\u{a0}\", expected u32 at line 1 column 17"});
  expect_cases<fidelity::Limits>(cases);
}

TEST(JsonFidelity, TruncatedInputEndsAtTheEnd) {
  // The place is the last byte read, so on a single line the column equals the text's length, and
  // a newline starts the count again. The message names what was still open: after `["a"` it is
  // the list, but after `["a",` a value is already due.
  expect_cases<fidelity::Limits>({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"ram_mb": )", "EOF while parsing a value at line 1 column 11"},
      {R"({"ram_mb": -)", "EOF while parsing a value at line 1 column 12"},
      {R"({"ram_mb": 1.)", "EOF while parsing a value at line 1 column 13"},
      {R"({"ram_mb": 1e+)", "EOF while parsing a value at line 1 column 14"},
      {R"({"ram_mb": tr)", "EOF while parsing a value at line 1 column 13"},
      {R"({"name": "ab)", "EOF while parsing a string at line 1 column 12"},
      {R"({"name": "a\)", "EOF while parsing a string at line 1 column 12"},
      {R"({"name": "\u12)", "EOF while parsing a string at line 1 column 14"},
      {R"({"name": "\ud800)", "EOF while parsing a string at line 1 column 16"},
      {R"({"tags": ["a")", "EOF while parsing a list at line 1 column 13"},
      {R"({"tags": ["a",)", "EOF while parsing a value at line 1 column 14"},
      {R"({"ram_mb": 1)", "EOF while parsing an object at line 1 column 12"},
      {R"({"ram_mb")", "EOF while parsing an object at line 1 column 9"},
      {R"({)", "EOF while parsing an object at line 1 column 1"},
      {R"({"x": {"a": [)", "EOF while parsing a list at line 1 column 13"},
      {R"({"x": {"a": [1)", "EOF while parsing a list at line 1 column 14"},
      {R"({"x": {"a")", "EOF while parsing an object at line 1 column 10"},
      {R"({"any": {"a": [1)", "EOF while parsing a list at line 1 column 16"},
  });
}

TEST(JsonFidelity, SyntaxTexts) {
  // Faults in declared values have more exact texts than in skipped ones: `["a",]` under tags is a
  // trailing comma, whereas under an unknown key it is `expected value`. Bad UTF-8 is found only
  // once the string has ended, so the \xFF at column 11 is reported at the closing quote, column
  // 12. A byte order mark is not skipped.
  expect_cases<fidelity::Limits>({
      {R"({"ram_mb": 1,})", "trailing comma at line 1 column 14"},
      {R"([null,])", "trailing comma at line 1 column 7"},
      {R"({"tags": ["a",]})", "trailing comma at line 1 column 15"},
      {R"({"any": [null,]})", "trailing comma at line 1 column 15"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"tags": ["a" "b"]})", "expected `,` or `]` at line 1 column 15"},
      {R"({"ram_mb": tru})", "expected ident at line 1 column 15"},
      {R"({"name": nul})", "expected ident at line 1 column 13"},
      {R"({"any": nulL})", "expected ident at line 1 column 12"},
      {R"({"name": "\udc00"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {R"({"name": "\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 22"},
      {R"({"name": "\ud800x"})", "unexpected end of hex escape at line 1 column 17"},
      {R"({"name": "\ud800\n"})", "unexpected end of hex escape at line 1 column 18"},
      {R"({"name": "\ud83d\ude00"})", ""},
      {R"({"name": "\x"})", "invalid escape at line 1 column 12"},
      {R"({"name": "\u12g4"})", "invalid escape at line 1 column 16"},
      {"{\"name\": \"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      // A skipped string is refused at the character before the control character.
      {"{\"skipped\": \"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {"{\"skipped\": {\"k\n\": 1}}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
      {"{\"name\": \"\xFF\"}", "invalid unicode code point at line 1 column 12"},
      {R"({"ram_mb": x})", "expected value at line 1 column 12"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  });
}

// The column is where the reader stands when it gives up: past white space it has skipped, past the
// closing bracket of a record that lacks a field.
TEST(JsonFidelity, Positions) {
  // A duplicate is reported once the spaces after its key are passed, hence 22 and 24. A bracket
  // of the wrong type is reported from just before it, so `{` at column 10 gives 9. The outer
  // object counts towards the depth: 127 more brackets make 128 levels and are refused, while 126
  // are let through to the end of the text.
  expect_cases<fidelity::Limits>({
      {R"({"ram_mb": 1, "ram_mb": 1})", "duplicate field `ram_mb` at line 1 column 22"},
      {R"({"ram_mb": 1, "ram_mb"  : 1})", "duplicate field `ram_mb` at line 1 column 24"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"ram_mb" 1})", "expected `:` at line 1 column 11"},
      {R"([null, 1, [], null, 1.0,   77])", "trailing characters at line 1 column 28"},
      {R"([null, 1, [], null, 1.0, ])", "trailing comma at line 1 column 26"},
      {R"({"tags": {}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"tags": ["a", 12345]})", "invalid type: integer `12345`, expected a string at line 1 column 20"},
      {"{\n  \"ram_mb\":\n    \"x\"\n}", "invalid type: string \"x\", expected u32 at line 3 column 7"},
      {R"({"any": )" + std::string(127, '['), "recursion limit exceeded at line 1 column 135"},
      {R"({"any": )" + std::string(126, '['), "EOF while parsing a list at line 1 column 134"},
  });
  expect_cases<fidelity::Keyed>({
      {R"({"on": true})", "missing field `id` at line 1 column 12"},
      {"{\n  \"on\": true\n}", "missing field `id` at line 3 column 1"},
      {R"({"id": "a", "id"  :)", "duplicate field `id` at line 1 column 18"},
      {R"([])", "invalid length 0, expected struct Keyed with 2 elements at line 1 column 2"},
      {R"(["a", true, 1])", "trailing characters at line 1 column 13"},
      {R"(["a", true])", ""},
  });
}

// Values that are already parsed have no places to report, and some rules differ from those for
// text.
TEST(JsonFidelity, ParsedValuesKeepTheirOwnRules) {
  using tarnwick::json::from_value;
  // Two elements too many are counted here, giving length 4, where the text reader stops at the
  // first extra one with `trailing characters`.
  EXPECT_EQ(from_value<fidelity::Keyed>(nlohmann::json::parse(R"(["a", true, 1, 2])")).error(),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(from_value<fidelity::Keyed>(nlohmann::json::parse(R"([])")).error(),
            "invalid length 0, expected struct Keyed with 2 elements");
  // Neither value would survive a detour through text unharmed by rounding or checking: 0.1 + 0.2
  // is not the double 0.3, and the lone \xFF is a string that from_text refuses.
  auto exact = from_value<fidelity::Limits>(nlohmann::json{{"scale", 0.1 + 0.2}, {"name", "\xFF"}});
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->scale, 0.1 + 0.2);  // doubles come back exactly
  EXPECT_EQ(exact->name, "\xFF");     // and strings byte for byte
}

}  // namespace
