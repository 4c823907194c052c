// The record reader and writer, exercised through small records declared here.
#include <gtest/gtest.h>

#include <map>

#include "core/json.hpp"

namespace fixture {

// note starts out non-empty so that a key left out, which keeps "default", can be told from an
// explicit null, which clears it. The comparison is needed by Sample's own defaulted one.
struct Inner {
  bool flag = false;
  std::optional<std::string> note = "default";
  bool operator==(const Inner&) const = default;
};
// With flag first, the array form `[true]` sets flag and leaves note at its default.
TW_RECORD(Inner, flag, note)

struct Sample {
  // The defaults differ from zero and empty where that helps, so a field the reader left alone
  // shows as 7 or "n".
  std::uint32_t count = 7;
  std::optional<std::uint32_t> limit;
  std::string name = "n";
  std::optional<Inner> inner;
  std::vector<std::string> tags;
  bool operator==(const Sample&) const = default;
};
// This order is both the positions of the array form and the order of keys in written text, so
// JsonWriter's expected strings depend on it too.
TW_RECORD(Sample, count, limit, name, inner, tags)

struct Strict {
  // label is optional and yet listed as required. That has no effect on objects, where it may be
  // absent, but an array must reach as far as label: `[5, null]` reads and `[5]` does not.
  std::uint64_t id = 0;
  std::optional<std::string> label;
  std::vector<std::string> extra;
  bool operator==(const Strict&) const = default;
};
TW_RECORD(Strict, id, label, extra)
TW_RECORD_REQUIRED(Strict, "id", "label")

// An outside service's record: only the object form reads, also where it is nested.
struct ObjectOnly {
  // The record holds a list of its own type, which lets one text test the rule both at the top and
  // one level down.
  std::uint32_t id = 0;
  std::vector<ObjectOnly> children;
};
TW_RECORD(ObjectOnly, id, children)
TW_RECORD_OBJECT_ONLY(ObjectOnly)

struct Bag {
  // A map has no declared keys and a raw value has no declared shape, so neither follows the field
  // rules of a record.
  std::map<std::string, std::string> entries;
  nlohmann::json any;
};
TW_RECORD(Bag, entries, any)

}  // namespace fixture

using fixture::Inner;
using fixture::Sample;
using fixture::Strict;
using tarnwick::json::from_text;
using tarnwick::json::from_value;

namespace {

// Both members are C strings, so a text ends at its first NUL, and a null error differs from an
// empty one.
struct ReadCase {
  const char* text;
  const char* error;  // nullptr when the text reads
};

// Compares the complete error, place included. ASSERT_FALSE leaves the helper on a text that reads
// unexpectedly, because r.error() may only be used when there is no value.
template <class T>
void run_cases(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    auto r = from_text<T>(c.text);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    } else {
      EXPECT_TRUE(r.has_value()) << c.text << " -> " << r.error();
    }
  }
}

}  // namespace

