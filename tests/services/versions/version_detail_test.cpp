/*
 * Feeds complete JSON texts to parse_version_detail and checks either the exact error text or the
 * fields of the structure that comes back. The failing inputs share one table, while the accepted
 * ones run from a single required key to whole old-style, modern and loader descriptions. The
 * tests are best read together, because they mark both sides of a limit: a majorVersion of 255
 * reads and 256 fails, a null downloads at the top level reads and a null libraries fails. The
 * last test skips the full parser and runs the arguments reader on a document parsed beforehand.
 * No state passes between tests, so they can run in any order.
 */
#include "services/versions/version_detail.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::versions {
namespace {

// Texts that fail, with the exact reason and place.
TEST(VersionDetail, FailuresTellReasonAndPlace) {
  // The error is compared as one whole string, so wording, line and column all count. Columns
  // start at 1. A value of the wrong type or range is placed at its last character, a repeated key
  // at the end of its second occurrence, and a missing field at the closing brace of the object
  // that lacks it.
  struct Case {
    std::string text;
    std::string error;
  };
  // An argument that fits neither form gets this one message, whatever is wrong inside it. Its
  // column is the character after the whole element: in "game":[1] the 1 is at column 39 and the
  // error at 40. A bad action deep inside a rule is likewise reported behind the argument, not at
  // the action.
  const std::string untagged = "data did not match any variant of untagged enum ArgumentValue";
  // These 17 characters satisfy the required key, so each text built on them fails for its own
  // reason. They also shift every column on the first line: after them "libraries": fills columns
  // 18 to 29 and null 30 to 33, hence column 33. Changing the prefix means recounting those
  // columns.
  const std::string head = R"({"mainClass":"a",)";
  const Case cases[] = {
      {R"({"id":"x","type":"release","releaseTime":"t"})", "missing field `mainClass` at line 1 column 45"},
      {R"({"mainClass":"a","mainClass":"b"})", "duplicate field `mainClass` at line 1 column 28"},
      {head + R"("libraries":null})", "invalid type: null, expected a sequence at line 1 column 33"},
      {head + R"("arguments":null})", "invalid type: null, expected struct VersionArguments at line 1 column 33"},
      {head + R"("arguments":{"jvm":[],"jvm":[]}})", "duplicate field `jvm` at line 1 column 44"},
      {head + R"("arguments":{"game":[1]}})", untagged + " at line 1 column 40"},
      {head + R"("arguments":{"game":[true]}})", untagged + " at line 1 column 43"},
      {head + R"("arguments":{"game":[null]}})", untagged + " at line 1 column 43"},
      {head + R"("arguments":{"game":[["x"]]}})", untagged + " at line 1 column 44"},
      {head + R"("arguments":{"game":[{"value":"x"}]}})", untagged + " at line 1 column 52"},
      {head + R"("arguments":{"game":[{"rules":[{"action":1}],"value":"x"}]}})", untagged + " at line 1 column 75"},
      {head + R"("arguments":{"game":[{"rules":[],"value":1,"rules":[]}]}})", untagged + " at line 1 column 72"},
      {head + R"("javaVersion":{"component":"c","majorVersion":256}})",
       "invalid value: integer `256`, expected u8 at line 1 column 66"},
      {head + R"("javaVersion":{"component":"c","majorVersion":17.0}})",
       "invalid type: floating point `17.0`, expected u8 at line 1 column 67"},
      {head + R"("javaVersion":{"component":"c","majorVersion":1e1}})",
       "invalid type: floating point `10.0`, expected u8 at line 1 column 66"},
      {head + R"("libraries":[{"name":"n","downloads":{"artifact":{"path":"p","url":"u","size":-1}}}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 97"},
      {head + R"("libraries":[{"name":"n","downloads":null}]})",
       "invalid type: null, expected struct LibraryDownloads at line 1 column 58"},
      {head + R"("libraries":[{"name":"n","rules":[{"os":{"name":"osx"}}]}]})",
       "missing field `action` at line 1 column 72"},
      {head + R"("downloads":{"server":{}}})", "missing field `client` at line 1 column 42"},
      {head + R"("assetIndex":{"id":"1","url":"u","totalSize":"9"}})",
       "invalid type: string \"9\", expected u64 at line 1 column 65"},
      {R"({"mainClass":"a"} {"mainClass":"b"})", "trailing characters at line 1 column 19"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{\"mainClass\":\"a\"}", "expected value at line 1 column 1"},
      {"[]", "invalid length 0, expected struct VersionDetail with 10 elements at line 1 column 2"},
      {"\"a\"", "invalid type: string \"a\", expected struct VersionDetail at line 1 column 3"},
      {head + "\n" + R"("arguments":{"game":[{"rules":[], "value":"x"})", "EOF while parsing a list at line 2 column 46"},
      // 128 levels: the description, the library list, a library, its natives and 124 arrays.
      {head + R"("libraries":[{"name":"n","natives":{"a":)" + std::string(124, '['),
       "recursion limit exceeded at line 1 column 181"},
      // Under an undeclared key any depth is skipped.
      {head + R"("x":)" + std::string(127, '['), "EOF while parsing a list at line 1 column 148"},
  };
  // The text is streamed into both assertions because the rows have no names; without it a failure
  // would not tell which input caused it.
  for (const Case& c : cases) {
    auto r = parse_version_detail(c.text);
    // The fatal form ends the test when a text unexpectedly parses, so error() is read only from a
    // result that holds an error.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Checks that absent and null mean the same for the optional keys. That does not extend to
// libraries and arguments, whose null is an error in the table above.
TEST(VersionDetail, OnlyMainClassAndNullsForOptionalKeys) {
  // The second text gives id a number and then a list, and type an object, and still reads: these
  // keys are neither type-checked nor checked for duplicates, unlike mainClass. It also shows that
  // blanks, tabs and line ends may surround the object, where a second value after it is refused.
  // In the last text the object plus 126 arrays makes the 127 levels.
  const std::string texts[] = {
      R"({"mainClass":"net.minecraft.client.main.Main"})",
      " \n{\"mainClass\":\"net.minecraft.client.main.Main\",\"id\":1,\"id\":[2],\"type\":{}}\n\n\r\n\t ",
      R"({"inheritsFrom":null,"minecraftArguments":null,"assets":null,"downloads":null,"assetIndex":null,
          "javaVersion":null,"mainClass":"net.minecraft.client.main.Main"})",
      // 127 levels in all are still read.
      R"({"mainClass":"net.minecraft.client.main.Main","x":)" + std::string(126, '[') + std::string(126, ']') + "}",
  };
  for (const std::string& text : texts) {
    auto r = parse_version_detail(text);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->mainClass, "net.minecraft.client.main.Main");
    // One check covers all the optionals: a single one that holds a value makes the whole
    // expression true and fails the test.
    EXPECT_FALSE(r->downloads || r->inheritsFrom || r->minecraftArguments || r->assetIndex || r->assets ||
                 r->javaVersion);
    // Lists are not optional in the structure, so a caller sees an absent list and an empty one
    // alike.
    EXPECT_TRUE(r->libraries.empty());
    EXPECT_TRUE(r->arguments.jvm.empty() && r->arguments.game.empty());
  }
}

TEST(VersionDetail, EdgeValuesThatRead) {
  // In a raw string the two backslashes reach the parser as they stand, and JSON then turns them
  // into one, so the version pattern holds ^10\.5.
  auto r = parse_version_detail(R"({"mainClass":"m",
    "javaVersion":{"component":"java-runtime-gamma","majorVersion":255},
    "assetIndex":{"id":"17","url":"u","size":5},
    "downloads":{"client":{"url":"c","size":18446744073709551615},"server":{"url":"s","size":1}},
    "arguments":{"game":[{"rules":[],"value":null},{"rules":[{"os":{"name":"osx","version":"^10\\.5"}}],"value":["a","b"]}]},
    "libraries":[{"name":"g:a:1","url":"https://maven.example/"},
                 {"name":"g:b:1","downloads":{"artifact":{"path":"p","url":"u"},
                   "classifiers":{"x":{"path":"1","url":"1"},"x":{"path":"2","url":"2"}}},
                  "natives":{"linux":"natives-linux","linux":"natives-${arch}","osx":null}}]})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->javaVersion->majorVersion, 255);
  // The index gives size but not totalSize. The missing number stays unset here, whereas a missing
  // artifact size further down becomes 0.
  EXPECT_FALSE(r->assetIndex->totalSize);
  // This is 2^64 - 1, the largest value a u64 holds. It must arrive exactly, so it cannot pass
  // through a double on the way, which would round it.
  EXPECT_EQ(r->downloads->client.size, 18446744073709551615ull);
  ASSERT_EQ(r->arguments.game.size(), 2u);
  // with_rules() gives a pointer that is null when the argument is not of that form, so it is
  // asserted before it is used.
  const WithRules* first = r->arguments.game[0].with_rules();
  ASSERT_TRUE(first);
  // An empty rule list still makes this the form with rules. The key has to be present, though: an
  // argument object with only a value is refused in the failure table.
  EXPECT_TRUE(first->rules.empty());
  EXPECT_TRUE(first->value.is_null());
  const WithRules* second = r->arguments.game[1].with_rules();
  // The pointer is tested first, so the size is never read through null, and the size check in
  // turn guards the rules[0] lookups below.
  ASSERT_TRUE(second && second->rules.size() == 1);
  // A rule inside an argument may leave out its action and then reads as an empty text. The same
  // omission in a library's rule is the error "missing field `action`", so code that evaluates
  // argument rules must expect an empty action.
  EXPECT_EQ(second->rules[0].action, "");
  EXPECT_EQ(second->rules[0].os->name, "osx");
  EXPECT_FALSE(second->rules[0].os->arch);
  EXPECT_FALSE(second->rules[0].features);
  // The value stays JSON in the shape it was written, so a list remains a list and is compared as
  // one.
  EXPECT_EQ(second->value, nlohmann::json::parse(R"(["a","b"])"));
  const Library& bare = r->libraries[0];
  // downloads is a plain member, not an optional: a library without the key gets one with nothing
  // in it. Writing null for the key is an error instead.
  EXPECT_FALSE(bare.downloads.artifact || bare.downloads.classifiers || bare.extract || bare.natives);
  EXPECT_TRUE(bare.rules.empty());
  const Library& lib = r->libraries[1];
  EXPECT_EQ(lib.downloads.artifact->size, 0u);
  // A repeated key inside a map is no error, unlike a repeated declared field: the later entry
  // replaces the earlier, so path is "2" and not "1". The linux entry of natives follows the same
  // rule.
  EXPECT_EQ(lib.downloads.classifiers->at("x").path, "2");
  EXPECT_EQ(lib.natives->at("linux"), "natives-${arch}");
  // A null entry is kept under its key, not dropped, so finding a system in natives does not yet
  // mean that it names a classifier.
  EXPECT_TRUE(lib.natives->at("osx").is_null());
}

