/*
 * Pins the stored form of a Fabric profile byte for byte, and the reasons given when a profile is
 * refused. The first test reads a service answer, serializes the record, compares the bytes, then
 * reads those bytes back and serializes again. The second feeds texts with one defect each and
 * looks for the reason in the error. Because whole strings are compared, a change in key order,
 * defaults or escaping fails here even when the JSON means the same.
 */
#include "services/loaders/fabric_profile.hpp"

#include <gtest/gtest.h>

namespace tarnwick::loaders {
namespace {

// Left without its closing brace so that each case can append further keys; whoever uses it must
// add the `}`.
constexpr std::string_view kHead = R"({"id":"fabric-loader-0.15.11-1.20.1","inheritsFrom":"1.20.1","mainClass":"M")";

struct Case {
  const char* name;
  std::string answer;    // what the service sends
  std::string expected;  // the stored bytes
};

TEST(FabricProfileFormat, ServiceAnswersAreStoredAsTheseExactBytes) {
  const std::string head(kHead);
  // Absent arguments are stored as two empty lists, with jvm ahead of game.
  const std::string no_args = R"(,"arguments":{"jvm":[],"game":[]})";
  const Case cases[] = {
      {"absent arguments and libraries", head + "}", head + no_args + R"(,"libraries":[]})"},
      {"absent url and size, null url",
       head + R"(,"libraries":[{"name":"a:b:1"},{"name":"c:d:2","url":null,"size":5}]})",
       head + no_args + R"(,"libraries":[{"name":"a:b:1","url":null,"size":0},{"name":"c:d:2","url":null,"size":5}]})"},
      {"undeclared keys dropped",
       R"({"id":"fabric-loader-0.15.11-1.20.1","type":"release","inheritsFrom":"1.20.1","releaseTime":"2024",)"
       R"("mainClass":"M","arguments":{"game":[],"jvm":["-Dx=1"],"extra":[1]},)"
       R"("libraries":[{"sha1":"ff","name":"a:b:1","size":7,"url":"https://maven.example/"}]})",
       head + R"(,"arguments":{"jvm":["-Dx=1"],"game":[]},"libraries":[{"name":"a:b:1","url":"https://maven.example/","size":7}]})"},
      {"features written a, b; os and features null when absent",
       head + R"(,"arguments":{"game":[{"rules":[{"action":"allow","features":{"b":true,"a":{"d":1.5,"c":[null,"x"]}}},)"
              R"({"action":"allow","os":null,"features":null},{"action":"disallow","os":{"name":"osx"}}],"value":["--demo",1]}]}})",
       head + R"(,"arguments":{"jvm":[],"game":[{"rules":[{"action":"allow","os":null,"features":{"a":{"c":[null,"x"],"d":1.5},"b":true}},)"
              R"({"action":"allow","os":null,"features":null},{"action":"disallow","os":{"name":"osx","arch":null},"features":null}],)"
              R"("value":["--demo",1]}]},"libraries":[]})"},
      {"escapes",
       R"({"id":"q\"b\\c\u0001\b\t\n\f\r\u001f/é","inheritsFrom":"1.20.1","mainClass":"\u00e9"})",
       "{\"id\":\"q\\\"b\\\\c\\u0001\\b\\t\\n\\f\\r\\u001f/\xc3\xa9\",\"inheritsFrom\":\"1.20.1\",\"mainClass\":\"\xc3\xa9\"" +
           no_args + R"(,"libraries":[]})"},
  };
  for (const Case& c : cases) {
    auto read = read_fabric_profile(c.answer);
    // ASSERT leaves the test here because `*read` below needs a value; the cases after a failed
    // one don't run.
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    const std::string stored = serialize_fabric_profile(*read);
    EXPECT_EQ(stored, c.expected) << c.name;
    // The stored text reads back to the same record and writes the same bytes again.
    auto again = read_fabric_profile(stored);
    ASSERT_TRUE(again) << c.name << ": " << again.error();
    EXPECT_EQ(serialize_fabric_profile(*again), stored) << c.name;
  }
}

TEST(FabricProfileFormat, AProfileMissingARequiredKeyOrIllFormedIsRefusedWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"inheritsFrom":"1.20.1","mainClass":"M"})", "missing field `id`"},
      {R"({"id":"x","mainClass":"M"})", "missing field `inheritsFrom`"},
      {R"({"id":"x","inheritsFrom":"1.20.1"})", "missing field `mainClass`"},
      {R"({"id":"x","inheritsFrom":"1","mainClass":"M","libraries":[{"url":"u"}]})", "missing field `name`"},
      {R"({"id":"x","id":"y","inheritsFrom":"1","mainClass":"M"})", "duplicate field `id`"},
      {R"({"id":5,"inheritsFrom":"1","mainClass":"M"})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"x","inheritsFrom":"1","mainClass":"M","libraries":[{"name":"a:b:1","size":-1}]})", "expected u64"},
  };
  for (const auto& [text, reason] : cases) {
    auto read = read_fabric_profile(text);
    ASSERT_FALSE(read) << text;
    // A substring match, so the error may carry more text around the reason.
    EXPECT_NE(read.error().find(reason), std::string::npos) << text << " -> " << read.error();
  }
}

}  // namespace
}  // namespace tarnwick::loaders
