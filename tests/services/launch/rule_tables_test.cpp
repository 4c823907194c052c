/*
 * Checks the pure decisions behind a launch command with tables of inputs and expected results:
 * version numbers, library and argument rules, natives folders and the stripping of arguments.
 * Library and argument rows are JSON texts that go through the real description parser first, so a
 * row covers parsing and evaluation together. Rules are evaluated against an explicit system
 * identity, which lets one run cover windows and linux. Just the folder checks touch the disk,
 * inside a temporary directory. The tests share no state and can run in any order.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "launch_fixture.hpp"
#include "platform/os_identity.hpp"
#include "services/launch/arguments.hpp"
#include "services/launch/library_rules.hpp"
#include "services/launch/version_numbers.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::launch {
namespace {

using launch::testing::arguments_from;
using launch::testing::library_from;
using launch::testing::linux_x64;
using platform::windows_identity;

// The expected triples fit one reading: cut the text at the first dash, split it at dots, and turn
// a part that is no 32-bit number into 0 without giving up the rest. So "b1.7.3" becomes 0.7.3,
// "4294967296.1" becomes 0.1.0 because its first part is one too large, and
// "fabric-loader-0.16.0-1.21" is cut down to "fabric" and ends as 0.0.0. A leading plus is
// accepted, a leading space is not.
TEST(LaunchVersionNumbers, GameVersionTriple) {
  struct Case {
    std::string_view text;
    VersionTriple want;
  };
  const Case cases[] = {
      {"1.20.4", {1, 20, 4}},      {"1.21", {1, 21, 0}},         {"26.1-snapshot-1", {26, 1, 0}},
      {"1.20.5-pre1", {1, 20, 5}}, {"24w14a", {0, 0, 0}},        {"b1.7.3", {0, 7, 3}},
      {"fabric-loader-0.16.0-1.21", {0, 0, 0}},                  {"26.1", {26, 1, 0}},
      {"1.21.10", {1, 21, 10}},    {"4294967296.1", {0, 1, 0}},  {"+1.+2.3", {1, 2, 3}},
      {"+.1", {0, 1, 0}},          {" 1.2", {0, 2, 0}},          {"", {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_game_version_triple(c.text), c.want) << c.text;
  // The comparison runs over the triple, so 26.1 passes on its first number although its second is
  // below 17.
  EXPECT_TRUE(version_at_least_1_17("1.17"));
  EXPECT_TRUE(version_at_least_1_17("26.1"));
  EXPECT_FALSE(version_at_least_1_17("1.16.5"));
}

// The effective id is asked first and the requested id serves as a fallback when the first cannot
// be read as a version. If neither can be read, the answer is no.
TEST(LaunchVersionNumbers, QuickPlaySupport) {
  struct Case {
    std::string_view requested, effective;
    bool want;
  };
  // Unlike the triple above, surrounding spaces are accepted here (" 1.20 "), and a lone "2" is
  // enough. A loader id stays unreadable even though it ends in 1.20.1.
  const Case cases[] = {
      {"1.20.1", "1.19.4", false},  // the effective id decides without the requested one
      {"1.20.1", "23w14a", true},   // the effective id is not usable: the requested one decides
      {"x", "1.20-pre1", true},
      {"x", " 1.20 ", true},
      {"x", "2", true},
      {"fabric-loader-0.16-1.20.1", "fabric-loader-0.16-1.20.1", false},
      {"a", "b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quick_play_supported(c.requested, c.effective), c.want) << c.requested << " / " << c.effective;
}

TEST(LaunchVersionNumbers, MavenPathsAndCoordinates) {
  EXPECT_EQ(maven_name_to_path("net.fabricmc:fabric-loader:0.16.0"),
            "net/fabricmc/fabric-loader/0.16.0/fabric-loader-0.16.0.jar");
  // The fourth part of a coordinate, the classifier, is dropped from the path, so this yields the
  // path of the plain jar.
  EXPECT_EQ(maven_name_to_path("org.lwjgl:lwjgl:3.3.3:natives-windows"), "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar");
  EXPECT_EQ(maven_name_to_path("loader"), "loader.jar");
  const auto parts = split_maven_coordinate("org.lwjgl:lwjgl:3.3.3:natives-linux");
  ASSERT_TRUE(parts);
  // The split stops after the second colon; version and classifier stay together in rest.
  EXPECT_EQ(parts->rest, "3.3.3:natives-linux");
  // An empty part is refused like a missing one, so callers must check the optional before using
  // it.
  EXPECT_FALSE(split_maven_coordinate("a::1"));
  EXPECT_FALSE(split_maven_coordinate("a:b"));
}

TEST(LaunchVersionNumbers, JavaTablesAndMemorySizes) {
  struct Case {
    std::string_view version;
    // These are the expected majors of two separate functions: the first column belongs to
    // fallback_java_runtime_for_version, the second to default_java_runtime_for_version.
    std::uint32_t fallback, fallback_default;
  };
  // The two tables part at 1.20.5, 1.20.6 and 5.0, where the fallback says 17 and the default says
  // 21. "24w14a" reads as 0.0.0 and lands on 8 in both.
  const Case cases[] = {{"26.1", 25, 25},  {"1.21", 21, 21},    {"1.20.6", 17, 21}, {"1.20.5", 17, 21},
                        {"1.20.4", 17, 17}, {"1.17", 17, 17},   {"1.16.5", 8, 8},   {"5.0", 17, 21},
                        {"24w14a", 8, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(fallback_java_runtime_for_version(c.version).major, c.fallback) << c.version;
    EXPECT_EQ(default_java_runtime_for_version(c.version).major, c.fallback_default) << c.version;
  }
  EXPECT_EQ(default_java_runtime_for_version("1.20.1").component, "java-runtime-gamma");
  EXPECT_EQ(fallback_java_runtime_for_version("1.12.2").component, "jre-legacy");

  struct Size {
    std::string_view text;
    std::optional<std::uint32_t> want;
  };
  // Sizes are in megabytes and must fit 32 bits: 4194304G is 4194304 * 1024 = 4294967296, one
  // above the maximum, so it is refused. Outer spaces are trimmed but a space before the unit is
  // not accepted, and zero is no size.
  const Size sizes[] = {{"2048", 2048}, {"4G", 4096},          {"4gb", 4096},       {" 512m ", 512},
                        {"512 M", {}},  {"0", {}},             {"1.5g", {}},        {"", {}},
                        {"G", {}},      {"4194304G", {}},      {"4294967295", 4294967295u},
                        {"4294967296", {}}, {"99999999999999999999", {}}, {"1k", {}}};
  for (const auto& s : sizes) EXPECT_EQ(parse_memory_size_mb(s.text), s.want) << s.text;
  EXPECT_EQ(format_memory_size(1024), "1G");
  // 3584 is three and a half times 1024, so it has no whole number of gigabytes and stays in
  // megabytes.
  EXPECT_EQ(format_memory_size(3584), "3584M");
}

// No rules means allowed, but once there are rules one has to allow the library. A matching
// disallow wins even when an allow follows it. The arch x86 is accepted for the windows identity
// here, whereas argument rules compare it exactly, so the two evaluators cannot be merged as they
// stand. Names are case-sensitive.
TEST(LaunchLibraryRules, RulesPerSystem) {
  struct Case {
    std::string_view rules;
    bool windows, linux;
  };
  const Case cases[] = {
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", true, false},
      {R"([{"action":"allow","os":{"arch":"arm64"}}])", false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
      {R"([{"action":"disallow"},{"action":"allow"}])", false, false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
      {R"([])", true, true},
      {R"([{"action":"maybe"}])", false, false},
      {R"([{"action":"allow","os":{"name":"Windows"}}])", false, false},
  };
  for (const auto& c : cases) {
    const auto lib = library_from(std::string(R"({"name":"a:b:1","rules":)") + std::string(c.rules) + "}");
    EXPECT_EQ(library_rules_allow(lib, windows_identity), c.windows) << c.rules;
    EXPECT_EQ(library_rules_allow(lib, linux_x64), c.linux) << c.rules;
  }
}

TEST(LaunchLibraryRules, NativesJarsAndClassifiers) {
  // Letter case and the kind of slash do not matter, but the file name needs "-natives-" with its
  // leading dash and the .jar ending, as the two refusals below show.
  EXPECT_TRUE(is_natives_jar_path("org\\lwjgl\\lwjgl-3.3.3-NATIVES-windows.JAR"));
  EXPECT_TRUE(is_natives_jar_path("a/b-natives-linux.jar"));
  EXPECT_FALSE(is_natives_jar_path("a/b-natives-linux.zip"));
  EXPECT_FALSE(is_natives_jar_path("a/natives-linux.jar"));

  // Each entry's path repeats its key, so the path of the chosen artifact tells which classifier
  // name was matched.
  const auto artifact = [](std::string_view key) {
    return std::string("\"") + std::string(key) + R"(":{"path":")" + std::string(key) + R"(.jar","url":""})";
  };
  // Only the ${arch} form exists: windows reaches it after its three fixed names.
  auto lib = library_from(std::string(R"({"name":"a:b:1","natives":{"windows":"natives-windows-${arch}","linux":"natives-linux-${arch}"},"downloads":{"classifiers":{)") +
                          artifact("natives-linux-64") + "," + artifact("natives-windows-64") + "}}}");
  ASSERT_NE(find_native_classifier_artifact(lib, "windows"), nullptr);
  EXPECT_EQ(find_native_classifier_artifact(lib, "windows")->path, "natives-windows-64.jar");
  ASSERT_NE(find_native_classifier_artifact(lib, "linux"), nullptr);
  EXPECT_EQ(find_native_classifier_artifact(lib, "linux")->path, "natives-linux-64.jar");
  // The library's natives map has no osx entry and no classifier fits it, so the answer is a null
  // pointer that callers must check.
  EXPECT_EQ(find_native_classifier_artifact(lib, "osx"), nullptr);

  // Without a natives map the lookup still finds classifiers by fixed names, such as
  // natives-windows-x86_64 and natives-linux.
  lib = library_from(std::string(R"({"name":"a:b:1","downloads":{"classifiers":{)") + artifact("natives-linux") + "," +
                     artifact("natives-windows-x86_64") + "}}}");
  EXPECT_EQ(find_native_classifier_artifact(lib, "windows")->path, "natives-windows-x86_64.jar");
  EXPECT_EQ(find_native_classifier_artifact(lib, "linux")->path, "natives-linux.jar");
  EXPECT_EQ(find_native_classifier_artifact(library_from(R"({"name":"a:b:1"})"), "linux"), nullptr);
}

TEST(LaunchLibraryRules, NativesFoldersAndContent) {
  const std::filesystem::path root = "/n";
  // From the 26.1 layout on, natives are sorted into subfolders by the library's group, with
  // "java" for groups that have no folder of their own. The group is matched without regard to
  // case.
  EXPECT_EQ(natives_dir_for_library(root, "26.1", "net.java.dev.jna:jna:5.14.0", "x.jar"), root / "jna");
  EXPECT_EQ(natives_dir_for_library(root, "26.1", "org.LWJGL:lwjgl:3", "x.jar"), root / "lwjgl");
  EXPECT_EQ(natives_dir_for_library(root, "26.1", "io.netty:x:1", ""), root / "netty");
  EXPECT_EQ(natives_dir_for_library(root, "26.1", "a:b:1", ""), root / "java");
  // An older version keeps everything in the root. So does a loader id, even one ending in 26.1,
  // because it does not read as a game version: pass the base version to get the subfolders.
  EXPECT_EQ(natives_dir_for_library(root, "1.21.4", "net.java.dev.jna:jna:5.14.0", ""), root);
  EXPECT_EQ(natives_dir_for_library(root, "fabric-loader-0.16-26.1", "org.lwjgl:lwjgl:3", ""), root);

  tarnwick::testing::TempDir tmp("launch-natives");
  EXPECT_FALSE(dir_has_content(tmp / "missing"));
  // An empty subfolder does not count as content, but a subfolder that holds something does, even
  // if that is just another empty folder as in "nested" below.
  std::filesystem::create_directories(tmp / "only-empty" / "sub");
  EXPECT_FALSE(dir_has_content(tmp / "only-empty"));
  std::filesystem::create_directories(tmp / "nested" / "sub" / "deeper");
  EXPECT_TRUE(dir_has_content(tmp / "nested"));
  tarnwick::testing::write_file(tmp / "file" / "a.so", "x");
  EXPECT_TRUE(dir_has_content(tmp / "file"));

  const auto versions = tmp / "versions";
  std::filesystem::create_directories(versions / "fabric-x" / "natives");
  // Neither folder holds a file yet, so the choice stays with the loader's own natives.
  EXPECT_EQ(select_natives_folder(versions, "fabric-x", "1.20.1"), versions / "fabric-x" / "natives");
  tarnwick::testing::write_file(versions / "1.20.1" / "natives" / "liblwjgl.so", "x");
  // Once the base version's folder has content it is preferred, provided the caller names a base
  // version; without one the loader's folder is used again.
  EXPECT_EQ(select_natives_folder(versions, "fabric-x", "1.20.1"), versions / "1.20.1" / "natives");
  EXPECT_EQ(select_natives_folder(versions, "fabric-x", std::nullopt), versions / "fabric-x" / "natives");
}

TEST(LaunchLibraryRules, LibraryPathsStayInsideTheLibrariesFolder) {
  const std::filesystem::path libs = "/g/libraries";
  EXPECT_EQ(library_file(libs, "org/a/b.jar").value(), libs / "org" / "a" / "b.jar");
  // Refused are paths that climb out, also after a harmless first folder, absolute paths and drive
  // letters. The drive form is refused on linux too, where it would be an ordinary file name.
  for (std::string_view bad : {"../x.jar", "/etc/passwd", "org/../../x.jar", "C:\\x.jar", ""})
    EXPECT_EQ(library_file(libs, bad).error(), std::string("Недопустимый путь библиотеки: ") + std::string(bad));
}

TEST(LaunchArgumentRules, RulesPerSystemAndFeatures) {
  RuleFeatures none;
  RuleFeatures join;
  // Three flags are set together to describe a launch that joins a server; the third expected
  // column is computed with them.
  join.has_quick_plays_support = join.is_quick_play_multiplayer = join.quick_play_active = true;
  struct Case {
    std::string_view list;
    std::vector<std::string> windows, linux, windows_join;
  };
  // An argument with an empty rules list yields nothing, the opposite of a library's. An unknown
  // feature counts as false, so a rule asking for false is met and one asking for true is not. A
  // number in place of a boolean does not count as true. In a value list non-strings are skipped,
  // so ["a","b",1] gives a and b, and an object as value gives nothing.
  const Case cases[] = {
      {R"(["plain"])", {"plain"}, {"plain"}, {"plain"}},
      {R"([{"rules":[],"value":"x"}])", {}, {}, {}},
      // an argument's arch is compared exactly: x86 is no match for x86_64
      {R"([{"rules":[{"action":"allow","os":{"name":"windows","arch":"x86"}}],"value":"x"}])", {}, {}, {}},
      {R"([{"rules":[{"action":"allow","os":{"name":"windows","arch":"x86_64"}}],"value":"x"}])", {"x"}, {}, {"x"}},
      {R"([{"rules":[{"action":"allow","os":{"name":"linux"}}],"value":["a","b",1]}])", {}, {"a", "b"}, {}},
      {R"([{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"demo"}])", {}, {}, {}},
      {R"([{"rules":[{"action":"allow","features":{"has_custom_resolution":false}}],"value":"r"}])", {"r"}, {"r"}, {"r"}},
      {R"([{"rules":[{"action":"allow","features":{"unknown_feature":false}}],"value":"u"}])", {"u"}, {"u"}, {"u"}},
      {R"([{"rules":[{"action":"allow","features":{"unknown_feature":true}}],"value":"u"}])", {}, {}, {}},
      {R"([{"rules":[{"action":"allow","features":{"is_demo_user":1}}],"value":"n"}])", {"n"}, {"n"}, {"n"}},
      {R"([{"rules":[{"action":"allow","features":{"is_quick_play":true}}],"value":"q"}])", {}, {}, {"q"}},
      {R"([{"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":true}}],"value":"m"}])", {}, {}, {"m"}},
      {R"([{"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}],"value":"d"}])", {}, {"d"}, {}},
      {R"([{"rules":[{"action":"other"}],"value":"o"}])", {}, {}, {}},
      {R"([{"rules":[{"action":"allow"}],"value":{"k":1}}])", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto list = arguments_from(c.list);
    EXPECT_EQ(evaluate_argument_list(list, none, windows_identity), c.windows) << c.list;
    EXPECT_EQ(evaluate_argument_list(list, none, linux_x64), c.linux) << c.list;
    EXPECT_EQ(evaluate_argument_list(list, join, windows_identity), c.windows_join) << c.list;
  }
}

TEST(LaunchArgumentRules, ServerAddressesAndStrips) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(split_server_address("play.example:25570"), (P{"play.example", "25570"}));
  EXPECT_EQ(split_server_address("play.example"), (P{"play.example", "25565"}));
  // The brackets of an IPv6 host stay on, and the colons inside them do not split it.
  EXPECT_EQ(split_server_address("[::1]:25565"), (P{"[::1]", "25565"}));
  // With no host before the colon, or a port that is not a number as in "a:b", the whole text is
  // kept as the host with the default port. A bare trailing colon is cut off instead.
  EXPECT_EQ(split_server_address(":25570"), (P{":25570", "25565"}));
  EXPECT_EQ(split_server_address("host:"), (P{"host", "25565"}));
  EXPECT_EQ(split_server_address("a:b"), (P{"a:b", "25565"}));

  using V = std::vector<std::string>;
  // An option takes the next word with it unless that word is itself an option:
  // "--quickPlaySingleplayer" is followed by "--x", which survives. Placeholders that start with
  // quickPlay go too.
  EXPECT_EQ(strip_quick_play_args(V{"--quickPlayPath", "p", "--quickPlaySingleplayer", "--x", "${quickPlayRealms}", "k"}),
            (V{"--x", "k"}));
  EXPECT_EQ(strip_server_args(V{"--server", "h", "--port", "--other", "--port"}), (V{"--other"}));
  // Here the word after -cp is dropped whatever it looks like, so "--x" goes with it. A trailing
  // -classpath without a value must not read past the end.
  EXPECT_EQ(strip_classpath_and_library_path_args(V{"-cp", "--x", "-Djava.library.path=a", "-Djava.library.path", "b", "k", "-classpath"}),
            (V{"k"}));
  // The counterpart of the strips: it keeps just the server and quick play words with their
  // values, in order, and a --port without a value stays alone.
  EXPECT_EQ(join_related_args(V{"--username", "a", "--server", "h", "--port", "--quickPlayPath", "p", "${quickPlayX}", "z"}),
            (V{"--server", "h", "--port", "--quickPlayPath", "p", "${quickPlayX}"}));
}

}  // namespace
}  // namespace tarnwick::launch