// A pre-1.13 description: one argument text, natives by classifier, an extract list.
TEST(VersionDetail, OldStyleDescription) {
  auto r = parse_version_detail(R"({
  "id": "1.12.2",
  "assetIndex": {"id": "1.12", "sha1": "1584b57c1a0b5e593fad1f5b8f78536ca640547b", "size": 143138, "totalSize": 129336389,
                 "url": "https://meta.example/v1/packages/1584b57c/1.12.json"},
  "assets": "1.12",
  "downloads": {"client": {"sha1": "0f275bc1547d01fa5f56ba34bdc87d981ee12daf", "size": 10180113,
                           "url": "https://meta.example/v1/objects/0f275bc1/client.jar"}},
  "libraries": [
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
     "downloads": {"classifiers": {"natives-linux": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
                                                     "sha1": "931074f46c795d2f7b30ed6395df5715cfd7675b", "size": 578680,
                                                     "url": "https://libraries.example/lwjgl-platform-natives-linux.jar"}}},
     "extract": {"exclude": ["META-INF/"]},
     "natives": {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows-${arch}"},
     "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]}
  ],
  "mainClass": "net.minecraft.client.main.Main",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name}",
  "javaVersion": {"component": "jre-legacy", "majorVersion": 8},
  "releaseTime": "2017-09-18T08:39:46+00:00",
  "type": "release"
})");
  ASSERT_TRUE(r.has_value()) << r.error();
  // Placeholders such as ${auth_player_name} come back untouched; parsing fills nothing in.
  EXPECT_EQ(r->minecraftArguments, "--username ${auth_player_name} --version ${version_name}");
  EXPECT_EQ(r->assetIndex->totalSize, 129336389u);
  EXPECT_EQ(r->downloads->client.size, 10180113u);
  EXPECT_EQ(r->javaVersion->component, "jre-legacy");
  ASSERT_EQ(r->libraries.size(), 1u);
  const Library& lib = r->libraries[0];
  // This library has only classifiers, so code that takes a jar path from artifact must check it
  // first.
  EXPECT_FALSE(lib.downloads.artifact);
  EXPECT_EQ(lib.downloads.classifiers->at("natives-linux").size, 578680u);
  EXPECT_EQ(lib.extract->exclude, std::vector<std::string>{"META-INF/"});
  EXPECT_EQ(lib.natives->at("windows"), "natives-windows-${arch}");
  ASSERT_EQ(lib.rules.size(), 2u);
  // Rules keep the order of the file, here the general allow and then the disallow for osx.
  EXPECT_EQ(lib.rules[1].action, "disallow");
  EXPECT_EQ(lib.rules[1].os->name, "osx");
  // The old single text is not split into the argument list: it stays in minecraftArguments, and
  // the list is empty.
  EXPECT_TRUE(r->arguments.game.empty());
}