TEST(JsonReader, CaseTable) {
  // `invalid value` means an integer outside the range, such as 4294967296, one above the u32
  // maximum, while `invalid type` covers all else, even the whole number 1.0. Keys are matched by
  // case, so `Count` is unknown and its string is ignored, and unknown keys may repeat. Reading
  // stops at the first fault: `{"count": "x", ` reports the string at column 13, not the missing
  // end.
  run_cases<Sample>({
      {"{}", nullptr},
      {"[]", nullptr},
      {"  {\"count\": 1}  \n", nullptr},
      {"{\"count\": 1, \"count\": 1}", "duplicate field `count` at line 1 column 20"},
      {"{\"count\": true}", "invalid type: boolean `true`, expected u32 at line 1 column 14"},
      {"{\"count\": 1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {"{\"count\": 1e3}", "invalid type: floating point `1000.0`, expected u32 at line 1 column 13"},
      {"{\"count\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {"{\"count\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"{\"count\": \"4\"}", "invalid type: string \"4\", expected u32 at line 1 column 13"},
      {"{\"count\": null}", "invalid type: null, expected u32 at line 1 column 14"},
      {"{\"limit\": null, \"name\": \"x\"}", nullptr},
      {"{\"name\": null}", "invalid type: null, expected a string at line 1 column 13"},
      {"{\"Count\": \"x\", \"unknown\": [{\"a\": [1, {}]}], \"unknown\": 2}", nullptr},
      {"{\"inner\": {\"flag\": 1}}", "invalid type: integer `1`, expected a boolean at line 1 column 20"},
      {"{\"inner\": 5}", "invalid type: integer `5`, expected struct Inner at line 1 column 11"},
      {"{\"tags\": [\"a\", 2]}", "invalid type: integer `2`, expected a string at line 1 column 16"},
      {"{\"tags\": {}}", "invalid type: map, expected a sequence at line 1 column 9"},
      {"\"text\"", "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"count\": 1", "EOF while parsing an object at line 1 column 11"},
      {"{\"count\":", "EOF while parsing a value at line 1 column 9"},
      {"[1, ", "EOF while parsing a value at line 1 column 4"},
      {"{\"count\": \"x\", ", "invalid type: string \"x\", expected u32 at line 1 column 13"},
      {"[1, null, \"n\", null, [], 9]", "trailing characters at line 1 column 26"},
      {"{\n  \"count\": 2,\n  \"name\": false\n}", "invalid type: boolean `false`, expected a string at line 3 column 15"},
  });
}

TEST(JsonReader, RequiredKeysInObjectAndArrayForms) {
  // `[5]` is told to have 3 elements because the text counts all fields, although two would be
  // enough. The last two rows sit on either side of the u64 maximum: one more and the number
  // becomes floating point, which an integer field refuses as a wrong type.
  run_cases<Strict>({
      {"{\"id\": 1}", nullptr},  // an optional may be absent from an object
      {"{\"label\": \"x\"}", "missing field `id` at line 1 column 14"},
      {"[5, null]", nullptr},
      {"[5]", "invalid length 1, expected struct Strict with 3 elements at line 1 column 3"},
      {"{\"id\": 18446744073709551615}", nullptr},
      {"{\"id\": 18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 27"},
  });
}

TEST(JsonReader, ObjectOnlyRecordRefusesTheArrayForm) {
  // The refusal comes before the bracket is consumed, so the column is that of the character ahead
  // of it: 0 for `[1]`, and 14 for the inner bracket at column 15.
  run_cases<fixture::ObjectOnly>({
      {"{\"id\": 1, \"children\": [{\"id\": 2}]}", nullptr},
      {"[1]", "invalid type: sequence, expected struct ObjectOnly at line 1 column 0"},
      {"{\"children\": [[2]]}", "invalid type: sequence, expected struct ObjectOnly at line 1 column 14"},
  });
  // Records that do not say so keep both forms.
  EXPECT_TRUE(from_text<Strict>("[5, null]").has_value());
}

// Covers the three ways a field can go without a value: an absent key, an array that ends early,
// and an explicit null.
TEST(JsonReader, DefaultsFillAbsentKeysAndArrayTail) {
  auto empty = from_text<Sample>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Sample{});

  // Four of the five positions are given, so tags keeps its default. The inner record is itself in
  // array form and ends early in the same way.
  auto arr = from_text<Sample>("[3, null, \"z\", [true]]");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->count, 3u);
  EXPECT_EQ(arr->name, "z");
  ASSERT_TRUE(arr->inner);
  EXPECT_TRUE(arr->inner->flag);
  EXPECT_EQ(arr->inner->note, "default");  // nested defaults apply
  EXPECT_TRUE(arr->tags.empty());

  // note must not start empty for this check to mean anything, otherwise a null that was ignored
  // would pass as well.
  auto explicit_null = from_text<Inner>("{\"note\": null}");
  ASSERT_TRUE(explicit_null);
  EXPECT_FALSE(explicit_null->note.has_value());  // null is kept apart from absent
}

TEST(JsonReader, MapsKeepTheLaterValueAndRawValuesPassThrough) {
  // The repeated key "a" is data here, not a declared field, so it does not raise the `duplicate
  // field` error that a record would.
  auto bag = from_text<fixture::Bag>(R"({"entries": {"a": "1", "a": "2"}, "any": {"k": [1, null, "x"]}})");
  ASSERT_TRUE(bag) << bag.error();
  EXPECT_EQ(bag->entries.at("a"), "2");
  EXPECT_EQ(bag->any, nlohmann::json::parse(R"({"k": [1, null, "x"]})"));
}

// The errors are those of the text reader without the ` at line … column …` ending, since a parsed
// value no longer knows where it stood.
TEST(JsonReader, ParsedValuesUseTheSameRulesWithoutPlaces) {
  EXPECT_EQ(from_value<Sample>(nlohmann::json::parse(R"({"count": null})")).error(),
            "invalid type: null, expected u32");
  EXPECT_EQ(from_value<Sample>(nlohmann::json::parse(R"("x")")).error(),
            "invalid type: string \"x\", expected struct Sample");
  // A bare type can be read as well as a record, with the same wording.
  EXPECT_EQ(from_value<std::string>(nlohmann::json(5)).error(), "invalid type: integer `5`, expected a string");
  // Only id is reported for the empty object, as an absent label is allowed in this form.
  EXPECT_EQ(from_value<Strict>(nlohmann::json::parse("{}")).error(), "missing field `id`");
  auto ok = from_value<Sample>(nlohmann::json::parse(R"({"count": 2, "extra": 1})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->count, 2u);
}

TEST(JsonReader, DeepNestingIsRefused) {
  // The brackets are never closed, so a reader without a limit would run to the end and fail with
  // an EOF error instead. Checking only the start of the message leaves the exact depth to the
  // fidelity tests.
  std::string deep(200, '[');
  auto r = from_text<nlohmann::json>(deep);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("recursion limit exceeded")) << r.error();
}

TEST(JsonWriter, PrettyAndCompactForms) {
  Sample s;
  // Zero is a set value and must be written as 0, unlike the empty limit below, which becomes
  // null.
  s.limit = 0;
  s.name = "Привет \"q\" \\ \n\t\x01";
  s.inner = Inner{};
  s.tags = {"a"};
  EXPECT_EQ(tarnwick::json::to_compact(s),
            "{\"count\":7,\"limit\":0,\"name\":\"Привет \\\"q\\\" \\\\ \\n\\t\\u0001\",\"inner\":{\"flag\":false,"
            "\"note\":\"default\"},\"tags\":[\"a\"]}");
  // Nothing is left out when it is empty: unset optionals appear as null and an empty list stays
  // `[]` on its own line, without a break inside.
  Sample plain;
  EXPECT_EQ(tarnwick::json::to_pretty(plain),
            "{\n  \"count\": 7,\n  \"limit\": null,\n  \"name\": \"n\",\n  \"inner\": null,\n  \"tags\": []\n}");
  s.tags.push_back("b");
  EXPECT_EQ(tarnwick::json::to_pretty(s.tags), "[\n  \"a\",\n  \"b\"\n]");

  // Reading back the pretty text must restore every field, escapes included, which relies on the
  // defaulted comparisons.
  auto back = from_text<Sample>(tarnwick::json::to_pretty(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(JsonWriter, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // the written string's content, without its quotes
  };
  // One replacement stands for the longest start of a valid sequence, or else for a single byte.
  // `E2 82` could have gone on, so the two bytes give one mark. After E0 the byte 80 is not
  // allowed, so `E0 80 AF` breaks at each byte and gives three. The same goes for encoded
  // surrogates and for `F4 90 80 80`, which gives four.
  const std::vector<Case> cases = {
      {"valid text is unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"bad lead byte", "a\xFFz", "a" + fffd + "z"},
      {"lone continuation bytes", "\x80\xBF", fffd + fffd},
      {"truncated three-byte form", "a\xE2\x82z", "a" + fffd + "z"},
      {"truncated at the end", "a\xF0\x9F\x98", "a" + fffd},
      {"overlong two-byte form", "\xC0\xAF", fffd + fffd},
      {"overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate D800", "\xED\xA0\x80", fffd + fffd + fffd},
      {"surrogate DFFF", "\xED\xBF\xBF", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"escapes still apply", "\"\xFF\n", "\\\"" + fffd + "\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new writer for each row, so that its output holds this string alone.
    tarnwick::json::Writer w;
    w.string(c.in);
    EXPECT_EQ(w.out, "\"" + c.out + "\"");
  }
  // Every writer goes through the same path: records, raw values and keys.
  EXPECT_EQ(tarnwick::json::to_compact(std::map<std::string, std::string>{{"k\xFF", "v\xFF"}}),
            "{\"k" + fffd + "\":\"v" + fffd + "\"}");
}
