/*
 * Checks the messages between the page and the back end in both directions. read_call_frame turns
 * a text or binary message into a call, or into an error with a reason and, where one could be
 * read, the id to answer under; invalid_frame_text makes the answer's text from that error.
 * answer_frame and event_frame build the outgoing JSON. Ids travel as JSON text, so an answer
 * repeats the page's number digit for digit.
 */
#include "bridge/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "commands/args.hpp"
#include "core/text.hpp"
#include "services/settings/records.hpp"

namespace {

using tarnwick::bridge::answer_frame;
using tarnwick::bridge::event_frame;
using tarnwick::bridge::read_call_frame;

// The rows fall into three groups: frames that are accepted, frames refused under their id because
// the JSON is sound but a member is wrong, and frames dropped because no usable id or no sound
// JSON was found.
TEST(BridgeFrames, CallFrameTable) {
  struct Case {
    const char* what;
    std::string data;
    bool binary;
    // Expected: a call (cmd set) or a refusal; for a refusal, the id it is answered under ("" when
    // the frame is dropped).
    std::optional<std::string> cmd;
    // The id as JSON text, not as a number: 18446744073709551615 must come back unrounded. One
    // more no longer fits 64 bits and counts as no id, while the same number inside args is
    // accepted as a floating point value.
    std::string id;
    // Read only for accepted frames. The default fits a text frame without args, which gets an
    // empty object; a binary frame has null instead.
    const char* args = "{}";
  };
  const std::vector<Case> cases = {
      {"good call", R"({"id":7,"cmd":"get_profile","args":{"a":[1,"x",{"b":null}]}})", false, "get_profile", "7",
       R"({"a":[1,"x",{"b":null}]})"},
      {"members in any order, white space", " {\"args\" : {\"k\":true} ,\"cmd\":\"c\", \"id\" : 3 }\r\n", false, "c",
       "3", R"({"k":true})"},
      {"no args is an empty object", R"({"id":1,"cmd":"c"})", false, "c", "1"},
      {"unknown members are ignored", R"({"id":1,"cmd":"c","extra":[{"x":1}],"args":{}})", false, "c", "1"},
      {"a key given twice keeps the later value", R"({"id":1,"cmd":"c","args":{"k":1,"k":2}})", false, "c", "1",
       R"({"k":2})"},
      {"escapes and surrogate pairs", R"({"id":1,"cmd":"c","args":{"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"}})", false,
       "c", "1", "{\"s\":\"a\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\xF0\x9F\x98\x80\"}"},
      {"numbers", R"({"id":1,"cmd":"c","args":{"n":[0,-0,-12,1.5e3,18446744073709551615,18446744073709551616]}})",
       false, "c", "1", R"({"n":[0,0,-12,1500.0,18446744073709551615,1.8446744073709552e19]})"},
      {"largest id", R"({"id":18446744073709551615,"cmd":"c"})", false, "c", "18446744073709551615"},
      {"negative id", R"({"id":-5,"cmd":"c"})", false, "c", "-5"},
      {"empty name is still a name", R"({"id":1,"cmd":""})", false, "", "1"},
      {"binary frame", "{\"id\":9,\"cmd\":\"upload\"}\n\x01\x02raw", true, "upload", "9", "null"},

      {"missing cmd", R"({"id":10,"args":{}})", false, std::nullopt, "10"},
      {"cmd not a string", R"({"id":11,"cmd":5})", false, std::nullopt, "11"},
      {"cmd null", R"({"id":12,"cmd":null})", false, std::nullopt, "12"},
      {"args an array", R"({"id":13,"cmd":"c","args":[1]})", false, std::nullopt, "13"},
      {"args null", R"({"id":14,"cmd":"c","args":null})", false, std::nullopt, "14"},
      {"args a string", R"({"id":15,"cmd":"c","args":"x"})", false, std::nullopt, "15"},

      {"no id", R"({"cmd":"c","args":{}})", false, std::nullopt, ""},
      {"id a string", R"({"id":"1","cmd":"c"})", false, std::nullopt, ""},
      {"id a fraction", R"({"id":1.5,"cmd":"c"})", false, std::nullopt, ""},
      {"id beyond 64 bits", R"({"id":18446744073709551616,"cmd":"c"})", false, std::nullopt, ""},
      {"huge id", R"({"id":1e400,"cmd":"c"})", false, std::nullopt, ""},
      {"not JSON", "hello", false, std::nullopt, ""},
      {"empty", "", false, std::nullopt, ""},
      {"not an object", R"([1,"c"])", false, std::nullopt, ""},
      {"cut short", R"({"id":1,"cmd":"c","args":{)", false, std::nullopt, ""},
      {"trailing characters", R"({"id":1,"cmd":"c"} x)", false, std::nullopt, ""},
      {"trailing comma", R"({"id":1,"cmd":"c",})", false, std::nullopt, ""},
      {"raw control character in a string", "{\"id\":1,\"cmd\":\"a\x01\"}", false, std::nullopt, ""},
      {"bad escape", R"({"id":1,"cmd":"c","args":{"s":"\x41"}})", false, std::nullopt, ""},
      // A lone surrogate is no text, but the frame around it is well formed: refused for its id.
      {"lone high surrogate", R"({"id":1,"cmd":"c","args":{"s":"\ud800x"}})", false, std::nullopt, "1"},
      {"lone low surrogate", R"({"id":2,"cmd":"c","args":{"s":"\udc00"}})", false, std::nullopt, "2"},
      {"lone surrogate before the id", R"({"args":{"s":"\ud83d"},"cmd":"c","id":3})", false, std::nullopt, "3"},
      {"lone surrogate and no id", R"({"cmd":"c","args":{"s":"\ud83d"}})", false, std::nullopt, ""},
      {"leading zero", R"({"id":01,"cmd":"c"})", false, std::nullopt, ""},
      {"bare minus", R"({"id":1,"cmd":"c","args":{"n":-}})", false, std::nullopt, ""},
      {"invalid UTF-8", "{\"id\":1,\"cmd\":\"\xFF\"}", false, std::nullopt, ""},
      {"binary frame without a header line", "{\"id\":1,\"cmd\":\"c\"}", true, std::nullopt, ""},
      {"too deep", std::string(R"({"id":1,"cmd":"c","args":)") + std::string(200, '[') + std::string(200, ']') + "}",
       false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = read_call_frame(c.data, c.binary);
    // An accepted row may expect an empty command name, so the test is whether cmd is set, not
    // whether it has text.
    if (c.cmd) {
      ASSERT_TRUE(frame.has_value()) << frame.error().reason;
      EXPECT_EQ(frame->id_json, c.id);
      EXPECT_EQ(frame->call.cmd, *c.cmd);
      // Compared as JSON values, so spaces and the order of keys do not count. Zero and negative
      // zero are equal here too; the sign has a test of its own below.
      EXPECT_EQ(frame->call.args, nlohmann::json::parse(c.args));
      EXPECT_EQ(frame->call.bytes_payload, c.binary);
      if (c.binary) {
        // The header ends at the first line feed and the rest is taken as it is: five bytes here,
        // two of them control characters that JSON text could not hold raw.
        EXPECT_EQ(frame->call.bytes, "\x01\x02raw");
      }
    } else {
      ASSERT_FALSE(frame.has_value());
      // The id decides what the page sees. The row with 200 nested arrays expects none although
      // its id is 1: it is refused while being read, before the rule that args must be an object
      // could answer it.
      EXPECT_EQ(frame.error().id_json, c.id);
      EXPECT_FALSE(frame.error().reason.empty());
    }
  }
  // Nesting up to the limit is fine.
  const std::string deep = std::string(R"({"id":1,"cmd":"c","args":{"a":)") + std::string(126, '[') +
                           std::string(126, ']') + "}}";
  // The frame and args are two levels and the arrays 126 more, 128 in all.
  EXPECT_TRUE(read_call_frame(deep, false).has_value());
}

// This frame has two faults, no cmd and an array for args. The text names the one about cmd, so
// that check comes first.
TEST(BridgeFrames, RefusalTextNamesTheFault) {
  auto frame = read_call_frame(R"({"id":4,"args":[]})", false);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(tarnwick::bridge::invalid_frame_text(frame.error()), "invalid call frame: `cmd` is missing or not a string");
}

// The page's JSON.stringify writes half of a split emoji as a lone surrogate escape: the call is
// answered with the JSON reader's refusal of the text that holds it.
TEST(BridgeFrames, LoneSurrogateIsRefusedWithTheReadersText) {
  // The columns count from the start of args, not of the frame: in the first row the closing quote
  // after the escape is character 17 of the args object. A record inside args does not start a new
  // count. For the command's name the count runs over the whole frame, where the closing quote is
  // character 23.
  struct Case {
    const char* what;
    std::string data;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"high surrogate at the string's end", R"({"id":4,"cmd":"c","args":{"name":"a\ud83d"}})",
       "unexpected end of hex escape at line 1 column 17"},
      {"high surrogate before another escape", R"({"id":4,"cmd":"c","args":{"name":"\ud83d\u0041"}})",
       "lone leading surrogate in hex escape at line 1 column 21"},
      {"low surrogate", R"({"id":4,"cmd":"c","args":{"l":["\ude00"]}})",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"in a record's field", R"({"id":4,"cmd":"c","args":{"settings":{"user":{"name":"\ud800"}}}})",
       "unexpected end of hex escape at line 1 column 36"},
      {"in a key", R"({"id":4,"cmd":"c","args":{"\udbff":1}})", "unexpected end of hex escape at line 1 column 9"},
      {"in the command's name", R"({"id":4,"cmd":"c\ud800"})", "unexpected end of hex escape at line 1 column 23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = read_call_frame(c.data, false);
    ASSERT_FALSE(frame.has_value());
    // Each row keeps its id although the text cannot be decoded; without it the page would wait
    // for an answer that never comes.
    EXPECT_EQ(frame.error().id_json, "4");
    EXPECT_EQ(tarnwick::bridge::invalid_frame_text(frame.error()), std::string("invalid call frame: ") + c.want);
  }
}

// "-0" is the floating point zero below zero, as the JSON reader takes it, so a whole-number field
// refuses it whether it comes in a file or from the page.
TEST(BridgeFrames, NegativeZeroIsNoWholeNumber) {
  auto frame = read_call_frame(R"({"id":5,"cmd":"set_settings","args":{"n":-0,"settings":{"resolution_height":-0}}})",
                               false);
  ASSERT_TRUE(frame.has_value()) << frame.error().reason;
  // The reader must not turn -0 into the integer 0, or the whole-number field below would accept
  // it.
  EXPECT_TRUE(frame->call.args["n"].is_number_float());
  // A comparison with zero cannot see the sign, since -0.0 equals 0.0; signbit can.
  EXPECT_TRUE(std::signbit(frame->call.args["n"].get<double>()));
  // The same value is read by two ways. From the page the error names the argument and the
  // command; from a file it gives the position instead, here column 24, where the 0 of "-0"
  // stands.
  auto settings = tarnwick::commands::read_arg<tarnwick::settings::Settings>(frame->call, "settings");
  ASSERT_FALSE(settings.has_value());
  EXPECT_EQ(settings.error(),
            "invalid args `settings` for command `set_settings`: invalid type: floating point `-0.0`, expected u32");
  auto from_file = tarnwick::json::from_text<tarnwick::settings::Settings>(R"({"resolution_height": -0})");
  ASSERT_FALSE(from_file.has_value());
  EXPECT_EQ(from_file.error(), "invalid type: floating point `-0.0`, expected u32 at line 1 column 24");
}

// The bodies arrive as ready JSON text for a good answer or an event, and as plain text for an
// error, which is therefore quoted and escaped. An empty body becomes null so that the frame stays
// valid JSON.
TEST(BridgeFrames, AnswerAndEventFramesAreAlwaysUtf8) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Bytes that are not UTF-8 become U+FFFD, written EF BF BD. The stray FF gives one and the cut
  // sequence E2 82 gives one for both bytes, while the encoded surrogate ED A0 80 gives three, as
  // none of its bytes can begin or continue a valid character there.
  const std::vector<Case> cases = {
      {answer_frame("7", true, R"({"a":1})"), R"({"id":7,"ok":{"a":1}})"},
      {answer_frame("7", true, ""), R"({"id":7,"ok":null})"},
      {answer_frame("8", false, "Ошибка \"x\"\n"), R"({"id":8,"err":"Ошибка \"x\"\n"})"},
      {answer_frame("8", false, "bad \xFF byte"), "{\"id\":8,\"err\":\"bad \xEF\xBF\xBD byte\"}"},
      {answer_frame("9", true, "\"cut \xE2\x82\""), "{\"id\":9,\"ok\":\"cut \xEF\xBF\xBD\"}"},
      {event_frame("progress", R"({"p":50})"), R"({"event":"progress","payload":{"p":50}})"},
      {event_frame("e", ""), R"({"event":"e","payload":null})"},
      {event_frame("e\xC0", "[\"\xED\xA0\x80\"]"),
       "{\"event\":\"e\xEF\xBF\xBD\",\"payload\":[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(tarnwick::text::is_valid_utf8(c.got));
    // The false argument turns exceptions off, so a frame that cannot be parsed comes back as
    // discarded and fails this check with its text shown.
    EXPECT_FALSE(nlohmann::json::parse(c.got, nullptr, false).is_discarded()) << c.got;
  }
}

}  // namespace