// A 1.20-style description: argument lists with rules and features, libraries with os rules.
TEST(VersionDetail, ModernDescription) {
  auto r = parse_version_detail(R"({
  "arguments": {
    "game": ["--username", "${auth_player_name}",
             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
              "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]
  },
  "assetIndex": {"id": "5", "sha1": "b8ea", "size": 423, "totalSize": 612, "url": "https://meta.example/5.json"},
  "assets": "5",
  "downloads": {"client": {"sha1": "fd19469", "size": 23028853, "url": "https://meta.example/client.jar"},
                "client_mappings": {"sha1": "be76", "size": 8, "url": "https://meta.example/client.txt"}},
  "id": "1.20.1",
  "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
  "libraries": [
    {"downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "sha1": "1de885",
                                "size": 110704, "url": "https://libraries.example/lwjgl-3.3.1-natives-linux.jar"}},
     "name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
     "rules": [{"action": "allow", "os": {"name": "linux"}}]},
    {"downloads": {"artifact": {"path": "com/mojang/logging/1.1.1/logging-1.1.1.jar", "sha1": "832b8e", "size": 15343,
                                "url": "https://libraries.example/logging-1.1.1.jar"}},
     "name": "com.mojang:logging:1.1.1"}
  ],
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml"}},
  "mainClass": "net.minecraft.client.main.Main",
  "minimumLauncherVersion": 21,
  "type": "release"
})");
  ASSERT_TRUE(r.has_value()) << r.error();
  // Both forms share one list in file order: entries 0 and 1 are plain texts, 2 and 3 carry rules.
  // Code that builds a command line can therefore walk the list once.
  ASSERT_EQ(r->arguments.game.size(), 4u);
  EXPECT_EQ(*r->arguments.game[1].plain(), "${auth_player_name}");
  const WithRules* demo = r->arguments.game[2].with_rules();
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->rules[0].action, "allow");
  EXPECT_EQ(*demo->rules[0].features, nlohmann::json::parse(R"({"is_demo_user":true})"));
  // A single text is not wrapped in a list, while the next entry's value is a list of four. Users
  // of value have to handle both shapes.
  EXPECT_EQ(demo->value, "--demo");
  EXPECT_EQ(r->arguments.game[3].with_rules()->value.size(), 4u);
  ASSERT_EQ(r->arguments.jvm.size(), 5u);
  EXPECT_EQ(r->arguments.jvm[1].with_rules()->rules[0].os->arch, "x86");
  EXPECT_EQ(*r->arguments.jvm[4].plain(), "${classpath}");
  ASSERT_EQ(r->libraries.size(), 2u);
  EXPECT_EQ(r->libraries[0].rules[0].os->name, "linux");
  EXPECT_EQ(r->libraries[1].downloads.artifact->size, 15343u);
  EXPECT_EQ(r->javaVersion->majorVersion, 17);
  EXPECT_EQ(r->downloads->client.sha1, "fd19469");
}

// A loader profile that extends a game version: its libraries name only a maven repository.
TEST(VersionDetail, LoaderProfileWithParent) {
  auto r = parse_version_detail(R"({
  "id": "fabric-loader-0.15.11-1.20.1",
  "inheritsFrom": "1.20.1",
  "releaseTime": "2024-05-06T20:00:00+0000",
  "type": "release",
  "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
  "libraries": [
    {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.example/", "md5": "6f8bccf7", "sha1": "aa205cf0", "size": 123598},
    {"name": "net.fabricmc:fabric-loader:0.15.11", "url": "https://maven.example/"}
  ]
})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->inheritsFrom, "1.20.1");
  // The main class is the profile's own and is required even when inheritsFrom names a parent.
  EXPECT_EQ(r->mainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_TRUE(r->arguments.game.empty());
  ASSERT_EQ(r->arguments.jvm.size(), 1u);
  ASSERT_EQ(r->libraries.size(), 2u);
  EXPECT_EQ(r->libraries[1].name, "net.fabricmc:fabric-loader:0.15.11");
  // The url, sha1 and size written directly on the library do not create an artifact; that comes
  // only from downloads.
  EXPECT_FALSE(r->libraries[0].downloads.artifact);
  // Parsing does not look up or merge the parent, so what the profile leaves out stays unset.
  EXPECT_FALSE(r->downloads || r->assetIndex || r->javaVersion);
}

// The arguments reader on its own, as a loader profile uses it.
TEST(VersionDetail, ArgumentsReaderOnItsOwn) {
  json::Document doc = json::parse_document(R"({"jvm":["-Xmx1G"],"extra":{"a":[1]}})");
  VersionArguments args;
  // The reader returns a failure or nothing, so false means success here, the reverse of
  // has_value() on the full parser. The undeclared key extra is passed over.
  EXPECT_FALSE(deserialize_version_arguments(doc, doc.root, args));
  EXPECT_EQ(*args.jvm[0].plain(), "-Xmx1G");
  json::Document bad = json::parse_document("7");
  auto f = deserialize_version_arguments(bad, bad.root, args);
  ASSERT_TRUE(f);
  // The text is made from the document and the failure together, so the document must still exist
  // at this point.
  EXPECT_EQ(json::failure_text(bad, *f), "invalid type: integer `7`, expected struct VersionArguments at line 1 column 1");
}

}  // namespace
}  // namespace tarnwick::versions
